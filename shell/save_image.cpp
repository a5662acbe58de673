// File > Save Image and F12: the client picture as the user sees it (the software frame with its
// overlay lines, OpenGL's back buffer, Direct3D's render target) written as PNG or BMP through
// the Windows Imaging Component. The file is written under a temporary name in the target
// folder and renamed only when complete, so a failure leaves no partial file.
#include "shell/app.h"

#include "files/file_paths.h"
#include "files/wide_text.h"
#include "scene/scene.h"
#include "backends/captured_image.h"

#include <commdlg.h>
#include <objbase.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Names run from korvex-0001.png to korvex-9999.png; once all of them exist, SaveImageNumbered
// reports an error.
constexpr int NUMBERED_LIMIT = 9999;

// The path, when given, is appended in quotes with a full stop, as in: Cannot write the image
// "C:\a.png".
void ShowSaveError(HWND hwnd, const char* what, const char* path)
{
    const std::string message = std::string(what) + (path != nullptr ? " \"" + std::string(path) + "\"." : "");
    ShowMessageBox(hwnd, message.c_str(), "Error", MB_OK);
}

// The running back end copies its client picture into image; CaptureOrSay treats a zero result as
// failure.
int CaptureClient(CapturedImage* image)
{
    return CurrentBackend().capture(&viewerHost, image);
}

// Nulling the pointer after Release lets EncodeImage release every interface at its end, whether
// or not that interface was ever created.
template <typename T> void Release(T*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// Writes image to path (an existing, empty file is replaced) as PNG or BMP.
HRESULT EncodeImage(const std::wstring& path, const CapturedImage& image, bool png)
{
    // Runs only on the first call. Its result is not checked; if COM is unusable, CoCreateInstance
    // fails below and that error is returned.
    static const HRESULT comStarted = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // once, on this thread
    (void)comStarted;
    IWICImagingFactory* factory = nullptr;
    IWICStream* stream = nullptr;
    IWICBitmapEncoder* encoder = nullptr;
    IWICBitmapFrameEncode* frame = nullptr;
    IPropertyBag2* options = nullptr;
    // Each step runs only if every earlier one succeeded, so result holds the first failure (or
    // the last success), and the releases below run on every path.
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(result)) {
        result = factory->CreateStream(&stream);
    }
    if (SUCCEEDED(result)) {
        result = stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE);
    }
    if (SUCCEEDED(result)) {
        result = factory->CreateEncoder(png ? GUID_ContainerFormatPng : GUID_ContainerFormatBmp, nullptr, &encoder);
    }
    if (SUCCEEDED(result)) {
        result = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    }
    if (SUCCEEDED(result)) {
        // The property bag from CreateNewFrame goes unchanged into Initialize, so the encoder's
        // default options apply.
        result = encoder->CreateNewFrame(&frame, &options);
    }
    if (SUCCEEDED(result)) {
        result = frame->Initialize(options);
    }
    if (SUCCEEDED(result)) {
        result = frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height));
    }
    // SetPixelFormat reads and rewrites format: the encoder puts back the nearest layout it
    // supports, and the next test checks that it kept 24-bit BGR.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (SUCCEEDED(result)) {
        result = frame->SetPixelFormat(&format);
    }
    if (SUCCEEDED(result) && !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR)) {
        result = E_FAIL; // the encoder would want another layout
    }
    if (SUCCEEDED(result)) {
        // Rows are 3 bytes per pixel with no padding, e.g. a width of 641 gives a stride of 1923;
        // the buffer size passed lets WIC check that bgr is long enough.
        const UINT stride = static_cast<UINT>(image.width) * 3;
        result = frame->WritePixels(static_cast<UINT>(image.height), stride, static_cast<UINT>(image.bgr.size()),
                                    const_cast<BYTE*>(image.bgr.data()));
    }
    // The frame is committed before the encoder, and the stream last, which flushes the encoded
    // bytes to the file.
    if (SUCCEEDED(result)) {
        result = frame->Commit();
    }
    if (SUCCEEDED(result)) {
        result = encoder->Commit();
    }
    if (SUCCEEDED(result)) {
        result = stream->Commit(STGC_DEFAULT);
    }
    Release(options);
    Release(frame);
    Release(encoder);
    Release(stream); // closes the file
    Release(factory);
    return result;
}

// The comparison ignores case, so "A.BMP" ends with ".bmp"; a text shorter than the ending never
// matches.
bool EndsWith(const std::string& text, const char* ending)
{
    const size_t length = std::strlen(ending);
    return text.size() >= length && _stricmp(text.c_str() + text.size() - length, ending) == 0;
}

// The folder as the error box names it: without its trailing separator (".", "C:\models").
std::string ShownFolder(const std::string& folder)
{
    return !folder.empty() && IsPathSeparator(folder.back()) ? folder.substr(0, folder.size() - 1) : folder;
}

