// Face normals, back-face culling in model space, near rejection and the depth order.
#include "geometry/visibility.h"

#include "geometry/matrix.h"
#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace {

class VisibilityTest : public SceneTest {};

// True when list (ascending face indices, as CullBackFaces gives them) holds f.
bool Listed(const std::vector<int32_t>& list, int32_t f)
{
    return std::binary_search(list.begin(), list.end(), f);
}

TEST_F(VisibilityTest, ComputedNormalsHaveUnitLengthAndAreCopiedToCorners)
{
    SetMesh({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {5, 5, 5}}, {{0, 1, 2}, {3, 3, 3}});
    EXPECT_FLOAT_EQ(FaceAt(0).faceNormal.x, 0.0f);
    EXPECT_FLOAT_EQ(FaceAt(0).faceNormal.z, 1.0f);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(FaceAt(0).normal[c].z, FaceAt(0).faceNormal.z);
    }
    EXPECT_TRUE(std::isnan(FaceAt(1).faceNormal.x)) << "coincident corners have no normal";
}

TEST_F(VisibilityTest, FacePlanesFollowMovedVerticesAndAZeroPlaneForACornerOutside)
{
    // Faces 1 and 2 name a corner 0 outside the model (only a scene changed by hand can): their
    // plane is zero, so culling never passes them, whatever their normal.
    SetMesh({{0, 0, 0}, {0, 10, 0}, {10, 0, 0}}, {{0, 1, 2}, {0, 1, 2}, {0, 1, 2}});
    faceCorners[1].vertex[0] = 3;
    faceCorners[2].vertex[0] = -1;
    modelVertices[0].y = 2.0f; // moved in place: DeriveFaceData brings the planes' corners along
    DeriveFaceData();
    ASSERT_EQ(facePlanes.size(), 3u);
    EXPECT_EQ(facePlanes[0].normal.z, -1.0f);
    EXPECT_EQ(facePlanes[0].corner.y, 2.0f);
    EXPECT_EQ(faceCorners[1].vertex[0], 3);
    for (int f = 1; f < 3; ++f) {
        const FacePlane& plane = facePlanes[static_cast<size_t>(f)];
        EXPECT_EQ(plane.normal.x, 0.0f);
        EXPECT_EQ(plane.normal.z, 0.0f);
        EXPECT_EQ(plane.corner.z, 0.0f);
    }
    const float eye[4] = {0.0f, 0.0f, -320.0f, 1.0f};
    std::vector<int32_t> visible;
    CullFaceRange(0, 3, eye, [&visible](int32_t f, const FaceCorners& corners) {
        EXPECT_EQ(corners.vertex[2], faceCorners[static_cast<size_t>(f)].vertex[2]);
        visible.push_back(f);
    });
    EXPECT_EQ(visible, std::vector<int32_t>{0});
}

TEST_F(VisibilityTest, CubeShowsOnlyTheSideFacingTheEye)
{
    SetCubeMesh(100.0f);
    std::vector<int32_t> front;
    CullBackFaces(front);
    EXPECT_EQ(front, (std::vector<int32_t>{0, 1}));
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
    std::vector<int32_t> front = {7}; // whatever the list held is replaced
    CullBackFaces(front);
    EXPECT_FALSE(Listed(front, 0));
    EXPECT_TRUE(Listed(front, 2));
    EXPECT_TRUE(Listed(front, 3));
    EXPECT_FALSE(Listed(front, 7));
    rotY = 0.0f;
    camRotY = 180.0f; // turns the view only; the eye stays where it is
    CullBackFaces(front);
    EXPECT_TRUE(Listed(front, 0));
    EXPECT_FALSE(Listed(front, 2));
}

