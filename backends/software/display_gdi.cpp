// The GDI half of the software frame: the core renders into the DIB section's memory, this
// file draws the four overlay lines with the memory DC's default font and colours (black on an
// opaque white box), blits the whole 640 x 480 image to the client origin and counts the frame.
#include "backends/software/display_gdi.h"

#include "backends/captured_image.h"
#include "backends/directdraw/directdraw_backend.h"
#include "backends/viewer_window.h"
#include "frame/frame_driver.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"
#include "images/bitmap_reader.h"

#include <cstdio>
#include <string>
#include <utility>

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

int SetupSoftwareDisplay(DisplayHost* host)
{
    HWND hwnd = host->window;
    uint8_t* pixels = nullptr;
    windowDC = GetDC(hwnd);
    if (windowDC != nullptr) {
        memoryDC = CreateCompatibleDC(windowDC);
        if (memoryDC != nullptr) {
            frameBitmap = CreateFrameBufferDib(windowDC, CLIENT_WIDTH, CLIENT_HEIGHT, &pixels);
            if (frameBitmap != nullptr) {
                previousBitmap = static_cast<HBITMAP>(SelectObject(memoryDC, frameBitmap));
                host->renderingEnabled = 1;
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

void SoftwareFrame(DisplayHost* host)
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
    host->frameCounter++;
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
    return 1;
}
int ReadSoftwareFrame(CapturedImage* image)
{
    if (memoryDC == nullptr || !modelLoaded) {
        return 0;
    }
    GdiFlush();
    HBITMAP bitmap = static_cast<HBITMAP>(GetCurrentObject(memoryDC, OBJ_BITMAP));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = CLIENT_WIDTH;
    info.bmiHeader.biHeight = -CLIENT_HEIGHT; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    const size_t rowBytes = static_cast<size_t>(CLIENT_WIDTH) * 3; // a multiple of 4: no padding
    image->width = CLIENT_WIDTH;
    image->height = CLIENT_HEIGHT;
    image->bgr.assign(rowBytes * CLIENT_HEIGHT, 0);
    return GetDIBits(memoryDC, bitmap, 0, CLIENT_HEIGHT, image->bgr.data(), &info, DIB_RGB_COLORS) == CLIENT_HEIGHT ? 1 : 0;
}

namespace {

// Window, software display, texture, scene. On failure everything acquired so far is released
// (the window goes with the process) and 0 is returned.
int StartSoftwareMode(DisplayHost* host)
{
    if (!RegisterMainWindowClass(*host)) {
        return 0;
    }
    if (!CreateMainWindow(host, "Korvex3D(Software)")) {
        return 0;
    }
    if (!SetupSoftwareDisplay(host)) {
        MessageBoxA(host->window, "Cannot create the frame buffer", "Error", MB_OK);
        return 0;
    }
    BitmapImage texture{};
    std::string refusal; // empty when the file is missing
    if (!ReadBitmapFile("check.bmp", BITMAP_FORM_RGB565, &texture, &refusal)) {
        MessageBoxA(host->window, refusal.empty() ? "Cannot find Texture check.bmp" : refusal.c_str(), "Error", MB_OK);
        ReleaseSoftwareDisplay(host->window);
        FreeScene();
        return 0;
    }
    textureTexels = std::move(texture.texels);
    InitScene();
    return 1;
}

// The software frame keeps blitting 640 x 480 at the client origin whatever the window's size.
void KeepFrameSize(DisplayHost*, int, int) {}

// textureTexels is sampled as the scene holds it: nothing to hand over.
void SampleSceneTexture(DisplayHost*, int, std::string*) {}

} // namespace

void ShutdownSoftwareDisplay(DisplayHost* host)
{
    ReleaseSoftwareDisplay(host->window);
    FreeScene();
}

int CaptureSoftwareFrame(DisplayHost*, CapturedImage* image)
{
    return ReadSoftwareFrame(image);
}

const DisplayBackend SOFTWARE_BACKEND = {
    "Software", BITMAP_FORM_RGB565, 1, StartSoftwareMode, SoftwareFrame, KeepFrameSize, CaptureSoftwareFrame,
    SampleSceneTexture, nullptr, ShutdownSoftwareDisplay,
};
