// Face normals, back-face culling in model space, near rejection and the depth order.
#include "geometry/visibility.h"

#include "geometry/matrix.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

class VisibilityTest : public SceneTest {};

TEST_F(VisibilityTest, ComputedNormalsHaveUnitLengthAndAreCopiedToCorners)
{
    SetMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {5, 5, 5}}, {{0, 1, 2}, {3, 3, 3}});
    EXPECT_FLOAT_EQ(faces[0].faceNormal.x, 0.0f);
    EXPECT_FLOAT_EQ(faces[0].faceNormal.z, 1.0f);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(faces[0].normal[c].z, faces[0].faceNormal.z);
    }
    EXPECT_TRUE(std::isnan(faces[1].faceNormal.x)) << "coincident corners have no normal";
}

TEST_F(VisibilityTest, CubeShowsOnlyTheSideFacingTheEye)
{
    SetCubeMesh(100.0f);
    CullBackFaces();
    for (int32_t f = 0; f < faceCount; ++f) {
        EXPECT_EQ(faces[static_cast<size_t>(f)].visible, f < 2 ? 1 : 0) << "face " << f;
    }
    for (int32_t i = 0; i < vertexCount; ++i) {
        const bool frontCorner = (i & 4) == 0; // z = -50, the side facing the eye
        EXPECT_EQ(modelVertices[static_cast<size_t>(i)].active, frontCorner ? 1 : 0) << "vertex " << i;
    }
    EXPECT_EQ(currentMatrix, &inverseModelMatrix);
}

TEST_F(VisibilityTest, CullingFollowsTheModelRotationNotTheCamera)
{
    SetCubeMesh(100.0f);
    rotY = 180.0f; // the +z side now faces the eye
    CullBackFaces();
    EXPECT_EQ(faces[0].visible, 0);
    EXPECT_EQ(faces[2].visible, 1);
    EXPECT_EQ(faces[3].visible, 1);
    rotY = 0.0f;
    camRotY = 180.0f; // turns the view only; the eye stays where it is
    CullBackFaces();
    EXPECT_EQ(faces[0].visible, 1);
    EXPECT_EQ(faces[2].visible, 0);
}

TEST_F(VisibilityTest, FaceInPlaneThroughEyeAndFaceWithoutNormalAreHidden)
{
    // Plane x = 0 contains the eye at (0, 0, -320); the second face is degenerate.
    SetMesh({{0, 0, 0}, {0, 10, 0}, {0, 0, 10}, {1, 1, 1}}, {{0, 1, 2}, {3, 3, 3}});
    CullBackFaces();
    EXPECT_EQ(faces[0].visible, 0);
    EXPECT_EQ(faces[1].visible, 0);
    EXPECT_EQ(modelVertices[0].active, 0);
}

TEST_F(VisibilityTest, NearRejectionDropsFacesWithACornerInFrontOfTheNearPlane)
{
    SetMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
    struct Case {
        float depth;
        int visible;
        const char* note;
    };
    const Case cases[] = {
        {49.9f, 0, "just in front of the plane"},
        {50.0f, 1, "exactly on the plane stays"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "a depth that is not a number"},
        {std::numeric_limits<float>::infinity(), 1, "far away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        for (Vertex& v : eyeVertices) {
            v.z = 100.0f;
        }
        eyeVertices[1].z = c.depth;
        faces[0].visible = 1;
        faces[1].visible = 0;
        RejectNearFaces(NEAR_PLANE_Z);
        EXPECT_EQ(faces[0].visible, c.visible);
        EXPECT_EQ(faces[1].visible, 0) << "hidden faces stay hidden";
    }
}

TEST_F(VisibilityTest, DepthOrderPutsTheFarthestFirstAndIgnoresHiddenFaces)
{
    // Screen w per vertex; face keys are the sums of their corners' w.
    SetMesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
            {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}});
    const float w[] = {200.0f, 300.0f, 200.0f, std::numeric_limits<float>::quiet_NaN(), 100.0f, 1e30f};
    const int visible[] = {1, 1, 1, 0, 1, 0};
    for (size_t i = 0; i < 6; ++i) {
        screenVertices[i].w = w[i];
        faces[i].visible = visible[i];
    }
    std::vector<int32_t> order;
    SortVisibleFacesByDepth(order);
    const std::vector<int32_t> expected = {1, 0, 2, 4}; // 900, 600, 600 (face order), 300
    EXPECT_EQ(order, expected);

    int32_t pair[2] = {0, 1};
    EXPECT_EQ(CompareFaceDepth(&pair[0], &pair[1]), 1) << "600 sorts after 900";
    EXPECT_EQ(CompareFaceDepth(&pair[1], &pair[0]), -1);
    pair[1] = 2;
    EXPECT_EQ(CompareFaceDepth(&pair[0], &pair[1]), 0);
}

TEST_F(VisibilityTest, DepthOrderMatchesAComparatorSortOnManyKeys)
{
    std::vector<Vec3> positions(500, Vec3{0, 0, 0});
    std::vector<std::array<int32_t, 3>> corners;
    for (int32_t i = 0; i < 2000; ++i) {
        corners.push_back({i % 500, (i * 7) % 500, (i * 13) % 500});
    }
    SetMesh(positions, corners);
    std::srand(7);
    for (Vertex& v : screenVertices) {
        v.w = 50.0f + static_cast<float>(std::rand() % 400) * 0.5f;
    }
    for (Face& face : faces) {
        face.visible = std::rand() % 3 != 0 ? 1 : 0;
    }
    std::vector<int32_t> order;
    SortVisibleFacesByDepth(order);

    std::vector<int32_t> reference;
    for (int32_t f = 0; f < faceCount; ++f) {
        if (faces[static_cast<size_t>(f)].visible != 0) {
            reference.push_back(f);
        }
    }
    std::stable_sort(reference.begin(), reference.end(),
                     [](int32_t a, int32_t b) { return CompareFaceDepth(&a, &b) < 0; });
    EXPECT_EQ(order, reference);
}

} // namespace
