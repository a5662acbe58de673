// korvex_thumbs.dll, the Windows half of the Explorer thumbnail handler: an in-process COM server
// of one class (IThumbnailProvider, IInitializeWithStream) that reads the stream Explorer gives,
// has thumbs/thumbnail.h draw it, and hands back a 32-bit top-down DIB section with alpha
// (WTSAT_ARGB). It runs inside Explorer: every exception stops at the COM boundary, and
// DllRegisterServer / DllUnregisterServer write and take back per-user keys only (HKCU), the keys
// installer/korvex.nsi writes itself.
#include "thumbs/thumbnail.h"

#include <windows.h>
#include <olectl.h>
#include <propsys.h>
#include <shlobj.h>
#include <thumbcache.h>

#include <chrono>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// {E969C9DE-A4D8-4EDE-9CC0-5C0702C21458}: the handler's class. Changing it orphans every
// registration already made (the installer's CLSID define must change with it).
const CLSID CLSID_KORVEX_THUMBNAILS = {0xe969c9de, 0xa4d8, 0x4ede, {0x9c, 0xc0, 0x5c, 0x07, 0x02, 0xc2, 0x14, 0x58}};
const wchar_t CLSID_TEXT[] = L"{E969C9DE-A4D8-4EDE-9CC0-5C0702C21458}";
const wchar_t CLASSES[] = L"Software\\Classes\\";
// Under a type's key: the thumbnail handler Explorer asks for (the key is IThumbnailProvider's IID).
const wchar_t THUMBNAIL_HANDLER[] = L"\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";
const wchar_t* const MODEL_TYPES[] = {L".ase", L".obj", L".stl", L".ply", L".gltf", L".glb", L".3mf", L".off"};

HMODULE thisModule = nullptr;
// Providers alive, class factory references held and IClassFactory::LockServer locks: the DLL
// may be unloaded only when all are 0.
LONG liveReferences = 0;

HRESULT HResultOf(ThumbnailOutcome outcome)
{
    switch (outcome) {
    case THUMBNAIL_OUT_OF_MEMORY:
        return E_OUTOFMEMORY;
    case THUMBNAIL_OUT_OF_TIME:
        return HRESULT_FROM_WIN32(ERROR_TIMEOUT);
    case THUMBNAIL_TOO_LARGE:
        return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
    default:
        return E_FAIL;
    }
}

std::string Utf8Of(const wchar_t* text)
{
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1) {
        return std::string();
    }
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], bytes, nullptr, nullptr);
    out.resize(static_cast<size_t>(bytes) - 1);
    return out;
}

int64_t ReadFromStream(void* context, char* buffer, size_t capacity)
{
    ULONG got = 0;
    const HRESULT result = static_cast<IStream*>(context)->Read(buffer, static_cast<ULONG>(capacity), &got);
    return FAILED(result) ? -1 : static_cast<int64_t>(got);
}

// A 32-bit top-down DIB section holding the picture's words (BGRA in memory, the DIB's order).
// Alpha is 0 or 255 and the colour 0 where it is 0: the same picture read straight or premultiplied.
HBITMAP BitmapOf(const ThumbnailPicture& picture)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = picture.side;
    info.bmiHeader.biHeight = -picture.side;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap != nullptr && bits != nullptr) {
        std::memcpy(bits, picture.argb.data(), picture.argb.size() * sizeof(uint32_t));
    }
    return bitmap;
}

class ThumbnailProvider final : public IThumbnailProvider, public IInitializeWithStream {
public:
    ThumbnailProvider() { InterlockedIncrement(&liveReferences); }
    ThumbnailProvider(const ThumbnailProvider&) = delete;
    ThumbnailProvider& operator=(const ThumbnailProvider&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IThumbnailProvider))) {
            *object = static_cast<IThumbnailProvider*>(this);
        } else if (IsEqualIID(iid, __uuidof(IInitializeWithStream))) {
            *object = static_cast<IInitializeWithStream*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = InterlockedDecrement(&references);
        if (left == 0) {
            delete this;
        }
        return static_cast<ULONG>(left);
    }

    // Keeps the stream for GetThumbnail; Explorer initializes a provider once.
    HRESULT STDMETHODCALLTYPE Initialize(IStream* given, DWORD) override
    {
        if (given == nullptr) {
            return E_INVALIDARG;
        }
        if (stream != nullptr) {
            return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        }
        stream = given;
        stream->AddRef();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetThumbnail(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override
    {
        if (bitmap == nullptr || alpha == nullptr) {
            return E_POINTER;
        }
        *bitmap = nullptr;
        *alpha = WTSAT_UNKNOWN;
        if (stream == nullptr) {
            return E_UNEXPECTED;
        }
        try {
            return Draw(cx, bitmap, alpha);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
    }

private:
    ~ThumbnailProvider()
    {
        if (stream != nullptr) {
            stream->Release();
        }
        InterlockedDecrement(&liveReferences);
    }

    // The stream's name (the type's hint) and size, its bytes from the start, the picture.
    HRESULT Draw(UINT cx, HBITMAP* bitmap, WTS_ALPHATYPE* alpha)
    {
        const ThumbnailBudget budget = ThumbnailBudgetFrom(std::chrono::steady_clock::now());
        std::string name;
        uint64_t size = 0;
        STATSTG stat = {};
        if (SUCCEEDED(stream->Stat(&stat, STATFLAG_DEFAULT))) {
            size = stat.cbSize.QuadPart;
            if (stat.pwcsName != nullptr) {
                name = Utf8Of(stat.pwcsName);
                CoTaskMemFree(stat.pwcsName);
            }
        }
        LARGE_INTEGER start = {};
        stream->Seek(start, STREAM_SEEK_SET, nullptr); // a stream that cannot seek is read from where it stands
        std::vector<char> bytes;
        const ThumbnailOutcome read = ReadThumbnailStream(ReadFromStream, stream, size, budget.readEnd, bytes);
        if (read != THUMBNAIL_DRAWN) {
            return HResultOf(read);
        }
        ThumbnailPicture picture;
        const ThumbnailOutcome drawn = DrawThumbnail(bytes, name.empty() ? nullptr : name.c_str(), cx, budget, picture);
        if (drawn != THUMBNAIL_DRAWN && drawn != THUMBNAIL_SILHOUETTE) {
            return HResultOf(drawn);
        }
        *bitmap = BitmapOf(picture);
        if (*bitmap == nullptr) {
            return E_OUTOFMEMORY;
        }
        *alpha = WTSAT_ARGB;
        return S_OK;
    }

    LONG references = 1;
    IStream* stream = nullptr;
};

class ClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    // The one factory is static: its references only keep the DLL loaded.
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&liveReferences)); }
    ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(InterlockedDecrement(&liveReferences)); }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) {
            return E_POINTER;
        }
        *object = nullptr;
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        ThumbnailProvider* provider = new (std::nothrow) ThumbnailProvider();
        if (provider == nullptr) {
            return E_OUTOFMEMORY;
        }
        const HRESULT result = provider->QueryInterface(iid, object);
        provider->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock) {
            InterlockedIncrement(&liveReferences);
        } else {
            InterlockedDecrement(&liveReferences);
        }
        return S_OK;
    }
};

