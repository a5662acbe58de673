// A 640 x 480 frame buffer for the raster tests, pre-filled with a sentinel word so that every
// written pixel shows, plus small readers of what a row received.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "geometry/lighting.h"
#include "raster/frame_buffer.h"
#include "raster/texel.h"
#include "scene/scene.h"

constexpr uint16_t SENTINEL = 0x1234;

struct RowCoverage {
    int32_t first; // -1 when the row has no written pixel
    int32_t last;
    int32_t count;
};

// The whole attached frame as the rasterizer's target, with the scene's texture and fog colour.
inline RasterTarget Target()
{
    return BandTarget(frameBuffer, 0, frameBuffer.height, ActiveTexels(), fogColorR, fogColorG, fogColorB);
}

class RasterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Exactly the frame's bytes: a write outside it is caught by AddressSanitizer.
        memory.assign(static_cast<size_t>(FrameBufferPitch(VIEW_WIDTH)) * VIEW_HEIGHT, 0);
        AttachFrameBuffer(memory.data(), VIEW_WIDTH, VIEW_HEIGHT);
        FillSentinel();
        FreeScene();
        InitScene();
        SetFogColor(0, 0, 255);
    }

    void FillSentinel()
    {
        for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
            for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
                FrameRow(y)[x] = SENTINEL;
            }
        }
    }

    static uint16_t Pixel(int32_t x, int32_t y) { return FrameRow(y)[x]; }

    static RowCoverage Coverage(int32_t y)
    {
        RowCoverage c{-1, -1, 0};
        for (int32_t x = 0; x < VIEW_WIDTH; ++x) {
            if (FrameRow(y)[x] != SENTINEL) {
                c.first = c.first < 0 ? x : c.first;
                c.last = x;
                ++c.count;
            }
        }
        return c;
    }

    static int32_t WrittenPixels()
    {
        int32_t count = 0;
        for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
            count += Coverage(y).count;
        }
        return count;
    }

    // A texture whose texel (tx, ty) is ty << 8 | tx, so every texel is told apart.
    static void LoadIndexTexture()
    {
        textureTexels.resize(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE);
        for (int32_t i = 0; i < TEXTURE_SIZE * TEXTURE_SIZE; ++i) {
            textureTexels[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
        }
    }

    std::vector<uint8_t> memory;
};
