// The end-to-end suite's COM client of korvex_thumbs.dll, activating the handler as COM does on
// Windows (Wine does not merge HKCU's classes into HKCR, so CoCreateInstance cannot): LoadLibrary,
// DllGetClassObject, IClassFactory::CreateInstance, IInitializeWithStream::Initialize with a
// stream over a model file, IThumbnailProvider::GetThumbnail. Prints what came back and writes the
// bitmap as a PAM picture (RGB_ALPHA) for the script to compare.
//   thumbs_check draw DLL file|memory MODEL SIDE OUT.pam
//       the handler of DLL; the stream over the file (named) or over its bytes in memory (no name)
//   thumbs_check registered TYPE file|memory MODEL SIDE OUT.pam
//       the handler HKCU\Software\Classes\TYPE\ShellEx\{IThumbnailProvider} names, loaded from the
//       InprocServer32 path its class names
// Output lines: "server PATH" and "threading MODEL" (registered), "result 0xHRESULT",
// "milliseconds N", then on success "bitmap WIDTH HEIGHT BITS ALPHATYPE" and "unload S_OK|S_FALSE"
// for DllCanUnloadNow with the provider alive and after its release.
#include <windows.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, LPVOID*);
using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

const char THUMBNAIL_HANDLER[] = "\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";

int Fail(const char* what)
{
    std::fprintf(stderr, "thumbs_check: %s (error %lu)\n", what, GetLastError());
    return 1;
}

std::string ClassesDefault(const std::string& key, const char* name = nullptr)
{
    char text[1024] = {};
    DWORD bytes = sizeof text - 1;
    const std::string full = "Software\\Classes\\" + key;
    if (RegGetValueA(HKEY_CURRENT_USER, full.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &bytes) != ERROR_SUCCESS) {
        return std::string();
    }
    return text;
}

IStream* OpenStream(const std::string& how, const std::string& model)
{
    IStream* stream = nullptr;
    if (how == "file") {
        std::wstring wide(model.begin(), model.end());
        if (FAILED(SHCreateStreamOnFileEx(wide.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, FILE_ATTRIBUTE_NORMAL, FALSE,
                                          nullptr, &stream))) {
            return nullptr;
        }
        return stream;
    }
    std::ifstream file(model, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
}

// RGBA rows, top first, as GetDIBits copies the bitmap top-down in 32 bits (alpha included).
bool WritePam(const char* path, HBITMAP bitmap)
{
    DIBSECTION section = {};
    if (GetObjectA(bitmap, sizeof section, &section) != sizeof section || section.dsBm.bmBits == nullptr ||
        section.dsBm.bmBitsPixel != 32) {
        return false;
    }
    const int width = section.dsBm.bmWidth, height = section.dsBm.bmHeight;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> bits(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::FILE* out = rows == height ? std::fopen(path, "wb") : nullptr;
    if (out == nullptr) {
        return false;
    }
    std::fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
    for (size_t i = 0; i < bits.size(); i += 4) {
        const unsigned char rgba[4] = {bits[i + 2], bits[i + 1], bits[i], bits[i + 3]};
        std::fwrite(rgba, 1, 4, out);
    }
    return std::fclose(out) == 0;
}

int Draw(const std::string& dllPath, const CLSID& clsid, const std::string& how, const std::string& model, UINT side,
         const char* outPath)
{
    HMODULE dll = LoadLibraryA(dllPath.c_str());
    if (dll == nullptr) {
        return Fail("cannot load the DLL");
    }
    const auto getClassObject = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(dll, "DllGetClassObject")));
    const auto canUnloadNow = reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(dll, "DllCanUnloadNow")));
    if (getClassObject == nullptr || canUnloadNow == nullptr) {
        return Fail("the DLL exports no DllGetClassObject or DllCanUnloadNow");
    }
    IClassFactory* factory = nullptr;
    if (FAILED(getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
        return Fail("DllGetClassObject refused the class");
    }
    IInitializeWithStream* initialize = nullptr;
    const HRESULT created = factory->CreateInstance(nullptr, __uuidof(IInitializeWithStream), reinterpret_cast<void**>(&initialize));
    factory->Release();
    if (FAILED(created)) {
        return Fail("CreateInstance failed");
    }
    IThumbnailProvider* provider = nullptr;
    if (FAILED(initialize->QueryInterface(__uuidof(IThumbnailProvider), reinterpret_cast<void**>(&provider)))) {
        return Fail("no IThumbnailProvider");
    }
    IStream* stream = OpenStream(how, model);
    if (stream == nullptr) {
        return Fail("cannot open a stream over the model");
    }
    if (FAILED(initialize->Initialize(stream, STGM_READ))) {
        return Fail("Initialize failed");
    }
    stream->Release(); // the provider holds it now
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    const auto start = std::chrono::steady_clock::now();
    const HRESULT result = provider->GetThumbnail(side, &bitmap, &alpha);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    std::printf("result 0x%08lX\nmilliseconds %lld\n", static_cast<unsigned long>(result), static_cast<long long>(milliseconds));
    if (SUCCEEDED(result)) {
        BITMAP info = {};
        GetObjectA(bitmap, sizeof info, &info);
        std::printf("bitmap %ld %ld %d %d\n", info.bmWidth, info.bmHeight, info.bmBitsPixel, static_cast<int>(alpha));
        if (!WritePam(outPath, bitmap)) {
            return Fail("the bitmap is no 32-bit DIB section");
        }
        DeleteObject(bitmap);
    }
    const HRESULT alive = canUnloadNow();
    initialize->Release();
    provider->Release();
    std::printf("unload %s %s\n", alive == S_OK ? "S_OK" : "S_FALSE", canUnloadNow() == S_OK ? "S_OK" : "S_FALSE");
    std::fflush(stdout);
    FreeLibrary(dll);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7 || (std::strcmp(argv[1], "draw") != 0 && std::strcmp(argv[1], "registered") != 0)) {
        std::fprintf(stderr, "usage: thumbs_check draw DLL|registered TYPE file|memory MODEL SIDE OUT.pam\n");
        return 2;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string dllPath = argv[2];
    CLSID clsid = {0xe969c9de, 0xa4d8, 0x4ede, {0x9c, 0xc0, 0x5c, 0x07, 0x02, 0xc2, 0x14, 0x58}};
    if (std::strcmp(argv[1], "registered") == 0) {
        const std::string clsidText = ClassesDefault(std::string(argv[2]) + THUMBNAIL_HANDLER);
        const std::wstring wide(clsidText.begin(), clsidText.end());
        if (clsidText.empty() || FAILED(CLSIDFromString(wide.c_str(), &clsid))) {
            return Fail("the type names no thumbnail handler");
        }
        dllPath = ClassesDefault("CLSID\\" + clsidText + "\\InprocServer32");
        std::printf("server %s\nthreading %s\n", dllPath.c_str(),
                    ClassesDefault("CLSID\\" + clsidText + "\\InprocServer32", "ThreadingModel").c_str());
    }
    const int status = Draw(dllPath, clsid, argv[3], argv[4], static_cast<UINT>(std::strtoul(argv[5], nullptr, 10)), argv[6]);
    CoUninitialize();
    return status;
}
