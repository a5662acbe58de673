// The matrix stack: rotations, operation order, the frame's set-ups and the vertex transforms.
#include "geometry/matrix.h"

#include "support/scene_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

struct Point {
    float x, y, z;
};

// Builds an active source with w = 1 and zero fog, runs it through the current matrix and keeps
// only x, y and z; that is enough here because each build below leaves the bottom row at 0, 0, 0,
// 1, so w stays 1.
Point Apply(float x, float y, float z)
{
    // The fields are x, y, z, w, fog and active, in that order; active must be nonzero or
    // TransformVertex leaves result untouched.
    Vertex source = {x, y, z, 1.0f, 0.0f, 1};
    Vertex result = {};
    TransformVertex(result, source);
    return {result.x, result.y, result.z};
}

class MatrixTest : public SceneTest {};

TEST_F(MatrixTest, OperationsActOnPointsInCallOrder)
{
    struct Case {
        void (*build)();
        Point in;
        Point expected;
        const char* note;
    };
    // Earlier calls act on the point first. For "move, then rotate", (0, 1, 0) becomes (0, 1, 5),
    // then RotateX(90) sends y to z and z to -y, giving (0, -5, 1). The reverse order gives (0, 0,
    // 1) moved to (0, 0, 6).
    const Case cases[] = {
        {[] { RotateX(90); }, {0, 1, 0}, {0, 0, 1}, "RotateX turns y towards z"},
        {[] { RotateY(90); }, {1, 0, 0}, {0, 0, -1}, "RotateY turns x away from z"},
        {[] { RotateZ(90); }, {1, 0, 0}, {0, 1, 0}, "RotateZ turns x towards y"},
        {[] { RotateX(90); Translate(0, 0, 5); }, {0, 1, 0}, {0, 0, 6}, "rotate, then move"},
        {[] { Translate(0, 0, 5); RotateX(90); }, {0, 1, 0}, {0, -5, 1}, "move, then rotate"},
        {[] { Scale(2, 3, 4); Translate(1, 1, 1); }, {1, 1, 1}, {3, 4, 5}, "scale, then move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Each case starts from a fresh identity transform so one build does not pile onto the
        // last.
        MatrixMode(MATRIX_TRANSFORM);
        LoadIdentity();
        c.build();
        const Point p = Apply(c.in.x, c.in.y, c.in.z);
        EXPECT_NEAR(p.x, c.expected.x, 1e-5f);
        EXPECT_NEAR(p.y, c.expected.y, 1e-5f);
        EXPECT_NEAR(p.z, c.expected.z, 1e-5f);
    }
}

TEST_F(MatrixTest, RotationUsesSinglePrecisionDegreeFactorAndDoubleSine)
{
    MatrixMode(MATRIX_TRANSFORM);
    LoadIdentity();
    RotateZ(30.0f);
    // Exact equality pins the single-precision degree factor and the double-precision sine and
    // cosine rounded to float. Index 4 is row 0, column 1, so it holds -sin.
    const float radians = 30.0f * 0.017453292f;
    EXPECT_EQ(transformMatrix.m[0], static_cast<float>(std::cos(static_cast<double>(radians))));
    EXPECT_EQ(transformMatrix.m[1], static_cast<float>(std::sin(static_cast<double>(radians))));
    EXPECT_EQ(transformMatrix.m[4], -transformMatrix.m[1]);
}

TEST_F(MatrixTest, MultiplyMayAliasItsOperands)
{
    // Products of 1..16 stay small whole numbers, exact in float, so summation order cannot
    // matter. Because both operands are the same matrix, row or column layout gives the same
    // result too; only aliasing is under test.
    Matrix4 m = {};
    for (int i = 0; i < 16; ++i) {
        m.m[i] = static_cast<float>(i + 1);
    }
    Matrix4 expected;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += m.m[4 * r + k] * m.m[4 * k + c];
            }
            expected.m[4 * r + c] = sum;
        }
    }
    // Output and both inputs are one object, so every input value must be read before any output
    // is written.
    MultiplyMatrix(m, m, m);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(m.m[i], expected.m[i]) << "value " << i;
    }
}

