// The OFF reader: the keyword's variants (optional, C, N, ST, n), comments, blank lines and any
// line end; per-vertex and per-face colours as floats or bytes, a face colour giving each
// differently coloured corner a vertex of its own; files it cannot read refused with a reason.
#include "formats/off_reader.h"
#include "support/scene_fixture.h"

#include "formats/reader_support.h"
#include "scene/scene.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class OffReaderTest : public ::testing::Test {
protected:
    void SetUp() override { FreeScene(); }
    void TearDown() override { FreeScene(); }
    static int Load(const std::string& data) { return ReadIntoScene(MODEL_FORMAT_OFF, data); }
};

bool SameColor(const VertexColor& a, const VertexColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The colour a face's corner is drawn with.
VertexColor CornerColor(size_t face, int corner)
{
    return vertexColors[static_cast<size_t>(FaceAt(face).vertex[corner])];
}

TEST_F(OffReaderTest, KeywordVariantsCommentsAndLineEnds)
{
    const struct {
        const char* name;
        std::string text;
        bool colored;
    } cases[] = {
        {"plain", "OFF\n4 1 0\n0 0 0\n2 0 0\n2 3 0\n0 3 0\n4 0 1 2 3\n", false},
        {"no keyword, no edge count", "4 1\n0 0 0\n2 0 0\n2 3 0\n0 3 0\n4 0 1 2 3\n", false},
        {"counts on the keyword line", "OFF 4 1 0\n0 0 0\n2 0 0\n2 3 0\n0 3 0\n4 0 1 2 3\n", false},
        {"comments, blanks, CR LF", "# made by hand\r\n\r\nOFF # keyword\r\n\r\n4 1 0\r\n# vertices\r\n0 0 0\r\n"
                                    "2 0 0 # second\r\n\t2 3 0\r\n0 3 0\r\n\r\n4 0 1 2 3\r\n",
         false},
        {"CR alone", "OFF\r4 1 0\r0 0 0\r2 0 0\r2 3 0\r0 3 0\r4 0 1 2 3", false},
        {"nOFF of 3", "nOFF\n3\n4 1 0\n0 0 0\n2 0 0\n2 3 0\n0 3 0\n4 0 1 2 3\n", false},
        {"COFF floats RGBA", "COFF\n4 1 0\n0 0 0 1 0 0 1\n2 0 0 0 1 0 1\n2 3 0 0 0 1 0.5\n0 3 0 1 1 1 1\n4 0 1 2 3\n", true},
        {"COFF bytes RGB", "COFF\n4 1 0\n0 0 0 255 0 0\n2 0 0 0 255 0\n2 3 0 0 0 255\n0 3 0 255 255 255\n4 0 1 2 3\n", true},
        {"CNOFF", "CNOFF\n4 1 0\n0 0 0 0 0 1 1 0 0 1\n2 0 0 0 0 1 0 1 0 1\n2 3 0 0 0 1 0 0 1 1\n0 3 0 0 0 1 1 1 1 1\n4 0 1 2 3\n", true},
        {"STOFF", "STOFF\n4 1 0\n0 0 0 0 0\n2 0 0 1 0\n2 3 0 1 1\n0 3 0 0.5 1\n4 0 1 2 3\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(c.text), 1) << ModelLoadFailure();
        ASSERT_EQ(vertexCount, 4);
        ASSERT_EQ(faceCount, 2);
        EXPECT_EQ(modelVertices[2].x, 2.0f);
        EXPECT_EQ(modelVertices[2].y, 3.0f);
        // The fan's second triangle is file corners 0, 2, 3; its face corner 1 is file corner 3.
        EXPECT_EQ(FaceAt(1).vertex[1], 3);
        ASSERT_EQ(vertexColors.size(), c.colored ? 4u : 0u);
        if (c.colored) {
            EXPECT_TRUE(SameColor(vertexColors[0], VertexColor{255, 0, 0, 255}));
            EXPECT_TRUE(SameColor(vertexColors[2], VertexColor{0, 0, 255, std::string(c.name) == "COFF floats RGBA" ? uint8_t{128} : uint8_t{255}}));
        }
    }
    ASSERT_EQ(Load("STOFF\n4 1 0\n0 0 0 0 0\n2 0 0 1 0\n2 3 0 1 1\n0 3 0 0.5 1\n4 0 1 2 3\n"), 1);
    EXPECT_EQ(FaceAt(1).texCoord[1].u, 0.5f);
    EXPECT_EQ(FaceAt(1).texCoord[1].v, 1.0f);
    ASSERT_EQ(Load("NOFF\n3 1 0\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n3 0 1 2\n"), 1);
    EXPECT_EQ(ModelNormalsFromFile(), 1);
    EXPECT_EQ(FaceAt(0).normal[0].z, -1.0f); // the file's +Z, turned like the positions
}

// Two quads sharing an edge, in two colours: the shared corners get a vertex for each colour; a
// colour-map index alone colours nothing.
TEST_F(OffReaderTest, FaceColoursSplitSharedCorners)
{
    const std::string quads = "OFF\n6 3 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n2 0 0\n2 1 0\n"
                              "4 0 1 2 3 1 0 0\n4 1 4 5 2 0 0 255 255\n3 0 1 2 7\n";
    ASSERT_EQ(Load(quads), 1) << ModelLoadFailure();
    ASSERT_EQ(faceCount, 5);
    // Vertices 0, 1 and 2 are in red faces and in the uncoloured one, 1 and 2 also in the blue one.
    EXPECT_EQ(vertexCount, 6 + 2 + 3);
    ASSERT_EQ(vertexColors.size(), static_cast<size_t>(vertexCount));
    const VertexColor red{255, 0, 0, 255};
    const VertexColor blue{0, 0, 255, 255};
    for (int corner = 0; corner < 3; ++corner) {
        EXPECT_TRUE(SameColor(CornerColor(0, corner), red));
        EXPECT_TRUE(SameColor(CornerColor(1, corner), red));
        EXPECT_TRUE(SameColor(CornerColor(2, corner), blue));
        EXPECT_TRUE(SameColor(CornerColor(3, corner), blue));
        EXPECT_TRUE(SameColor(CornerColor(4, corner), WHITE_VERTEX));
    }
    // Every copy keeps its position: face 2 (file corners 1, 4, 5) still starts at (1, 0, 0).
    EXPECT_EQ(modelVertices[static_cast<size_t>(FaceAt(2).vertex[0])].x, 1.0f);
    ASSERT_EQ(Load("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 12\n"), 1);
    EXPECT_TRUE(vertexColors.empty());
    EXPECT_EQ(vertexCount, 3);
}

// Vertices and no faces: a point cloud, its NOFF normals kept per point; a mesh keeps none.
TEST_F(OffReaderTest, PointCloudsKeepTheirNormals)
{
    ASSERT_EQ(Load("NOFF\n2 0 0\n0 0 0 0 0 1\n1 0 0 1 0 0\n"), 1) << ModelLoadFailure();
    EXPECT_EQ(vertexCount, 2);
    EXPECT_EQ(faceCount, 0);
    ASSERT_EQ(pointNormals.size(), 2u);
    EXPECT_EQ(pointNormals[0].z, -1.0f);
    EXPECT_EQ(pointNormals[1].x, 1.0f);
    ASSERT_EQ(Load("NOFF\n4 1 0\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n5 5 5 0 0 1\n3 0 1 2\n"), 1);
    EXPECT_EQ(faceCount, 1);
    EXPECT_TRUE(pointNormals.empty());
}

TEST_F(OffReaderTest, RefusedFilesKeepTheModel)
{
    ASSERT_EQ(Load("OFF\n3 1 0\n0 0 0\n2 0 0\n0 1 0\n3 0 1 2\n"), 1);
    const struct {
        std::string data;
        const char* reason;
    } cases[] = {
        {"", "no vertices in the file"},
        {"PLY\n3 1 0\n", "not an OFF file"},
        {"XOFF\n3 1 0\n", "not an OFF file"},
        {"4OFF\n3 1 0\n0 0 0 1\n1 0 0 1\n0 1 0 1\n3 0 1 2\n", "OFF positions of other than 3 dimensions"},
        {"nOFF\n4\n3 1 0\n0 0 0 0\n1 0 0 0\n0 1 0 0\n3 0 1 2\n", "OFF positions of other than 3 dimensions"},
        {"OFF BINARY\n\x00\x00\x00\x03", "binary OFF; ASCII OFF is read"},
        {"OFF\n3\n", "OFF header without its vertex and face counts"},
        {"OFF\n3 x 0\n", "OFF header without its vertex and face counts"},
        {"OFF\n100000000000 0 0\n0 0 0\n", "OFF counts more vertices and faces than the file could hold"},
        {"OFF\n1 900000000000000000 0\n0 0 0\n", "OFF counts more vertices and faces than the file could hold"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n# one vertex short\n", "OFF file shorter than its vertex count"},
        {"OFF\n3 1 0\n0 0 0\n1 0\n0 1 0\n3 0 1 2\n", "OFF vertex line without the values its keyword announces"},
        {"COFF\n3 1 0\n0 0 0 1 1\n1 0 0 1 1 1\n0 1 0 1 1 1\n3 0 1 2\n", "OFF vertex line without the values its keyword announces"},
        {"OFF\n3 1 0\n0 0 zero\n1 0 0\n0 1 0\n3 0 1 2\n", "OFF vertex value that is not a number"},
        {"OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "OFF file shorter than its face count"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1\n", "OFF face line shorter than its corner count"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n4000000000 0 1 2\n", "OFF face line shorter than its corner count"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", "OFF face naming a vertex the file does not have"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n", "OFF face naming a vertex the file does not have"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 1 1\n", "OFF face colour of other than 1, 3 or 4 values"},
        {"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 red green blue\n", "OFF face colour that is not a number"},
        {"OFF\n3 1 0\n0 0 0\n1 0 nan\n0 1 0\n3 0 1 2\n", "a position, normal or texture coordinate is not a finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data);
        EXPECT_EQ(Load(c.data), 0);
        EXPECT_STREQ(ModelLoadFailure(), c.reason);
        EXPECT_EQ(faceCount, 1);
        EXPECT_EQ(modelVertices[1].x, 2.0f);
    }
}

} // namespace
