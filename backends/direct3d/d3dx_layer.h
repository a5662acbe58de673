// Our own small D3DX layer: exactly the utility operations the Direct3D back end uses, written over
// DirectDraw 7 and Direct3D 7. A windowed context owns a primary surface clipped to the window, an
// off-screen 3D render target of the client size with a 16-bit Z-buffer attached, and the device;
// a frame is presented by blitting the render target to the client area. The hardware device is
// tried first, on buffers in video memory; the software device, on buffers in system memory, after.
#pragma once

#include <windows.h>

#include <d3d.h>
#include <ddraw.h>

#include "backends/direct3d/d3d_logic.h"

// Releases an interface reference if present and clears it, so a second release does nothing.
template <typename T>
void ReleaseInterface(T*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

constexpr DWORD D3DX_DEFAULT = 0xFFFFFFFFu; // "choose for me": device, width, height

enum D3DX_FILTERTYPE : DWORD {
    D3DX_FT_POINT = 1,
    D3DX_FT_LINEAR = 2,
};

// The windowed context. Its operations carry the platform interface's names; the device and the
// DirectDraw object it hands out carry a reference of their own that the caller releases.
struct ID3DXContext {
    ULONG Release();
    IDirect3DDevice7* GetD3DDevice();
    IDirectDraw7* GetDD();
    HRESULT SetClearColor(D3DCOLOR color);
    HRESULT Clear(DWORD flags);
    HRESULT UpdateFrame(DWORD flags);
    HRESULT Resize(DWORD width, DWORD height);

    ULONG references;
    HWND window;
    D3DCOLOR clearColor;
    DWORD width, height;
    IDirectDraw7* directDraw;
    IDirect3D7* direct3D;
    IDirectDrawSurface7* primary;
    IDirectDrawClipper* clipper;
    IDirectDrawSurface7* renderTarget;
    IDirectDrawSurface7* zBuffer;
    IDirect3DDevice7* device;
    DDPIXELFORMAT zBufferFormat;
    DeviceCandidate deviceChoice; // the device kind and the memory its buffers live in
};

// Must precede D3DXCreateContext; counted, so nested pairs are harmless.
HRESULT D3DXInitialize();
HRESULT D3DXUninitialize();

// deviceIndex must be D3DX_DEFAULT and flags 0 (windowed): the only context this program makes.
// width and height D3DX_DEFAULT take the window's client size.
HRESULT D3DXCreateContext(DWORD deviceIndex, DWORD flags, HWND window, DWORD width, DWORD height,
                          ID3DXContext** context);

// Loads a 24-bit BMP into a managed mipmapped texture for device. *mipLevels asks for a number of
// levels and receives the number made (at most down to 1 x 1); the smaller levels are made from
// the one above with the given filter (linear: 2 x 2 box average, point: every other texel).
HRESULT D3DXCreateTextureFromFile(IDirect3DDevice7* device, IDirectDrawSurface7** texture,
                                  DWORD* mipLevels, const char* fileName, D3DX_FILTERTYPE filter);

// The name of the code, cut to length bytes with its terminator.
HRESULT D3DXGetErrorString(HRESULT code, DWORD length, LPSTR buffer);