// Writes the picture to a temporary file in folder (UTF-8); empty on failure (nothing left behind).
std::wstring WriteTemporary(const std::string& folder, const CapturedImage& image, bool png)
{
    // With a unique value of 0, GetTempFileNameW creates an empty file in folder, and EncodeImage
    // then writes over it. Because that file sits in the target's folder, the later move is a
    // rename within one volume.
    wchar_t temporary[MAX_PATH];
    if (GetTempFileNameW(WideFromUtf8(folder).c_str(), L"kvx", 0, temporary) == 0) {
        return std::wstring();
    }
    if (FAILED(EncodeImage(temporary, image, png))) {
        // Deletes the file GetTempFileNameW made, or a partly written one.
        DeleteFileW(temporary);
        return std::wstring();
    }
    return temporary;
}

// Returns 1 when image holds the picture; otherwise it returns 0 after telling the user why.
int CaptureOrSay(HWND hwnd, CapturedImage* image)
{
    if (!modelLoaded) {
        ShowMessageBox(hwnd, "There is no model to save a picture of: open one first.", "Error", MB_OK);
        return 0;
    }
    if (!CaptureClient(image)) {
        ShowMessageBox(hwnd, "Cannot read the picture from the display.", "Error", MB_OK);
        return 0;
    }
    return 1;
}

} // namespace

int SaveImageAs(HWND hwnd)
{
    // Checked before the dialog opens, so no name is asked for when there is nothing to save.
    if (!modelLoaded) {
        ShowMessageBox(hwnd, "There is no model to save a picture of: open one first.", "Error", MB_OK);
        return 0;
    }
    wchar_t fileName[MAX_PATH] = L"korvex.png";
    OPENFILENAMEW request{};
    request.lStructSize = sizeof request;
    request.hwndOwner = hwnd;
    request.lpstrFilter = L"PNG Image (*.png)\0*.png\0BMP Image (*.bmp)\0*.bmp\0";
    request.nFilterIndex = 1;
    request.lpstrFile = fileName;
    request.nMaxFile = MAX_PATH;
    request.lpstrTitle = L"Save Image";
    // OFN_NOCHANGEDIR keeps the process's current directory where it was before the dialog.
    request.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    request.lpstrDefExt = L"png";
    if (!GetSaveFileNameW(&request)) {
        return 0;
    }
    const std::string path = Utf8FromWide(fileName);
    // The name's extension wins over the filter. Examples: "x.bmp" gives BMP under either filter;
    // "x.jpg" gives BMP with filter 2 and PNG with filter 1.
    const bool png = !EndsWith(path, ".bmp") && !(request.nFilterIndex == 2 && !EndsWith(path, ".png"));
    CapturedImage image;
    if (!CaptureOrSay(hwnd, &image)) {
        return 0;
    }
    const std::wstring temporary = WriteTemporary(FolderOf(path), image, png);
    if (temporary.empty()) {
        ShowSaveError(hwnd, "Cannot write the image", path.c_str());
        return 0;
    }
    // The user already agreed to an overwrite in the dialog; the old file is replaced only by a
    // complete new one.
    if (!MoveFileExW(temporary.c_str(), fileName, MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
        ShowSaveError(hwnd, "Cannot write the image", path.c_str());
        return 0;
    }
    return 1;
}

int SaveImageNumbered(HWND hwnd)
{
    CapturedImage image;
    if (!CaptureOrSay(hwnd, &image)) {
        return 0;
    }
    const std::string folder = FolderOf(CurrentModelPath()); // with its separator: "C:\models\", "./"
    const std::wstring temporary = WriteTemporary(folder, image, true);
    if (temporary.empty()) {
        ShowSaveError(hwnd, "Cannot write an image in the model's folder", ShownFolder(folder).c_str());
        return 0;
    }
    // Numbers are tried from 1 upward. If korvex-0001.png and korvex-0002.png exist, the first
    // move tries korvex-0003.png.
    for (int number = 1; number <= NUMBERED_LIMIT; ++number) {
        char name[32];
        std::snprintf(name, sizeof name, "korvex-%04d.png", number);
        const std::wstring path = WideFromUtf8(folder + name);
        if (GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
            continue;
        }
        if (MoveFileExW(temporary.c_str(), path.c_str(), 0)) { // never replaces a file
            return 1;
        }
        // A name taken since the attribute check moves the search on to the next number; any other
        // failure ends the search.
        if (GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS) {
            break;
        }
    }
    // Reached when every number is taken or a move failed for another reason; the temporary file
    // is removed.
    DeleteFileW(temporary.c_str());
    ShowSaveError(hwnd, "Cannot write a new korvex-NNNN.png in", ShownFolder(folder).c_str());
    return 0;
}
