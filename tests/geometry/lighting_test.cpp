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
    // One triangle whose corner 0 sits at `position` with corner normal `normal`, lit into colors.
    void LightOneCorner(Vec3 position, Vec3 normal)
    {
        SetMesh({position, {position.x + 1, position.y, position.z}, {position.x, position.y + 1, position.z}},
                {{0, 1, 2}});
        meshNormals.assign(3, FaceAt(0).faceNormal);
        meshNormals[0] = normal;
        normalStore = NORMALS_PER_CORNER;
        LightFaces(ONE_FACE, colors);
    }

    const std::vector<int32_t> ONE_FACE = {0};
    std::vector<Color3> colors;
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
        ASSERT_EQ(colors.size(), 3u);
        EXPECT_NEAR(colors[0].r, c.expected.r, 0.005f);
        EXPECT_NEAR(colors[0].g, c.expected.g, 0.005f);
        EXPECT_NEAR(colors[0].b, c.expected.b, 0.005f);
    }
}

TEST_F(LightingTest, EyePositionDoesNotChangeColoursAndOnlyListedFacesAreLit)
{
    LightOneCorner({0, 0, 0}, {0, 0, -1});
    const float lit = colors[0].r;
    viewX = 200.0f;
    viewZ = -50.0f;
    LightFaces(ONE_FACE, colors);
    EXPECT_EQ(colors[0].r, lit);

    LightFaces({}, colors);
    EXPECT_TRUE(colors.empty());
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
    normalStore = NORMALS_PER_CORNER;
    meshNormals.resize(3 * corners.size());
    for (size_t f = 0; f < corners.size(); ++f) {
        for (int c = 0; c < 3; ++c) {
            meshNormals[3 * f + static_cast<size_t>(c)] = {component(random), component(random), component(random)};
        }
        if (f % 97 == 0) {
            meshNormals[3 * f + 1].y = std::nanf("");
        }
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
        std::vector<int32_t> listed; // every face but each fifth, in any order
        for (int32_t f = faceCount - 1; f >= 0; --f) {
            if (f % 5 != 0) {
                listed.push_back(f);
            }
        }
        std::vector<Color3> colors;
        LightFaces(listed, colors);
        ASSERT_EQ(colors.size(), 3 * listed.size());
        for (size_t k = 0; k < listed.size(); ++k) {
            const Face face = FaceAt(listed[k]);
            for (int c = 0; c < 3; ++c) {
                const Color3 expected = LiteralCornerColour(
                    light, modelVertices[static_cast<size_t>(face.vertex[c])], face.normal[c], lights[0].color);
                const Color3& actual = colors[3 * k + static_cast<size_t>(c)];
                ExpectSameBits(actual.r, expected.r);
                ExpectSameBits(actual.g, expected.g);
                ExpectSameBits(actual.b, expected.b);
            }
        }
    }
}

// The other back ends' colours: each corner's lit colour times its vertex colour / 255 when the
// model has colours and they are on; exactly the lit colour otherwise, and for a white vertex.
TEST_F(LightingTest, VertexColoursModulateTheLitColours)
{
    LightOneCorner({0, 0, 0}, {0, 0, -1});
    const std::vector<Color3> lit = colors;
    ASSERT_GT(lit[0].g, AMBIENT_LIGHT);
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
        LightFaces(ONE_FACE, colors);
        EXPECT_EQ(colors[0].r, lit[0].r * c.scale[0]);
        EXPECT_EQ(colors[0].g, lit[0].g * c.scale[1]);
        EXPECT_EQ(colors[0].b, lit[0].b * c.scale[2]);
        EXPECT_EQ(std::memcmp(&colors[1], &lit[1], 2 * sizeof(Color3)), 0); // white corners
    }
    vertexColorsEnabled = 1;
    vertexColors.clear();
}

} // namespace
