// The 16-bit RGB565 frame buffer every software method draws into (top-down rows, pitch in
// bytes), the clear, the clipped line and the wireframe triangle (method 0).
#pragma once

#include <cstdint>

// The start-up frame; a frame may be any size from MIN_FRAME_* to MAX_FRAME_* (the window's
// client area), which keeps every corner the rasterizer accepts inside its 16.16 limits.
constexpr int32_t VIEW_WIDTH = 640;
constexpr int32_t VIEW_HEIGHT = 480;
constexpr int32_t MIN_FRAME_WIDTH = 16;
constexpr int32_t MIN_FRAME_HEIGHT = 16;
constexpr int32_t MAX_FRAME_WIDTH = 7680;
constexpr int32_t MAX_FRAME_HEIGHT = 4320;

struct FrameBuffer {
    uint8_t* pixels; // first byte of row 0, the top row
    int32_t width;
    int32_t height;
    int32_t pitch;   // bytes from one row to the next
};

extern FrameBuffer frameBuffer;

// Where the filled methods draw: a frame buffer, the band of its rows one draw may write (rowBegin
// to rowEnd - 1), the texture the textured methods sample and the fog colour as 5-6-5
// components. A band lies within the rows the edge walk fills, 0 to height - 2; bands that
// together cover those rows receive, face for face, the pixels the whole frame would.
struct RasterTarget {
    FrameBuffer frame;
    int32_t rowBegin;
    int32_t rowEnd;
    const uint16_t* texels; // 256 x 256 RGB565 words
    int32_t fogR, fogG, fogB;
};

// The target of rows rowBegin .. rowEnd - 1 of frame, clamped to the rows the walk fills.
RasterTarget BandTarget(const FrameBuffer& frame, int32_t rowBegin, int32_t rowEnd, const uint16_t* texels,
                        int32_t fogR, int32_t fogG, int32_t fogB);

inline uint16_t* TargetRow(const RasterTarget& target, int32_t y)
{
    return reinterpret_cast<uint16_t*>(target.frame.pixels + static_cast<intptr_t>(y) * target.frame.pitch);
}

// One corner of a face in screen space: pixel column and row, and w, the eye depth.
struct ScreenCorner {
    float x, y, w;
};

struct ScreenTriangle {
    ScreenCorner corner[3];
};

// Aims frameBuffer at caller-owned memory of height rows of FrameBufferPitch(width) bytes.
void AttachFrameBuffer(uint8_t* pixels, int32_t width, int32_t height);
constexpr int32_t FrameBufferPitch(int32_t width) { return (width * 2 + 3) / 4 * 4; }

inline uint16_t PackRgb565(int32_t r, int32_t g, int32_t b)
{
    return static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
}

inline uint16_t* FrameRow(int32_t y)
{
    return reinterpret_cast<uint16_t*>(frameBuffer.pixels + static_cast<intptr_t>(y) * frameBuffer.pitch);
}

// Rows rowBegin .. rowEnd - 1 of the frame (padding included) to the colour.
void ClearFrameRows(const FrameBuffer& frame, int32_t rowBegin, int32_t rowEnd, int32_t r, int32_t g, int32_t b);
// Clips to the given frame buffer and draws both endpoints and every pixel between; colour byte
// c is written as the word c * 257. The forms without a frame draw into frameBuffer.
void DrawLine(const FrameBuffer& frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c);
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c);
// Both endpoints must already be valid pixels.
void DrawLineInside(const FrameBuffer& frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c);
void DrawTriangleWire(const FrameBuffer& frame, const ScreenTriangle& triangle, uint8_t c);
void DrawTriangleWire(const ScreenTriangle& triangle, uint8_t c);