TEST_F(MatrixTest, DefaultViewPutsModelOriginInViewCentreAtDepth320)
{
    SetupModelView();
    AppendScreenTransform(VIEW_WIDTH, VIEW_HEIGHT);
    // Fields are x, y, z, w, fog, active: the origin as a point, active.
    Vertex origin = {0, 0, 0, 1, 0, 1};
    Vertex screen = {};
    TransformVertex(screen, origin);
    EXPECT_FLOAT_EQ(screen.w, 320.0f);
    EXPECT_FLOAT_EQ(screen.x / screen.w, 320.0f);
    EXPECT_FLOAT_EQ(screen.y / screen.w, 240.0f);

    // Eye-space points on the right and top edges of the view, 320 deep.
    MatrixMode(MATRIX_TRANSFORM);
    LoadIdentity();
    AppendScreenTransform(VIEW_WIDTH, VIEW_HEIGHT);
    // The y scale is negative, so y = 240 at depth 320 lands on row 0, the top.
    Vertex right = {320, 0, 320, 1, 0, 1}, top = {0, 240, 320, 1, 0, 1};
    Vertex rightOut = {}, topOut = {};
    TransformVertex(rightOut, right);
    TransformVertex(topOut, top);
    EXPECT_FLOAT_EQ(rightOut.x / rightOut.w, 640.0f);
    EXPECT_NEAR(topOut.y / topOut.w, 0.0f, 1e-4f);
}

// Every frame size keeps the vertical field of view: a point 240 up at depth 320 lands on the top
// row, the axis on the frame's centre, and a point 320 across at depth 320 at centre + focal.
// 640 x 480 builds exactly the matrix of Perspective(640, 480, 320), Scale(320, -240),
// Translate(320, 240).
TEST_F(MatrixTest, ScreenTransformFollowsTheFrameSize)
{
    MatrixMode(MATRIX_TRANSFORM);
    LoadIdentity();
    Perspective(640.0f, 480.0f, 320.0f, 50.0f, 1000.0f);
    Scale(320.0f, -240.0f, 1.0f);
    Translate(320.0f, 240.0f, 0.0f);
    const Matrix4 startUp = transformMatrix;
    LoadIdentity();
    AppendScreenTransform(640, 480);
    // memcmp demands identical bits, not merely equal values, so a zero of the other sign would
    // also fail.
    EXPECT_EQ(std::memcmp(&startUp, &transformMatrix, sizeof startUp), 0);

    const struct {
        int32_t width, height;
    } sizes[] = {{640, 480}, {1920, 1080}, {333, 201}, {16, 16}, {7680, 4320}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        LoadIdentity();
        AppendScreenTransform(size.width, size.height);
        const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
        // Worked case for 1920 x 1080: focal = 720. The right point (320 across at depth 320)
        // lands at 960 + 720 = 1680. The top point reaches 240 / 320 × 720 = 540 = h / 2 above
        // centre, which is row 0.
        const float focal = h * 320.0f / 480.0f;
        Vertex axis = {}, top = {}, right = {};
        TransformVertex(axis, Vertex{0, 0, 500, 1, 0, 1});
        TransformVertex(top, Vertex{0, 240, 320, 1, 0, 1});
        TransformVertex(right, Vertex{320, 0, 320, 1, 0, 1});
        // Tolerances scale with the frame, one part in a thousand of its size.
        EXPECT_NEAR(axis.x / axis.w, w / 2, 1e-3f * w);
        EXPECT_NEAR(axis.y / axis.w, h / 2, 1e-3f * h);
        EXPECT_NEAR(top.y / top.w, 0.0f, 1e-3f * h);
        EXPECT_NEAR(right.x / right.w, w / 2 + focal, 1e-3f * w);
        EXPECT_FLOAT_EQ(ScreenFocal(size.height), focal);
    }
}

