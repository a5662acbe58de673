// Near-plane clipping of one face: how many pieces, where the cut corners land and what they carry.
#include "geometry/near_clip.h"

#include "geometry/lighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr float NEAR_Z = 50.0f;

// A corner whose screen position is its eye position (any linear map clips alike), with a colour
// and texture coordinates that tell the corners apart.
NearClipCorner Corner(float x, float y, float z, float shade)
{
    NearClipCorner c;
    c.eye = {x, y, z, 1.0f, 0.0f, 0};
    c.screen = {x, y, z, z, 0.0f, 0};
    c.color = {shade, 255.0f - shade, shade * 0.5f};
    c.texCoord = {shade / 255.0f, 1.0f - shade / 255.0f};
    c.fog = FogFactor(z, FOG_START_Z, FOG_END_Z);
    return c;
}

// The corner of a piece, as the clip gives it, against where edge from -> to reaches the plane.
void ExpectCutBetween(const NearClipPiece& piece, int i, const NearClipCorner& from, const NearClipCorner& to)
{
    const float t = (NEAR_Z - from.eye.z) / (to.eye.z - from.eye.z);
    EXPECT_NEAR(piece.triangle.corner[i].w, NEAR_Z, 1e-3f);
    EXPECT_NEAR(piece.triangle.corner[i].x, (from.eye.x + t * (to.eye.x - from.eye.x)) / NEAR_Z, 1e-4f);
    EXPECT_NEAR(piece.triangle.corner[i].y, (from.eye.y + t * (to.eye.y - from.eye.y)) / NEAR_Z, 1e-4f);
    EXPECT_NEAR(piece.color[i].r, from.color.r + t * (to.color.r - from.color.r), 1e-3f);
    EXPECT_NEAR(piece.color[i].g, from.color.g + t * (to.color.g - from.color.g), 1e-3f);
    EXPECT_NEAR(piece.texCoord[i].u, from.texCoord.u + t * (to.texCoord.u - from.texCoord.u), 1e-6f);
    EXPECT_NEAR(piece.texCoord[i].v, from.texCoord.v + t * (to.texCoord.v - from.texCoord.v), 1e-6f);
    EXPECT_EQ(piece.fog[i], FogFactor(NEAR_Z, FOG_START_Z, FOG_END_Z)); // its own depth's, not a blend
}

void ExpectCorner(const NearClipPiece& piece, int i, const NearClipCorner& c)
{
    EXPECT_FLOAT_EQ(piece.triangle.corner[i].x, c.screen.x / c.screen.w);
    EXPECT_FLOAT_EQ(piece.triangle.corner[i].y, c.screen.y / c.screen.w);
    EXPECT_EQ(piece.triangle.corner[i].w, c.screen.w);
    EXPECT_EQ(piece.color[i].r, c.color.r);
    EXPECT_EQ(piece.texCoord[i].u, c.texCoord.u);
    EXPECT_EQ(piece.fog[i], c.fog);
}

class NearClipTest : public ::testing::Test {
protected:
    void SetUp() override { fogEnabled = 1; }
    void TearDown() override { fogEnabled = 1; }
};

TEST_F(NearClipTest, OneCornerInFrontGivesAQuadrilateralInTwoTriangles)
{
    const NearClipCorner c[3] = {Corner(-40, 0, 600, 10), Corner(40, 0, 300, 120), Corner(0, 30, 20, 250)};
    NearClipPiece pieces[2];
    ASSERT_EQ(ClipFaceAtNear(c, NEAR_Z, pieces), 2);
    // c0, c1, the cut of 1 -> 2, the cut of 0 -> 2, fanned from c0.
    ExpectCorner(pieces[0], 0, c[0]);
    ExpectCorner(pieces[0], 1, c[1]);
    ExpectCutBetween(pieces[0], 2, c[1], c[2]);
    ExpectCorner(pieces[1], 0, c[0]);
    ExpectCutBetween(pieces[1], 1, c[1], c[2]);
    ExpectCutBetween(pieces[1], 2, c[0], c[2]);
}

TEST_F(NearClipTest, TwoCornersInFrontGiveOneTriangleInTurningOrder)
{
    const NearClipCorner c[3] = {Corner(-40, 0, 10, 10), Corner(40, 0, 900, 120), Corner(0, 30, -400, 250)};
    NearClipPiece pieces[2];
    ASSERT_EQ(ClipFaceAtNear(c, NEAR_Z, pieces), 1);
    ExpectCutBetween(pieces[0], 0, c[1], c[0]);
    ExpectCorner(pieces[0], 1, c[1]);
    ExpectCutBetween(pieces[0], 2, c[1], c[2]);
    EXPECT_GT(c[1].fog, 0.0f); // the far corner keeps its fog; the cut corners have none
}

TEST_F(NearClipTest, WholeFacesAndFacesWithNothingBeyondThePlane)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float z[3];
        int32_t pieces;
        const char* note;
    } cases[] = {
        {{50, 300, 900}, 1, "every corner at or beyond the plane: the face itself"},
        {{49.99f, 10, -300}, 0, "every corner in front"},
        {{-50, -60, -70}, 0, "behind the eye"},
        {{nan, 300, 900}, 0, "a depth that is not a number"},
        {{300, 50, 49.999f}, 2, "a corner just in front"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.note);
        const NearClipCorner c[3] = {Corner(0, 0, k.z[0], 0), Corner(10, 0, k.z[1], 100), Corner(0, 10, k.z[2], 200)};
        NearClipPiece pieces[2];
        ASSERT_EQ(ClipFaceAtNear(c, NEAR_Z, pieces), k.pieces);
        if (k.pieces == 1 && k.z[0] >= NEAR_Z && k.z[1] >= NEAR_Z && k.z[2] >= NEAR_Z) {
            for (int i = 0; i < 3; ++i) {
                ExpectCorner(pieces[0], i, c[i]);
            }
        }
    }
}

// Two faces sharing an edge that crosses the plane, walked in opposite directions: both cut it at
// the same bits, so no crack opens between them.
TEST_F(NearClipTest, NeighboursCutTheirSharedEdgeAtTheSamePoint)
{
    const NearClipCorner p = Corner(-33.3f, 7.1f, 412.7f, 40), q = Corner(21.9f, -13.7f, 3.3f, 220);
    const NearClipCorner left[3] = {p, q, Corner(-80, 60, 150, 90)};
    const NearClipCorner right[3] = {q, p, Corner(70, 50, 240, 160)};
    NearClipPiece a[2], b[2];
    ASSERT_EQ(ClipFaceAtNear(left, NEAR_Z, a), 2);
    ASSERT_EQ(ClipFaceAtNear(right, NEAR_Z, b), 2);
    // left: p, cut(q, p), cut(c, ...) ... find the cut of edge p-q in each polygon.
    auto findCut = [](const NearClipPiece (&pieces)[2]) {
        for (const NearClipPiece& piece : pieces) {
            for (const ScreenCorner& corner : piece.triangle.corner) {
                if (std::fabs(corner.w - NEAR_Z) < 1e-3f && corner.x < 0.5f && corner.y < 0.2f && corner.y > -0.4f) {
                    return corner;
                }
            }
        }
        return ScreenCorner{0, 0, 0};
    };
    const ScreenCorner cutA = findCut(a), cutB = findCut(b);
    ASSERT_NE(cutA.w, 0.0f);
    EXPECT_EQ(std::memcmp(&cutA, &cutB, sizeof cutA), 0);
}

} // namespace
