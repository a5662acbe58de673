// Whole software frames of the filled methods 1 to 6 on sample models and a receding textured
// floor, compared pixel for pixel with the reviewed goldens. On the floor, method 3 bends the
// checker lines at the triangle edges, 5 and 6 keep them straight but for steps every 16
// columns, and 4 is perspective-correct at every pixel. Any change to the edge walk, a span or
// the blends changes these: regenerate with tools/update_golden and look at the diff first.
#include "support/golden.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const GoldenScene FILLED_METHOD_SCENES[] = {
    {"flat_teapot_front", "gen_teapot.ase", 1, {0, 0, 0}, {0, 0, -320}, true},
    {"flat_bunny_turned", "gen_bunny_uv_spherical.ase", 1, {10, 30, 0}, {0, 0, -310}, true},
    {"gouraud_teapot_front", "gen_teapot.ase", 2, {0, 0, 0}, {0, 0, -320}, true},
    {"gouraud_apache_near", "scorched3d_apache.ase", 2, {-20, 135, 0}, {15, -10, -150}, false},
    {"affine_bunny_turned", "gen_bunny_uv_spherical.ase", 3, {10, 30, 0}, {0, 0, -310}, true},
    {"affine_floor", "fixture:receding_plane.ase", 3, {0, 0, 0}, {0, 0, -320}, true},
    {"perspective_fog_teapot_front", "gen_teapot.ase", 4, {0, 0, 0}, {0, 0, -320}, true},
    {"perspective_fog_bunny_turned", "gen_bunny_uv_spherical.ase", 4, {10, 30, 0}, {0, 0, -310}, true},
    {"perspective_nofog_three_cubes", "assimp_ThreeCubesGreen.ASE", 4, {25, -40, 0}, {0, 0, -320}, false},
    {"perspective_fog_floor", "fixture:receding_plane.ase", 4, {0, 0, 0}, {0, 0, -320}, true},
    {"subdivided_blend_bunny_turned", "gen_bunny_uv_spherical.ase", 5, {10, 30, 0}, {0, 0, -310}, true},
    {"subdivided_blend_floor", "fixture:receding_plane.ase", 5, {0, 0, 0}, {0, 0, -320}, true},
    {"subdivided_teapot_front", "gen_teapot.ase", 6, {0, 0, 0}, {0, 0, -320}, true},
    {"subdivided_floor", "fixture:receding_plane.ase", 6, {0, 0, 0}, {0, 0, -320}, true},
};

class FilledMethodGoldenTest : public ::testing::TestWithParam<GoldenScene> {};

TEST_P(FilledMethodGoldenTest, MatchesReviewedImage)
{
    for (int threads : GOLDEN_THREAD_COUNTS) {
        EXPECT_EQ(CheckGoldenFrame(GetParam(), threads), "") << threads << " threads";
    }
}

INSTANTIATE_TEST_SUITE_P(Scenes, FilledMethodGoldenTest, ::testing::ValuesIn(FILLED_METHOD_SCENES),
                         [](const ::testing::TestParamInfo<GoldenScene>& info) { return std::string(info.param.name); });

} // namespace
