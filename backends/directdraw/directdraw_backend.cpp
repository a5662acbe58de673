// The DirectDraw display object: taken exclusively and switched to 800 x 600 x 16 at start-up,
// released by the software display's release (backends/software/display_gdi.cpp). This file needs
// only DirectDraw, so the test program links it alone.
#include "backends/directdraw/directdraw_backend.h"

IDirectDraw4* directDraw = nullptr;

namespace {

constexpr DWORD COOPERATIVE_LEVEL = DDSCL_FULLSCREEN | DDSCL_NOWINDOWCHANGES | DDSCL_EXCLUSIVE; // 0x15
static_assert(COOPERATIVE_LEVEL == 0x15, "full-screen, exclusive, no window changes");
constexpr DWORD DISPLAY_WIDTH = 800;
constexpr DWORD DISPLAY_HEIGHT = 600;
constexpr DWORD DISPLAY_BITS = 16;

HRESULT ShowDirectDrawError(const wchar_t* text, HRESULT result)
{
    MessageBoxW(nullptr, text, L"DirectDraw Error", MB_OK | MB_TOPMOST);
    return result;
}

} // namespace

HRESULT SetupDirectDraw(HWND window)
{
    IDirectDraw* created = nullptr;
    HRESULT result = DirectDrawCreate(nullptr, &created, nullptr);
    if (result != DD_OK) {
        // A success code other than DD_OK may still have handed out an object.
        if (created != nullptr) {
            created->Release();
        }
        return ShowDirectDrawError(L"Create DirectDraw Failed!", result);
    }
    IDirectDraw4* queried = nullptr;
    result = created->QueryInterface(IID_IDirectDraw4, reinterpret_cast<void**>(&queried));
    if (result != S_OK) {
        if (SUCCEEDED(result) && queried != nullptr) {
            queried->Release();
        }
        created->Release();
        return ShowDirectDrawError(L"Query IDirectDraw4 Failed!", result);
    }
    directDraw = queried;
    created->Release();

    result = directDraw->SetCooperativeLevel(window, COOPERATIVE_LEVEL);
    if (result != DD_OK) {
        return ShowDirectDrawError(L"Set Cooperative Level Failed!", result);
    }
    result = directDraw->SetDisplayMode(DISPLAY_WIDTH, DISPLAY_HEIGHT, DISPLAY_BITS, 0, 0);
    if (result != DD_OK) {
        return ShowDirectDrawError(L"Set display Mode Failed!", result);
    }
    return DD_OK;
}

void ReleaseDirectDraw()
{
    if (directDraw != nullptr) {
        directDraw->Release();
        directDraw = nullptr;
    }
}