ClassFactory classFactory;

// HKCU\Software\Classes\<key>, its default value or the named one set to text.
bool SetClassesValue(const std::wstring& key, const wchar_t* name, const std::wstring& text)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (CLASSES + key).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const LONG result = RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return result == ERROR_SUCCESS;
}

// The default value of HKCU\Software\Classes\<key>, "" when it has none.
std::wstring ClassesDefault(const std::wstring& key)
{
    wchar_t text[128] = {};
    DWORD bytes = sizeof text - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CURRENT_USER, (CLASSES + key).c_str(), nullptr, RRF_RT_REG_SZ, nullptr, text, &bytes) !=
        ERROR_SUCCESS) {
        return std::wstring();
    }
    return text;
}

// Deletes HKCU\Software\Classes\<key> when it holds no subkey and no value.
void DeleteClassesKeyIfEmpty(const std::wstring& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, (CLASSES + key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return;
    }
    DWORD subkeys = 0, values = 0;
    const LONG result = RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                         nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(handle);
    if (result == ERROR_SUCCESS && subkeys == 0 && values == 0) {
        RegDeleteKeyW(HKEY_CURRENT_USER, (CLASSES + key).c_str());
    }
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved);

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = instance;
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object)
{
    if (object == nullptr) {
        return E_POINTER;
    }
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_KORVEX_THUMBNAILS)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return classFactory.QueryInterface(iid, object);
}

STDAPI DllCanUnloadNow()
{
    return InterlockedCompareExchange(&liveReferences, 0, 0) == 0 ? S_OK : S_FALSE;
}

// The class under HKCU (InprocServer32: this DLL, apartment threaded) and the handler of every
// model type whose thumbnail handler is not another program's.
STDAPI DllRegisterServer()
{
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(thisModule, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        return SELFREG_E_CLASS;
    }
    const std::wstring classKey = std::wstring(L"CLSID\\") + CLSID_TEXT;
    if (!SetClassesValue(classKey, nullptr, L"Korvex3D thumbnail handler") ||
        !SetClassesValue(classKey + L"\\InprocServer32", nullptr, std::wstring(path.data(), length)) ||
        !SetClassesValue(classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment")) {
        return SELFREG_E_CLASS;
    }
    for (const wchar_t* type : MODEL_TYPES) {
        const std::wstring handler = std::wstring(type) + THUMBNAIL_HANDLER;
        const std::wstring owner = ClassesDefault(handler);
        if ((owner.empty() || _wcsicmp(owner.c_str(), CLSID_TEXT) == 0) && !SetClassesValue(handler, nullptr, CLSID_TEXT)) {
            return SELFREG_E_CLASS;
        }
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

// Takes back what DllRegisterServer wrote: a type's handler only while it is still ours, and the
// keys above it only when nothing else is left in them.
STDAPI DllUnregisterServer()
{
    for (const wchar_t* type : MODEL_TYPES) {
        const std::wstring handler = std::wstring(type) + THUMBNAIL_HANDLER;
        if (_wcsicmp(ClassesDefault(handler).c_str(), CLSID_TEXT) == 0) {
            RegDeleteKeyW(HKEY_CURRENT_USER, (CLASSES + handler).c_str());
            DeleteClassesKeyIfEmpty(std::wstring(type) + L"\\ShellEx");
            DeleteClassesKeyIfEmpty(type);
        }
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, (std::wstring(CLASSES) + L"CLSID\\" + CLSID_TEXT).c_str());
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}
