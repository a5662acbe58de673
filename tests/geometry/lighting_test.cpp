// Corner lighting from light 0 and the software fog factors and colour.
#include "geometry/lighting.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

namespace {

class LightingTest : public SceneTest {
protected:
    // One visible triangle whose corner 0 sits at `position` with corner normal `normal`.
    void LightOneCorner(Vec3 position, Vec3 normal)
    {
        SetMesh({position, {position.x + 1, position.y, position.z}, {position.x, position.y + 1, position.z}},
                {{0, 1, 2}});
        faces[0].normal[0] = normal;
        faces[0].visible = 1;
        LightFaces();
    }
};

TEST_F(LightingTest, CornerColoursFromLightZeroPlusAmbient)
{
    struct Case {
        Vec3 position;
        Vec3 normal;
        float rotationY;
        Color3 expected;
        const char* note;
    };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, -1}, 0.0f, {132.47f, 173.30f, 173.30f}, "d = 200 / sqrt(60000)"},
        {{0, 0, 0}, {0, 0, 1}, 0.0f, {10, 10, 10}, "facing away gets the ambient only"},
        {{100, 100, -197}, {0, 0, -3}, 0.0f, {255, 255, 255}, "a file normal of length 3 clamps"},
        {{100, 100, -200}, {0, 0, -1}, 0.0f, {10, 10, 10}, "light exactly on the corner"},
        {{0, 0, 0}, {0, 0, -1}, 180.0f, {10, 10, 10}, "turned half round, the lit side faces away"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        rotY = c.rotationY;
        LightOneCorner(c.position, c.normal);
        EXPECT_NEAR(faces[0].color[0].r, c.expected.r, 0.005f);
        EXPECT_NEAR(faces[0].color[0].g, c.expected.g, 0.005f);
        EXPECT_NEAR(faces[0].color[0].b, c.expected.b, 0.005f);
    }
}

TEST_F(LightingTest, EyePositionDoesNotChangeColoursAndHiddenFacesKeepTheirs)
{
    LightOneCorner({0, 0, 0}, {0, 0, -1});
    const float lit = faces[0].color[0].r;
    viewX = 200.0f;
    viewZ = -50.0f;
    LightFaces();
    EXPECT_EQ(faces[0].color[0].r, lit);

    faces[0].visible = 0;
    faces[0].color[0].r = 42.0f;
    LightFaces();
    EXPECT_EQ(faces[0].color[0].r, 42.0f);
}

TEST_F(LightingTest, FogFactorsRiseFrom100To800AndVanishWhenFogIsOff)
{
    SetMesh({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {});
    const float depths[] = {50.0f, 450.0f, 1000.0f, 100.0f};
    const float expected[] = {0.0f, 0.5f, 1.0f, 0.0f};
    for (size_t i = 0; i < 4; ++i) {
        eyeVertices[i].z = depths[i];
    }
    ComputeFog(eyeVertices.data(), FOG_START_Z, FOG_END_Z);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(eyeVertices[i].fog, expected[i]) << "depth " << depths[i];
    }
    fogEnabled = 0;
    ComputeFog(eyeVertices.data(), FOG_START_Z, FOG_END_Z);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(eyeVertices[i].fog, 0.0f);
    }
}

TEST_F(LightingTest, FogColourKeepsTheTopBitsOfEachChannel)
{
    SetFogColor(0, 0, 255);
    EXPECT_EQ(fogColorR, 0);
    EXPECT_EQ(fogColorG, 0);
    EXPECT_EQ(fogColorB, 31);
    SetFogColor(255, 255, 255);
    EXPECT_EQ(fogColorR, 31);
    EXPECT_EQ(fogColorG, 63);
    EXPECT_EQ(fogColorB, 31);
}

} // namespace
