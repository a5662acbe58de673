// Shared test scaffolding: resets the global scene and frame buffer with the program's own
// operations, and builds small meshes in memory.
#pragma once

#include "raster/frame_buffer.h"
#include "scene/scene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

// Resets scene, view and settings and attaches a cleared 640 x 480 frame buffer.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    uint16_t Pixel(int32_t x, int32_t y) const { return FrameRow(y)[x]; }
    // Number of pixels that differ from the word `background`.
    int CountPixelsNot(uint16_t background) const;

    std::vector<uint8_t> pixels;
};

// Every face's corner normals set to its face normal: a model lit flat, as a load without normals
// in its file gives.
void CopyFaceNormalsToCorners();

// Replaces the mesh with these model-space positions and faces (corner indices); normals are
// computed as after a load without a normals block.
void SetMesh(const std::vector<Vec3>& positions, const std::vector<std::array<int32_t, 3>>& corners);

// The scene's face f, or every face, as GatherFace gives them.
Face FaceAt(int32_t f);
std::vector<Face> SceneFaces();

// A closed cube of side `size` centred on the origin, all faces pointing outwards.
void SetCubeMesh(float size);
