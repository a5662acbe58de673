// The GDI half of the software frame: the core renders into the DIB section's memory, this
// file draws the four overlay lines with the memory DC's default font and colours (black on an
// opaque white box), blits the whole 640 x 480 image to the client origin and counts the frame.
#include "backends/software/display_gdi.h"

#include "backends/directdraw/directdraw_backend.h"
#include "frame/frame_driver.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"
#include "shell/app.h"

#include <cstdio>

HDC windowDC = nullptr;
HDC memoryDC = nullptr;
int frameBufferReady = 0;

namespace {

HBITMAP frameBitmap = nullptr;
HBITMAP previousBitmap = nullptr;

// BITMAPINFOHEADER followed by the three BI_BITFIELDS masks.
struct DibInfo565 {
    BITMAPINFOHEADER header;
    DWORD masks[3];
};

void DrawOverlayLine(int x, int y, const char* text, int length)
{
    if (length > 0) {
        TextOutA(memoryDC, x, y, text, length);
    }
}

} // namespace

HBITMAP CreateFrameBufferDib(HDC hdc, int width, int height, uint8_t** pixelsOut)
{
    DibInfo565 info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height; // top-down: row 0 is the top row
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;

    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(hdc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap == nullptr || bits == nullptr) {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
        }
        return nullptr;
    }
    *pixelsOut = static_cast<uint8_t*>(bits);
    AttachFrameBuffer(*pixelsOut, width, height);
    frameBufferReady = 1;
    return bitmap;
}

int SetupSoftwareDisplay(HWND hwnd)
{
    uint8_t* pixels = nullptr;
    windowDC = GetDC(hwnd);
    if (windowDC != nullptr) {
        memoryDC = CreateCompatibleDC(windowDC);
        if (memoryDC != nullptr) {
            frameBitmap = CreateFrameBufferDib(windowDC, CLIENT_WIDTH, CLIENT_HEIGHT, &pixels);
            if (frameBitmap != nullptr) {
                previousBitmap = static_cast<HBITMAP>(SelectObject(memoryDC, frameBitmap));
                renderingEnabled = 1;
                return 1;
            }
            DeleteDC(memoryDC);
            memoryDC = nullptr;
        }
        ReleaseDC(hwnd, windowDC);
        windowDC = nullptr;
    }
    return 0;
}

void SoftwareFrame()
{
    if (frameBufferReady == 0 || modelLoaded == 0) {
        return;
    }
    GdiFlush(); // the core writes the DIB bits directly: finish last frame's GDI work first

    const int32_t drawnCount = RenderSceneSoftware();

    char text[96];
    DrawOverlayLine(0, 200, text, std::snprintf(text, sizeof text, "numDrawed: %d", static_cast<int>(drawnCount)));
    DrawOverlayLine(0, 220, text, std::snprintf(text, sizeof text, "numTriangles: %d", static_cast<int>(faceCount)));
    DrawOverlayLine(400, 0, text, std::snprintf(text, sizeof text, "Rendering Method: %d", static_cast<int>(renderMethod)));
    // Truncated toward zero: -0.7 shows as 0, 12.9 as 12.
    DrawOverlayLine(0, 0, text,
                    std::snprintf(text, sizeof text, "View-X: %4d, View-Y: %4d, View-Z: %4d  ", static_cast<int>(viewX),
                                  static_cast<int>(viewY), static_cast<int>(viewZ)));

    BitBlt(windowDC, 0, 0, CLIENT_WIDTH, CLIENT_HEIGHT, memoryDC, 0, 0, SRCCOPY);
    frameCounter++;
}

int ReleaseSoftwareDisplay(HWND hwnd)
{
    if (memoryDC != nullptr) {
        SelectObject(memoryDC, previousBitmap);
        DeleteDC(memoryDC);
        memoryDC = nullptr;
    }
    if (frameBitmap != nullptr) {
        DeleteObject(frameBitmap);
        frameBitmap = nullptr;
    }
    if (windowDC != nullptr) {
        ReleaseDC(hwnd, windowDC);
        windowDC = nullptr;
    }
    ReleaseDirectDraw(); // the DirectDraw mode's display object; nothing in the software mode
    FreeScene();
    return 1;
}
