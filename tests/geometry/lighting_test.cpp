// Corner lighting from light 0 and the software fog factors and colour.
#include "geometry/lighting.h"

#include "support/scene_fixture.h"

#include "frame/frame_driver.h"
#include "geometry/visibility.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <utility>
#include <vector>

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
    struct Case {
        float depth;
        float factor;
    };
    const Case cases[] = {
        {50.0f, 0.0f}, {100.0f, 0.0f}, {450.0f, 0.5f}, {800.0f, 1.0f}, {1000.0f, 1.0f},
        {std::nanf(""), 0.0f}, {-std::numeric_limits<float>::infinity(), 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(FogFactor(c.depth, FOG_START_Z, FOG_END_Z), c.factor) << "depth " << c.depth;
    }
    fogEnabled = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(FogFactor(c.depth, FOG_START_Z, FOG_END_Z), 0.0f) << "depth " << c.depth;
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

// The lighting exactly as the formula states it, one corner at a time, for comparison with the
// pass that works out each vertex's direction once (and four at a time).
Color3 LiteralCornerColour(const float light[4], const Vertex& p, const Vec3& n, const Color3& lightColor)
{
    float dx = light[0] - p.x;
    float dy = light[1] - p.y;
    float dz = light[2] - p.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    dx = dx / length;
    dy = dy / length;
    dz = dz / length;
    float d = dx * n.x + dy * n.y + dz * n.z;
    if (!(d > 0.0f)) {
        d = 0.0f;
    }
    auto channel = [d](float c) {
        const float v = d * c + 10.0f;
        return v > 255.0f ? 255.0f : v;
    };
    return {channel(lightColor.r), channel(lightColor.g), channel(lightColor.b)};
}

// A random mesh of `count` vertices (a few at the light's position) and faces with random corner
// normals, some of them not numbers.
void SetRandomMesh(std::mt19937& random, int32_t vertexTotal, int32_t faceTotal, const float light[4])
{
    std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
    std::uniform_real_distribution<float> component(-2.0f, 2.0f);
    std::uniform_int_distribution<int32_t> index(0, vertexTotal - 1);
    std::vector<Vec3> positions(static_cast<size_t>(vertexTotal));
    for (Vec3& p : positions) {
        p = {coordinate(random), coordinate(random), coordinate(random)};
    }
    positions[3] = positions[11] = {light[0], light[1], light[2]};
    std::vector<std::array<int32_t, 3>> corners(static_cast<size_t>(faceTotal));
    for (auto& c : corners) {
        c = {index(random), index(random), index(random)};
    }
    SetMesh(positions, corners);
    for (size_t f = 0; f < faces.size(); ++f) {
        for (Vec3& n : faces[f].normal) {
            n = {component(random), component(random), component(random)};
        }
        if (f % 97 == 0) {
            faces[f].normal[1].y = std::nanf("");
        }
        faces[f].visible = f % 5 != 0 ? 1 : 0;
    }
}

void ExpectSameBits(float actual, float expected)
{
    uint32_t a, e;
    std::memcpy(&a, &actual, sizeof a);
    std::memcpy(&e, &expected, sizeof e);
    EXPECT_EQ(a, e) << actual << " against " << expected;
}

TEST_F(LightingTest, EveryCornerMatchesTheLiteralFormulaBitForBit)
{
    std::mt19937 random(12);
    // The light at rest sits in world space; with no model turn or offset that is model space.
    const float light[4] = {lights[0].position.x, lights[0].position.y, lights[0].position.z, 1.0f};
    // The default colour, one that clamps often, and channels whose products are not numbers.
    const Color3 lightColours[] = {lights[0].color, {255.0f, 0.5f, 1000.0f}, {std::nanf(""), INFINITY, -50.0f}};
    std::vector<std::pair<Color3, int32_t>> cases;
    for (const Color3& lightColour : lightColours) {
        for (const int32_t vertexTotal : {13, 16, 1001}) { // whole groups of four and a remainder
            cases.push_back({lightColour, vertexTotal});
        }
    }
    for (const auto& [lightColour, vertexTotal] : cases) {
        SCOPED_TRACE(::testing::Message() << vertexTotal << " vertices, light colour " << lightColour.r << " "
                                          << lightColour.g << " " << lightColour.b);
        lights[0].color = lightColour;
        SetRandomMesh(random, vertexTotal, 2000, light);
        for (Face& face : faces) {
            face.color[0] = {-1.0f, -1.0f, -1.0f};
        }
        LightFaces();
        for (const Face& face : faces) {
            for (int c = 0; c < 3; ++c) {
                if (face.visible == 0) {
                    EXPECT_EQ(face.color[0].r, -1.0f) << "hidden faces keep their colours";
                    continue;
                }
                const Color3 expected = LiteralCornerColour(
                    light, modelVertices[static_cast<size_t>(face.vertex[c])], face.normal[c], lights[0].color);
                ExpectSameBits(face.color[c].r, expected.r);
                ExpectSameBits(face.color[c].g, expected.g);
                ExpectSameBits(face.color[c].b, expected.b);
            }
        }
    }
}

// The software frame lights the faces it draws from its own per-corner records; the other back
// ends light every visible face with CullBackFaces and LightFaces. Both give the same colours.
TEST_F(LightingTest, TheSoftwareFrameLightsItsFacesAsTheOtherBackEndsDo)
{
    std::mt19937 random(5);
    const float light[4] = {lights[0].position.x, lights[0].position.y, lights[0].position.z, 1.0f};
    SetRandomMesh(random, 500, 3000, light);
    ComputeFaceNormals();
    // With vertex colours too: both modulate the lit colours the same way.
    std::vector<VertexColor> tints(modelVertices.size());
    for (VertexColor& tint : tints) {
        tint = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), static_cast<uint8_t>(random()), 255};
    }
    const float turns[][3] = {{0, 0, 0}, {30, 45, 60}, {-120, 200, 10}};
    for (const auto& turn : turns) {
        SCOPED_TRACE(turn[1]);
        vertexColors.clear();
        if (turn[1] != 45) {
            vertexColors = tints;
        }
        rotX = turn[0];
        rotY = turn[1];
        rotZ = turn[2];
        offsetX = turn[1] * 0.5f;
        CullBackFaces();
        LightFaces();
        const std::vector<Face> expected = faces;
        for (Face& face : faces) {
            face.color[2] = {-1.0f, -1.0f, -1.0f};
        }
        for (const RenderMethod method : {RENDER_GOURAUD, RENDER_PERSPECTIVE_FOG}) {
            renderMethod = method;
            RenderSceneSoftware();
            size_t lit = 0;
            for (size_t f = 0; f < faces.size(); ++f) {
                SCOPED_TRACE(f);
                const Face& face = faces[f];
                if (face.visible != 0) {
                    ASSERT_NE(expected[f].visible, 0) << "drawn by the frame, yet culled";
                }
                if (face.color[2].r == -1.0f) {
                    continue; // not drawn, so not lit
                }
                ASSERT_NE(expected[f].visible, 0) << "lit by the frame, yet culled";
                EXPECT_EQ(std::memcmp(face.color, expected[f].color, sizeof face.color), 0);
                ++lit;
            }
            EXPECT_GT(lit, 100u);
        }
    }
}