TEST_F(MatrixTest, TransformVertexSkipsInactiveAndIgnoresSourceW)
{
    MatrixMode(MATRIX_TRANSFORM);
    LoadIdentity();
    Translate(1, 2, 3);
    // Fog 0.25 and active 0 in the destination are sentinels: an inactive source must leave every
    // field alone.
    Vertex destination = {9, 9, 9, 9, 0.25f, 0};
    const Vertex inactive = {1, 1, 1, 1, 0, 0};
    TransformVertex(destination, inactive);
    EXPECT_EQ(destination.x, 9.0f);
    EXPECT_EQ(destination.w, 9.0f);

    // Source w is 0, yet the translation is still added in full: (1, 1, 1) + (1, 2, 3) = (2, 3,
    // 4), and w comes out 1 from the matrix's bottom row.
    const Vertex zeroW = {1, 1, 1, 0, 0, 1};
    TransformVertex(destination, zeroW);
    EXPECT_EQ(destination.x, 2.0f);
    EXPECT_EQ(destination.y, 3.0f);
    EXPECT_EQ(destination.z, 4.0f);
    EXPECT_EQ(destination.w, 1.0f);
    EXPECT_EQ(destination.fog, 0.25f) << "only x, y, z, w are written";
}

TEST_F(MatrixTest, TransformByInverseUsesInverseMatrixWhateverIsCurrent)
{
    // RotateY(-90) turns x towards +z, so (1, 0, 0) should come back as (0, 0, 1) with w kept at
    // 1.
    MatrixMode(MATRIX_INVERSE_MODEL);
    LoadIdentity();
    RotateY(-90.0f);
    MatrixMode(MATRIX_TRANSFORM);
    LoadIdentity();
    const float in[4] = {1, 0, 0, 1};
    float out[4];
    TransformByInverse(out, in);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[2], 1.0f, 1e-6f);
    EXPECT_EQ(out[3], 1.0f);
}

TEST_F(MatrixTest, TransformVertexMatchesTheFormulaBitForBit)
{
    // Random matrices and points, a few inactive sources and values at the edges of float: every
    // written x, y, z, w equals the literal formula's, and nothing else changes.
    std::mt19937 random(5);
    std::uniform_real_distribution<float> value(-1000.0f, 1000.0f);
    const float inf = std::numeric_limits<float>::infinity();
    // Signed zeros, both infinities, NaN, a subnormal and a value near float's maximum; random() %
    // 7 picks one.
    const float specials[] = {0.0f, -0.0f, inf, -inf, std::nanf(""), 1e-40f, 3e38f};
    for (int round = 0; round < 20; ++round) {
        for (float& m : transformMatrix.m) {
            // Every fifth round, 4, 9, 14 and 19, fills the whole matrix with edge values instead
            // of ordinary ones.
            m = round % 5 == 4 ? specials[random() % 7] : value(random);
        }
        std::vector<Vertex> source(997), result(997), expected(997);
        for (size_t i = 0; i < source.size(); ++i) {
            // Vertices 3, 10, 17 and so on are inactive; their expected output is the untouched
            // sentinel.
            source[i] = {value(random), value(random), value(random), 1.0f, 0.0f, (i % 7 == 3) ? 0 : 1};
            if (i % 11 == 5) {
                source[i].y = specials[i % 7];
            }
            // Sentinel values in every field show whether a skipped vertex or an unwritten field
            // was changed.
            result[i] = expected[i] = {-1.0f, -2.0f, -3.0f, -4.0f, 0.5f, 7};
            const float* m = transformMatrix.m;
            const Vertex& v = source[i];
            if (v.active != 0) {
                // The literal left-to-right expression. Comparing bits means any other summation
                // order or a fused multiply-add would show up as a mismatch.
                expected[i].x = m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12];
                expected[i].y = m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13];
                expected[i].z = m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14];
                expected[i].w = m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15];
            }
        }
        for (size_t i = 0; i < source.size(); ++i) {
            TransformVertex(result[i], source[i]);
        }
        for (size_t i = 0; i < source.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "round " << round << " vertex " << i);
            const float got[4] = {result[i].x, result[i].y, result[i].z, result[i].w};
            const float want[4] = {expected[i].x, expected[i].y, expected[i].z, expected[i].w};
            for (int c = 0; c < 4; ++c) {
                // Which of two NaN operands an addition passes on is the compiler's choice.
                if (!(std::isnan(got[c]) && std::isnan(want[c]))) {
                    ASSERT_EQ(std::memcmp(&got[c], &want[c], sizeof(float)), 0) << "component " << c;
                }
            }
            // Fog and active keep the sentinel values 0.5 and 7, even though the source's active
            // is 1.
            ASSERT_EQ(result[i].fog, expected[i].fog);
            ASSERT_EQ(result[i].active, expected[i].active);
        }
    }
}

} // namespace
