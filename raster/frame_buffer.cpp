// The frame buffer's clear, the clipped line (float clipping, then an integer midpoint line) and
// the wireframe triangle, method 0. Line pixels are the colour byte in both bytes of the word.
#include "raster/frame_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

FrameBuffer frameBuffer = {nullptr, 0, 0, 0};

namespace {

bool InsideFrame(const FrameBuffer& frame, int32_t x, int32_t y)
{
    return x >= 0 && x < frame.width && y >= 0 && y < frame.height;
}

inline uint16_t* RowOf(const FrameBuffer& frame, int32_t y)
{
    return reinterpret_cast<uint16_t*>(frame.pixels + static_cast<intptr_t>(y) * frame.pitch);
}

// Truncation toward zero of a float that may lie anywhere, saturating at the int32 range so the
// conversion is always defined; a value that is not a number counts as far outside.
int32_t TruncateToInt(float value)
{
    if (!(value > -2147483648.0f)) {
        return INT32_MIN;
    }
    if (!(value < 2147483648.0f)) {
        return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

struct LinePoint {
    float x, y;
};

// Moves `moving` along the segment towards `other` to where the coordinate picked by `useX`
// reaches `edge`; false when the segment runs parallel to that edge.
bool ClipPoint(LinePoint& moving, const LinePoint& from, const LinePoint& to, bool useX, float edge)
{
    const float start = useX ? from.x : from.y;
    const float delta = useX ? to.x - from.x : to.y - from.y;
    if (delta == 0.0f) {
        return false;
    }
    const float t = (edge - start) / delta;
    moving.x = from.x + t * (to.x - from.x);
    moving.y = from.y + t * (to.y - from.y);
    return true;
}

} // namespace

void AttachFrameBuffer(uint8_t* pixels, int32_t width, int32_t height)
{
    frameBuffer.pixels = pixels;
    frameBuffer.width = width;
    frameBuffer.height = height;
    frameBuffer.pitch = FrameBufferPitch(width);
}

RasterTarget BandTarget(const FrameBuffer& frame, int32_t rowBegin, int32_t rowEnd, const uint16_t* texels,
                        int32_t fogR, int32_t fogG, int32_t fogB)
{
    const int32_t lastFilled = frame.height - 1; // exclusive: the walk never fills the bottom row
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, lastFilled);
    return {frame, rowBegin, std::max(rowBegin, rowEnd), texels, fogR, fogG, fogB};
}

void ClearFrameRows(const FrameBuffer& frame, int32_t rowBegin, int32_t rowEnd, int32_t r, int32_t g, int32_t b)
{
    rowBegin = std::max(rowBegin, 0);
    rowEnd = std::min(rowEnd, frame.height);
    if (rowBegin >= rowEnd) {
        return;
    }
    const uint16_t word = PackRgb565(r, g, b);
    uint8_t* first = frame.pixels + static_cast<intptr_t>(rowBegin) * frame.pitch;
    uint16_t* row = reinterpret_cast<uint16_t*>(first);
    for (int32_t x = 0; x < frame.width; ++x) {
        row[x] = word;
    }
    // Whole rows are copied from the first, padding bytes included.
    for (int32_t y = rowBegin + 1; y < rowEnd; ++y) {
        std::memcpy(frame.pixels + static_cast<intptr_t>(y) * frame.pitch, first, static_cast<size_t>(frame.pitch));
    }
}

void DrawLineInside(const FrameBuffer& frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c)
{
    const uint16_t word = static_cast<uint16_t>(c * 257);
    const bool xMajor = std::abs(y2 - y1) <= std::abs(x2 - x1); // a 45-degree tie goes to x
    // Always step the major axis upwards, so swapped endpoints draw the same pixels.
    const bool swap = xMajor ? x2 < x1 : y2 < y1;
    int32_t x = swap ? x2 : x1, y = swap ? y2 : y1;
    const int32_t endX = swap ? x1 : x2, endY = swap ? y1 : y2;
    const int32_t major = xMajor ? endX - x : endY - y;
    const int32_t minor = xMajor ? std::abs(endY - y) : std::abs(endX - x);
    const int32_t minorStep = xMajor ? (endY >= y ? 1 : -1) : (endX >= x ? 1 : -1);

    int32_t d = 2 * minor - major;
    const int32_t stepSame = 2 * minor;
    const int32_t stepDiagonal = 2 * (minor - major);
    RowOf(frame, y)[x] = word;
    for (int32_t i = 0; i < major; ++i) {
        if (d <= 0) {
            d += stepSame;
        } else {
            d += stepDiagonal;
            if (xMajor) {
                y += minorStep;
            } else {
                x += minorStep;
            }
        }
        if (xMajor) {
            ++x;
        } else {
            ++y;
        }
        RowOf(frame, y)[x] = word;
    }
}

void DrawLine(const FrameBuffer& frame, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c)
{
    const int32_t w = frame.width, h = frame.height;
    if (InsideFrame(frame, x1, y1) && InsideFrame(frame, x2, y2)) {
        DrawLineInside(frame, x1, y1, x2, y2, c);
        return;
    }
    if ((x1 < 0 && x2 < 0) || (y1 < 0 && y2 < 0) || (x1 > w - 1 && x2 > w - 1) ||
        (y1 > h - 1 && y2 > h - 1)) {
        return;
    }

    // Each test truncates toward zero, so -0.5 counts as column 0 and is not clipped.
    const float right = static_cast<float>(w - 1), bottom = static_cast<float>(h - 1);
    LinePoint p1 = {static_cast<float>(x1), static_cast<float>(y1)};
    LinePoint p2 = {static_cast<float>(x2), static_cast<float>(y2)};
    bool ok = true;
    if (ok && TruncateToInt(p1.x) < 0) ok = ClipPoint(p1, p1, p2, true, 0.0f);
    if (ok && TruncateToInt(p1.y) < 0) ok = ClipPoint(p1, p1, p2, false, 0.0f);
    if (ok && TruncateToInt(p1.x) > w - 1) ok = ClipPoint(p1, p1, p2, true, right);
    if (ok && TruncateToInt(p1.y) > h - 1) ok = ClipPoint(p1, p1, p2, false, bottom);
    if (ok && TruncateToInt(p2.x) < 0) ok = ClipPoint(p2, p1, p2, true, 0.0f);
    if (ok && TruncateToInt(p2.y) < 0) ok = ClipPoint(p2, p1, p2, false, 0.0f);
    if (ok && TruncateToInt(p2.x) > w - 1) ok = ClipPoint(p2, p1, p2, true, right);
    if (ok && TruncateToInt(p2.y) > h - 1) ok = ClipPoint(p2, p1, p2, false, bottom);
    if (!ok) {
        return; // the segment touches no pixel
    }

    const int32_t cx1 = TruncateToInt(p1.x), cy1 = TruncateToInt(p1.y);
    const int32_t cx2 = TruncateToInt(p2.x), cy2 = TruncateToInt(p2.y);
    if (InsideFrame(frame, cx1, cy1) && InsideFrame(frame, cx2, cy2)) {
        DrawLineInside(frame, cx1, cy1, cx2, cy2, c);
    }
}

void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t c)
{
    DrawLine(frameBuffer, x1, y1, x2, y2, c);
}


void DrawTriangleWire(const FrameBuffer& frame, const ScreenTriangle& triangle, uint8_t c)
{
    int32_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = TruncateToInt(triangle.corner[i].x);
        y[i] = TruncateToInt(triangle.corner[i].y);
    }
    DrawLine(frame, x[0], y[0], x[1], y[1], c);
    DrawLine(frame, x[1], y[1], x[2], y[2], c);
    DrawLine(frame, x[2], y[2], x[0], y[0], c);
}

void DrawTriangleWire(const ScreenTriangle& triangle, uint8_t c)
{
    DrawTriangleWire(frameBuffer, triangle, c);
}