// The other back ends' colours: each corner's lit colour times its vertex colour / 255 when the
// model has colours and they are on; exactly the lit colour otherwise, and for a white vertex.
TEST_F(LightingTest, VertexColoursModulateTheLitColours)
{
    LightOneCorner({0, 0, 0}, {0, 0, -1});
    const Face lit = faces[0];
    ASSERT_GT(lit.color[0].g, AMBIENT_LIGHT);
    const struct {
        VertexColor tint;
        int enabled;
        float scale[3]; // expected factor of r, g, b at corner 0
        const char* note;
    } cases[] = {
        {{255, 255, 255, 0}, 1, {1.0f, 1.0f, 1.0f}, "white keeps the lit colour, alpha unused"},
        {{0, 128, 255, 255}, 1, {0.0f, 128.0f / 255.0f, 1.0f}, "per channel"},
        {{0, 128, 255, 255}, 0, {1.0f, 1.0f, 1.0f}, "switched off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        vertexColors.assign(modelVertices.size(), VertexColor{255, 255, 255, 255});
        vertexColors[0] = c.tint;
        vertexColorsEnabled = c.enabled;
        LightFaces();
        EXPECT_EQ(faces[0].color[0].r, lit.color[0].r * c.scale[0]);
        EXPECT_EQ(faces[0].color[0].g, lit.color[0].g * c.scale[1]);
        EXPECT_EQ(faces[0].color[0].b, lit.color[0].b * c.scale[2]);
        EXPECT_EQ(std::memcmp(&faces[0].color[1], &lit.color[1], 2 * sizeof(Color3)), 0); // white corners
    }
    vertexColorsEnabled = 1;
    vertexColors.clear();
}

} // namespace
