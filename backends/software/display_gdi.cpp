// The GDI half of the software frame: the core renders into the DIB section's memory, this
// file draws the four overlay lines with the memory DC's default font and colours (black on an
// opaque white box), blits the whole image to the client origin and counts the frame. The frame
// is the client area's size (640 x 480 at start-up; the software mode follows every resize, the
// DirectDraw mode keeps 640 x 480).
//
// A frame never holds the window: the core renders on a frame thread of this file while the
// window thread waits, for FRAME_PATIENCE_MS without looking at messages (so short frames are
// never cut), then until the frame ends or a message that asks for something comes. Such a
// message stops the frame, which is dropped, and the message loop handles the message. Two DIB
// sections take turns, so a dropped frame never replaces the one shown: the memory DC always
// holds the last frame presented, overlay included (File > Save Image reads it).
#include "backends/software/display_gdi.h"

#include "backends/captured_image.h"
#include "backends/directdraw/directdraw_backend.h"
#include "backends/point_cloud_logic.h"
#include "backends/viewer_window.h"
#include "frame/frame_driver.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"
#include "images/bitmap_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

HDC windowDC = nullptr;
HDC memoryDC = nullptr;
int frameBufferReady = 0;

namespace {

// Windows messages are handled at least this often while a frame runs: a frame that ends sooner
// is never cut, so keys and drags act exactly as with the frame on the window thread.
constexpr DWORD FRAME_PATIENCE_MS = 100;

HBITMAP frameBitmaps[2] = {nullptr, nullptr};
HWND displayWindow = nullptr; // the window the frames are shown in
uint8_t* framePixels[2] = {nullptr, nullptr};
int drawingBitmap = 0; // the one the core renders into; the other is selected into memoryDC
HBITMAP previousBitmap = nullptr;
int frameWidth = 0; // of both DIB sections and the core's frame buffer
int frameHeight = 0;

// The frame thread and its two auto-reset events: frameWanted starts a frame (or ends the thread
// once frameThreadQuit is set), frameEnded tells that RenderSceneSoftwareUntil returned. The
// events order everything written before them, so the fields below need no lock.
HANDLE frameThread = nullptr;
HANDLE frameWanted = nullptr;
HANDLE frameEnded = nullptr;
bool frameThreadQuit = false;
FrameStop frameStop;
bool frameFinished = false;
int32_t frameDrawn = 0;

DWORD WINAPI FrameThreadMain(void*)
{
    for (;;) {
        WaitForSingleObject(frameWanted, INFINITE);
        if (frameThreadQuit) {
            return 0;
        }
        frameFinished = RenderSceneSoftwareUntil(frameStop, &frameDrawn);
        SetEvent(frameEnded);
    }
}

void CloseHandleOnce(HANDLE& handle)
{
    if (handle != nullptr) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

// Starts the frame thread; without it (should the system refuse) frames run on the window thread.
void StartFrameThread()
{
    frameWanted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    frameEnded = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (frameWanted != nullptr && frameEnded != nullptr) {
        frameThreadQuit = false;
        frameThread = CreateThread(nullptr, 0, FrameThreadMain, nullptr, 0, nullptr);
    }
    if (frameThread == nullptr) {
        CloseHandleOnce(frameWanted);
        CloseHandleOnce(frameEnded);
    }
}

// Called with no frame running (SoftwareFrame always waits for its frame's end).
void StopFrameThread()
{
    if (frameThread != nullptr) {
        frameThreadQuit = true;
        SetEvent(frameWanted);
        WaitForSingleObject(frameThread, INFINITE);
        CloseHandleOnce(frameThread);
    }
    CloseHandleOnce(frameWanted);
    CloseHandleOnce(frameEnded);
}

// Messages that stop a long frame: keys, mouse buttons and the wheel, posted messages (menu
// commands, close, quit) and messages sent from other threads; mouse moves too while a drag holds
// the capture. Not timers, paint or mere mouse moves: they come on their own, and a frame cut by
// each would never be seen.
UINT FrameCuttingInput()
{
    const UINT input = QS_KEY | QS_MOUSEBUTTON | QS_POSTMESSAGE | QS_SENDMESSAGE | QS_HOTKEY;
    return GetCapture() == displayWindow && displayWindow != nullptr ? input | QS_MOUSEMOVE : input;
}

// Renders one frame into the drawing bitmap on the frame thread: true when it finished, with the
// drawn count; false when a waiting message stopped it. No message is dispatched meanwhile, so
// nothing touches the scene while the frame reads it.
bool RenderBesideMessages(int32_t* drawnCount)
{
    if (frameThread == nullptr) {
        *drawnCount = RenderSceneSoftware();
        return true;
    }
    frameStop.requested.store(false, std::memory_order_relaxed);
    SetEvent(frameWanted);
    if (WaitForSingleObject(frameEnded, FRAME_PATIENCE_MS) != WAIT_OBJECT_0) {
        for (;;) {
            const UINT cutting = FrameCuttingInput();
            // The high word: what is in the queue now, whenever it came.
            if (HIWORD(GetQueueStatus(cutting)) != 0) {
                frameStop.requested.store(true, std::memory_order_relaxed);
                WaitForSingleObject(frameEnded, INFINITE);
                break;
            }
            const DWORD woken = MsgWaitForMultipleObjects(1, &frameEnded, FALSE, INFINITE, cutting);
            if (woken == WAIT_OBJECT_0) {
                break;
            }
            if (woken == WAIT_FAILED) {
                WaitForSingleObject(frameEnded, INFINITE);
                break;
            }
        }
    }
    *drawnCount = frameDrawn;
    return frameFinished;
}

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
    return bitmap;
}

int SetupSoftwareDisplay(DisplayHost* host)
{
    HWND hwnd = host->window;
    displayWindow = hwnd;
    windowDC = GetDC(hwnd);
    if (windowDC != nullptr) {
        memoryDC = CreateCompatibleDC(windowDC);
        if (memoryDC != nullptr) {
            frameBitmaps[0] = CreateFrameBufferDib(windowDC, CLIENT_WIDTH, CLIENT_HEIGHT, &framePixels[0]);
            frameBitmaps[1] = CreateFrameBufferDib(windowDC, CLIENT_WIDTH, CLIENT_HEIGHT, &framePixels[1]);
            if (frameBitmaps[0] != nullptr && frameBitmaps[1] != nullptr) {
                drawingBitmap = 0;
                previousBitmap = static_cast<HBITMAP>(SelectObject(memoryDC, frameBitmaps[1]));
                frameWidth = CLIENT_WIDTH;
                frameHeight = CLIENT_HEIGHT;
                AttachFrameBuffer(framePixels[0], frameWidth, frameHeight);
                frameBufferReady = 1;
                StartFrameThread();
                host->renderingEnabled = 1;
                return 1;
            }
            for (HBITMAP& bitmap : frameBitmaps) {
                if (bitmap != nullptr) {
                    DeleteObject(bitmap);
                    bitmap = nullptr;
                }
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
    if (frameBufferReady == 0 || modelLoaded == 0 || IsIconic(host->window)) {
        return; // minimised: no frame to show, and the last one is kept
    }
    GdiFlush(); // the core writes the DIB bits directly: finish last frame's GDI work first

    int32_t drawnCount = 0;
    if (!RenderBesideMessages(&drawnCount)) {
        return; // dropped: the message loop handles what stopped it, then the next frame starts
    }
    SelectObject(memoryDC, frameBitmaps[drawingBitmap]);
    pointCloudDrawn = drawnCount; // read by the title only while the model is a point cloud

    char text[96];
    DrawOverlayLine(0, 200, text, std::snprintf(text, sizeof text, "numDrawed: %d", static_cast<int>(drawnCount)));
    DrawOverlayLine(0, 220, text, std::snprintf(text, sizeof text, "numTriangles: %d", static_cast<int>(faceCount)));
    DrawOverlayLine(400, 0, text, std::snprintf(text, sizeof text, "Rendering Method: %d", static_cast<int>(renderMethod)));
    // Truncated toward zero: -0.7 shows as 0, 12.9 as 12.
    DrawOverlayLine(0, 0, text,
                    std::snprintf(text, sizeof text, "View-X: %4d, View-Y: %4d, View-Z: %4d  ", static_cast<int>(viewX),
                                  static_cast<int>(viewY), static_cast<int>(viewZ)));

    BitBlt(windowDC, 0, 0, frameWidth, frameHeight, memoryDC, 0, 0, SRCCOPY);
    host->frameCounter++;
    drawingBitmap = 1 - drawingBitmap;
    AttachFrameBuffer(framePixels[drawingBitmap], frameWidth, frameHeight);
}

void ResizeSoftwareFrame(int width, int height)
{
    if (frameBufferReady == 0 || width <= 0 || height <= 0) {
        return; // minimised: nothing is drawn, and the frame is kept for the restore
    }
    width = std::max(MIN_FRAME_WIDTH, std::min(width, MAX_FRAME_WIDTH));
    height = std::max(MIN_FRAME_HEIGHT, std::min(height, MAX_FRAME_HEIGHT));
    if (width == frameWidth && height == frameHeight) {
        return;
    }
    // WM_SIZE comes through the message loop, never while a frame runs: SoftwareFrame returns
    // only once its frame thread has let go of the drawing bitmap.
    GdiFlush();
    HBITMAP bitmaps[2] = {nullptr, nullptr};
    uint8_t* pixels[2] = {nullptr, nullptr};
    bitmaps[0] = CreateFrameBufferDib(windowDC, width, height, &pixels[0]);
    bitmaps[1] = CreateFrameBufferDib(windowDC, width, height, &pixels[1]);
    if (bitmaps[0] == nullptr || bitmaps[1] == nullptr) {
        for (HBITMAP bitmap : bitmaps) {
            if (bitmap != nullptr) {
                DeleteObject(bitmap);
            }
        }
        return; // no memory for the new size: the frame keeps the old one
    }
    SelectObject(memoryDC, bitmaps[1]);
    for (int i = 0; i < 2; ++i) {
        DeleteObject(frameBitmaps[i]);
        frameBitmaps[i] = bitmaps[i];
        framePixels[i] = pixels[i];
    }
    drawingBitmap = 0;
    frameWidth = width;
    frameHeight = height;
    AttachFrameBuffer(framePixels[0], frameWidth, frameHeight);
}

int ReleaseSoftwareDisplay(HWND hwnd)
{
    StopFrameThread();
    if (memoryDC != nullptr) {
        SelectObject(memoryDC, previousBitmap);
        DeleteDC(memoryDC);
        memoryDC = nullptr;
    }
    for (HBITMAP& bitmap : frameBitmaps) {
        if (bitmap != nullptr) {
            DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    frameBufferReady = 0;
    frameWidth = frameHeight = 0;
    AttachFrameBuffer(nullptr, 0, 0);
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
    info.bmiHeader.biWidth = frameWidth;
    info.bmiHeader.biHeight = -frameHeight; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // GetDIBits pads each row to 4 bytes; the image's rows follow one another unpadded.
    const size_t rowBytes = static_cast<size_t>(frameWidth) * 3;
    const size_t paddedBytes = (rowBytes + 3) / 4 * 4;
    std::vector<uint8_t> rows(paddedBytes * static_cast<size_t>(frameHeight));
    if (GetDIBits(memoryDC, bitmap, 0, static_cast<UINT>(frameHeight), rows.data(), &info, DIB_RGB_COLORS) != frameHeight) {
        return 0;
    }
    image->width = frameWidth;
    image->height = frameHeight;
    image->bgr.assign(rowBytes * static_cast<size_t>(frameHeight), 0);
    for (size_t y = 0; y < static_cast<size_t>(frameHeight); ++y) {
        std::memcpy(&image->bgr[y * rowBytes], &rows[y * paddedBytes], rowBytes);
    }
    return 1;
}

namespace {

// Window, software display, texture, scene. On failure everything acquired so far is released
// (the window goes with the process) and 0 is returned.
int StartSoftwareMode(DisplayHost* host)
{
    if (!RegisterMainWindowClass(*host)) {
        return 0;
    }
    if (!CreateMainWindow(host, L"Korvex3D(Software)")) {
        return 0;
    }
    if (!SetupSoftwareDisplay(host)) {
        ShowMessageBox(host->window, "Cannot create the frame buffer", "Error", MB_OK);
        return 0;
    }
    BitmapImage texture{};
    std::string refusal; // empty when the file is missing
    if (!ReadBitmapFile("check.bmp", BITMAP_FORM_RGB565, &texture, &refusal)) {
        ShowMessageBox(host->window, refusal.empty() ? "Cannot find Texture check.bmp" : refusal.c_str(), "Error", MB_OK);
        ReleaseSoftwareDisplay(host->window);
        FreeScene();
        return 0;
    }
    textureTexels = std::move(texture.texels);
    InitScene();
    return 1;
}

// The frame takes the client area's size.
void FollowClientSize(DisplayHost*, int width, int height)
{
    ResizeSoftwareFrame(width, height);
}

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
    "Software", BITMAP_FORM_RGB565, 1, StartSoftwareMode, SoftwareFrame, FollowClientSize, CaptureSoftwareFrame,
    SampleSceneTexture, nullptr, ShutdownSoftwareDisplay,
};
