// Whole software frames of sample models, compared pixel for pixel with the reviewed goldens.
// Changing any method, the geometry or the clear changes these: regenerate with
// tools/update_golden and look at the diff before committing.
#include "support/golden.h"

#include "scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

// Vertex colours for a loaded model, each channel bright or dim by the side of the model's centre
// the vertex lies on: red along x, green along y, blue along z.
void ColourByOctant()
{
    float low[3] = {modelVertices[0].x, modelVertices[0].y, modelVertices[0].z};
    float high[3] = {low[0], low[1], low[2]};
    for (const Vertex& v : modelVertices) {
        const float p[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], p[axis]);
            high[axis] = std::max(high[axis], p[axis]);
        }
    }
    vertexColors.resize(modelVertices.size());
    for (size_t i = 0; i < modelVertices.size(); ++i) {
        const float p[3] = {modelVertices[i].x, modelVertices[i].y, modelVertices[i].z};
        uint8_t channel[3];
        for (int axis = 0; axis < 3; ++axis) {
            channel[axis] = p[axis] > 0.5f * (low[axis] + high[axis]) ? 255 : 60;
        }
        vertexColors[i] = {channel[0], channel[1], channel[2], 255};
    }
}

const GoldenScene GOLDEN_SCENES[] = {
    {"wire_teapot_front", "gen_teapot.ase", 0, {0, 0, 0}, {0, 0, -320}, true},
    {"wire_bunny_turned", "gen_bunny_uv_spherical.ase", 0, {10, 30, 0}, {0, 0, -310}, true},
    {"wire_apache_turned", "scorched3d_apache.ase", 0, {-20, 135, 0}, {0, 150, -650}, false},
    {"wire_three_cubes", "assimp_ThreeCubesGreen.ASE", 0, {25, -40, 0}, {-150, 100, -900}, true},
    // One model of each other format, framed, in the perspective method with fog.
    {"formats_obj_cornell_box", "formats:tinyobjloader_cornell_box/cornell_box.obj", 4, {0, 30, 0}, {0, 0, -320}, true},
    {"formats_stl_xyz_cube", "formats:trimesh_20mm-xyz-cube.stl", 4, {20, 30, 0}, {0, 0, -320}, true},
    {"formats_ply_suzanne", "formats:trimesh_suzanne.ply", 4, {0, 20, 0}, {0, 0, -320}, true},
    {"formats_gltf_box_textured", "formats:assimp_BoxTextured.glb", 4, {20, 30, 0}, {0, 0, -320}, true},
    {"formats_3mf_holed_cube", "formats:lib3mf_3mfbase12_holed_cube.3mf", 4, {20, 30, 0}, {0, 0, -320}, true},
    {"formats_off_mushroom", "formats:matgeom_mushroom.off", 4, {-60, 30, 0}, {0, 0, -320}, true},
    {"formats_ply_point_cloud", "formats:draco_point_cloud_test_pos.ply", 4, {20, 30, 0}, {0, 0, -320}, true},
    {"model_texture_gltf_box", "formats:assimp_BoxTextured.glb", 4, {20, 30, 0}, {0, 0, -320}, true, true},
    {"model_texture_obj_box", "formats:obj2gltf_box-textured/box-textured.obj", 6, {20, 30, 0}, {0, 0, -320}, false, true},
    // Frames of other sizes: the same vertical field of view, more to the sides when wider, an odd
    // size centred between pixels; every method.
    {"size_1920x1080_m0", "gen_teapot.ase", 0, {10, 30, 0}, {0, 0, -320}, true, false, 1920, 1080},
    {"size_1920x1080_m1", "gen_teapot.ase", 1, {10, 30, 0}, {0, 0, -320}, true, false, 1920, 1080},
    {"size_1920x1080_m2", "gen_teapot.ase", 2, {10, 30, 0}, {0, 0, -320}, true, false, 1920, 1080},
    {"size_1920x1080_m3", "gen_teapot.ase", 3, {10, 30, 0}, {0, 0, -320}, true, false, 1920, 1080},
    {"size_1920x1080_m4", "gen_teapot.ase", 4, {10, 30, 0}, {0, 0, -320}, true, false, 1920, 1080},
    {"size_1920x1080_m5", "gen_teapot.ase", 5, {10, 30, 0}, {0, 0, -320}, true, false, 1920, 1080},
    {"size_1920x1080_m6", "gen_teapot.ase", 6, {10, 30, 0}, {0, 0, -320}, true, false, 1920, 1080},
    {"size_333x201_m0", "gen_teapot.ase", 0, {10, 30, 0}, {0, 0, -320}, true, false, 333, 201},
    {"size_333x201_m1", "gen_teapot.ase", 1, {10, 30, 0}, {0, 0, -320}, true, false, 333, 201},
    {"size_333x201_m2", "gen_teapot.ase", 2, {10, 30, 0}, {0, 0, -320}, true, false, 333, 201},
    {"size_333x201_m3", "gen_teapot.ase", 3, {10, 30, 0}, {0, 0, -320}, true, false, 333, 201},
    {"size_333x201_m4", "gen_teapot.ase", 4, {10, 30, 0}, {0, 0, -320}, true, false, 333, 201},
    {"size_333x201_m5", "gen_teapot.ase", 5, {10, 30, 0}, {0, 0, -320}, true, false, 333, 201},
    {"size_333x201_m6", "gen_teapot.ase", 6, {10, 30, 0}, {0, 0, -320}, true, false, 333, 201},
    // The eye close above a receding floor: every face near it crosses the near plane and is
    // clipped (without clipping, none of them is drawn).
    {"clipped_floor_flat", "fixture:receding_plane.ase", 1, {0, 0, 0}, {0, -30, -20}, true, false, 640, 480, true},
    {"clipped_floor_perspective_fog", "fixture:receding_plane.ase", 4, {0, 0, 0}, {0, -30, -20}, true, false, 640, 480, true},
    {"clipped_floor_subdivided_blend", "fixture:receding_plane.ase", 5, {0, 0, 0}, {0, -30, -20}, true, false, 640, 480, true},
    {"clipped_floor_wire", "fixture:receding_plane.ase", 0, {0, 0, 0}, {0, -30, -20}, true, false, 640, 480, true},
    // Vertex colours modulating the lit colours corner by corner.
    {"vertex_colors_suzanne_gouraud", "formats:trimesh_suzanne.ply", 2, {0, 20, 0}, {0, 0, -320}, false, false,
     640, 480, false, ColourByOctant},
};

class GoldenFrameTest : public ::testing::TestWithParam<GoldenScene> {};

TEST_P(GoldenFrameTest, MatchesReviewedImage)
{
    for (int threads : GOLDEN_THREAD_COUNTS) {
        EXPECT_EQ(CheckGoldenFrame(GetParam(), threads), "") << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenFrameTest, ::testing::ValuesIn(GOLDEN_SCENES),
                         [](const ::testing::TestParamInfo<GoldenScene>& info) { return std::string(info.param.name); });

} // namespace
