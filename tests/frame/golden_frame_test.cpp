// Whole software frames of sample models, compared pixel for pixel with the reviewed goldens.
// Changing any method, the geometry or the clear changes these: regenerate with
// tools/update_golden and look at the diff before committing.
#include "support/golden.h"

#include <gtest/gtest.h>

namespace {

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
    {"formats_off_mushroom", "formats:matgeom_mushroom.off", 4, {-60, 30, 0}, {0, 0, -320}, true},
    {"formats_ply_point_cloud", "formats:draco_point_cloud_test_pos.ply", 4, {20, 30, 0}, {0, 0, -320}, true},
    {"model_texture_gltf_box", "formats:assimp_BoxTextured.glb", 4, {20, 30, 0}, {0, 0, -320}, true, true},
    {"model_texture_obj_box", "formats:obj2gltf_box-textured/box-textured.obj", 6, {20, 30, 0}, {0, 0, -320}, false, true},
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