TEST_F(VisibilityTest, FaceInPlaneThroughEyeAndFaceWithoutNormalAreHidden)
{
    // Plane x = 0 contains the eye at (0, 0, -320); the second face is degenerate.
    SetMesh({{0, 0, 0}, {0, 10, 0}, {0, 0, 10}, {1, 1, 1}}, {{0, 1, 2}, {3, 3, 3}});
    std::vector<int32_t> front;
    CullBackFaces(front);
    EXPECT_TRUE(front.empty());
    EXPECT_EQ(modelVertices[0].active, 0);
}

TEST_F(VisibilityTest, NearRejectionDropsFacesWithACornerInFrontOfTheNearPlane)
{
    struct Case {
        float depth;
        bool near;
        const char* note;
    };
    const Case cases[] = {
        {49.9f, true, "just in front of the plane"},
        {50.0f, false, "exactly on the plane stays"},
        {std::numeric_limits<float>::quiet_NaN(), true, "a depth that is not a number"},
        {std::numeric_limits<float>::infinity(), false, "far away"},
    };
    const Vertex screen = {1.0f, 2.0f, 3.0f, 100.0f, 0.0f, 0};
    Vertex eye = {0.0f, 0.0f, 100.0f, 1.0f, 0.0f, 0};
    const ProjectedVertex far = ProjectVertex(eye, screen, NEAR_PLANE_Z);
    // Divided once by w, w itself kept.
    EXPECT_EQ(far.corner.x, 1.0f / 100.0f);
    EXPECT_EQ(far.corner.y, 2.0f / 100.0f);
    EXPECT_EQ(far.corner.w, 100.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        eye.z = c.depth;
        const ProjectedVertex corner = ProjectVertex(eye, screen, NEAR_PLANE_Z);
        EXPECT_EQ(corner.nearerThanNear != 0, c.near);
        // Any one corner rejects the face, whichever it is.
        EXPECT_EQ(AnyCornerNear(corner, far, far), c.near);
        EXPECT_EQ(AnyCornerNear(far, corner, far), c.near);
        EXPECT_EQ(AnyCornerNear(far, far, corner), c.near);
    }
}

// The frame's order: FarthestFirstKey of each face's depth, sorted stably by SortByKeys.
std::vector<int32_t> DepthOrder(const std::vector<float>& depths)
{
    std::vector<uint32_t> keys;
    std::vector<int32_t> order;
    for (size_t i = 0; i < depths.size(); ++i) {
        keys.push_back(FarthestFirstKey(depths[i]));
        order.push_back(static_cast<int32_t>(i));
    }
    SortByKeys(keys, order);
    return order;
}

TEST_F(VisibilityTest, DepthOrderPutsTheFarthestFirstAndKeepsTiesInFaceOrder)
{
    const ScreenTriangle a = {{{0, 0, 200.0f}, {0, 0, 300.0f}, {0, 0, 100.0f}}};
    EXPECT_EQ(FaceDepth(a), 600.0f);
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<int32_t> expected = {4, 1, 0, 2, 3, 5}; // inf, 900, 600, 600 (face order), 300, -5
    EXPECT_EQ(DepthOrder({600.0f, 900.0f, 600.0f, 300.0f, inf, -5.0f}), expected);
}

TEST_F(VisibilityTest, DepthOrderMatchesAStableComparatorSortOnManyKeys)
{
    // Enough keys, and spread widely enough, that all three radix passes run.
    std::srand(7);
    std::vector<float> depths;
    for (int i = 0; i < 5000; ++i) {
        depths.push_back(i % 3 == 0 ? 150.0f + static_cast<float>(std::rand() % 400) * 0.5f
                                    : static_cast<float>(std::rand()) * 1e-3f);
    }
    std::vector<int32_t> reference(depths.size());
    for (size_t i = 0; i < reference.size(); ++i) {
        reference[i] = static_cast<int32_t>(i);
    }
    std::stable_sort(reference.begin(), reference.end(),
                     [&depths](int32_t a, int32_t b) { return depths[static_cast<size_t>(a)] > depths[static_cast<size_t>(b)]; });
    EXPECT_EQ(DepthOrder(depths), reference);
}

} // namespace
