// The ASE reader on small texts and fixtures: axis and corner mapping, objects appended with their
// vertex base, normals from the file or computed, layouts other than the exporter's, and files
// that lie (bad indices, huge counts, truncation, overlong lines, foreign headers).
#include "formats/ase_reader.h"
#include "formats/model_loader.h"
#include "support/scene_fixture.h"

#include "scene/scene.h"
#include "support/fixed_count_ase_reader.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The header keyword is 19 characters and the whole line is 24 bytes; the truncation test derives
// the keyword's end from this length.
const std::string HEADER = "*3DSMAX_ASCIIEXPORT\t200\n";

// Binary mode keeps carriage returns and every other byte as stored. A file that cannot be opened
// yields an empty string, which the parameterised test rejects before parsing.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Fixtures are found through KORVEX_SOURCE_DIR, so the working directory does not matter.
std::string Fixture(const std::string& name)
{
    return ReadWholeFile(std::string(KORVEX_SOURCE_DIR) + "/tests/fixtures/ase/" + name);
}

// The text is parsed from memory as ASE; the tests read the result as 1 for a loaded model and 0
// for a refused one.
int LoadText(const std::string& text)
{
    return ReadIntoScene(MODEL_FORMAT_ASE, text);
}

// One object around a mesh body; the node block is left out, as some exporters do.
std::string Object(const std::string& meshBody)
{
    // The mesh body goes between "*MESH {" and its closing tab-brace line, and the last brace
    // closes the object, so objects can be concatenated one after another.
    return "*GEOMOBJECT {\n\t*NODE_NAME \"object\"\n\t*MESH {\n" + meshBody + "\t}\n}\n";
}

// A mesh of n vertices (i, 10 i, 100 i²) and the faces given as "A B C" triples.
std::string MeshBody(int vertices, const std::vector<std::string>& corners)
{
    std::ostringstream body;
    // The announced face count is the number of triples given, so counts and lists agree unless a
    // test edits them afterwards.
    body << "\t\t*MESH_NUMVERTEX " << vertices << "\n\t\t*MESH_NUMFACES " << corners.size() << "\n";
    body << "\t\t*MESH_VERTEX_LIST {\n";
    for (int i = 0; i < vertices; ++i) {
        // Vertex 2, for example, is written as "2.0 20.0 400.0". The file's third value lands in
        // the stored y, which later tests check as 400.
        body << "\t\t\t*MESH_VERTEX " << i << "\t" << i << ".0\t" << 10 * i << ".0\t" << 100 * i * i << ".0\n";
    }
    body << "\t\t}\n\t\t*MESH_FACE_LIST {\n";
    for (size_t i = 0; i < corners.size(); ++i) {
        // A triple with fewer than three numbers leaves the missing corners at 0.
        std::istringstream abc(corners[i]);
        int a = 0, b = 0, c = 0;
        abc >> a >> b >> c;
        // The layout has two spaces after the colon and edge flags after C; tests edit the "A: "
        // text in place.
        body << "\t\t\t*MESH_FACE " << i << ":  A: " << a << " B: " << b << " C: " << c << " AB: 1 BC: 1 CA: 1\n";
    }
    body << "\t\t}\n";
    return body.str();
}

std::string RemoveBlock(std::string text, const std::string& keyword)
{
    // Each pass erases from the start of the keyword's line through the first two-tab closing
    // brace after it, so the block must close at that indent. On the first line, rfind returns
    // npos and adding 1 wraps to 0, the text's start. The search restarts from the beginning
    // because erasing shifts positions.
    size_t start = text.find(keyword);
    while (start != std::string::npos) {
        size_t lineStart = text.rfind('\n', start) + 1;
        size_t close = text.find("\t\t}\n", start);
        text.erase(lineStart, close + 4 - lineStart);
        start = text.find(keyword);
    }
    return text;
}

void ExpectVec3(const Vec3& actual, float x, float y, float z)
{
    // EXPECT_FLOAT_EQ allows only a few units in the last place, so values must match nearly to
    // the bit.
    EXPECT_FLOAT_EQ(actual.x, x);
    EXPECT_FLOAT_EQ(actual.y, y);
    EXPECT_FLOAT_EQ(actual.z, z);
}

void ExpectCorners(const Face& face, int32_t c0, int32_t c1, int32_t c2)
{
    EXPECT_EQ(face.vertex[0], c0);
    EXPECT_EQ(face.vertex[1], c1);
    EXPECT_EQ(face.vertex[2], c2);
}

// What every load must leave, whatever the file held.
void ExpectConsistentScene()
{
    // An ASSERT failure here returns only from this helper; the failure is recorded, but the
    // calling test keeps running.
    ASSERT_GE(vertexCount, 0);
    ASSERT_GE(faceCount, 0);
    ASSERT_EQ(modelVertices.size(), static_cast<size_t>(vertexCount));
    ASSERT_TRUE(eyeVertices.empty()) << "made by the OpenGL mode's first frame, not by a load";
    ASSERT_EQ(faceCorners.size(), static_cast<size_t>(faceCount));
    ASSERT_EQ(facePlanes.size(), static_cast<size_t>(faceCount));
    // Every corner index must lie in [0, vertexCount), so modelVertices can be indexed by any
    // stored corner, including corners of faces the reader zeroed.
    for (const Face& face : SceneFaces()) {
        for (int32_t index : face.vertex) {
            ASSERT_GE(index, 0);
            ASSERT_LT(index, vertexCount);
        }
    }
}

class AseReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from an empty scene. modelLoaded is cleared so a test can set it and
        // see whether a load changes it.
        FreeScene();
        InitScene();
        modelLoaded = 0;
    }
};

// Vertex 1 is written as (1, 10, 100) and stored as x 1, y 100, z 10, w 1, so the file's y and z
// swap. A face "A B C" is stored with corners A, C, B, and each later object's indices are offset
// by the vertices before it: the second object's "0 1 2" becomes 8, 10, 9. Objects are appended in
// file order, giving 8 + 7 = 15 vertices and 1 + 2 = 3 faces.
TEST_F(AseReaderTest, StoresAxesAsXZYAndCornersAsACB)
{
    ASSERT_EQ(LoadText(HEADER + Object(MeshBody(8, {"0 1 2"})) + Object(MeshBody(7, {"4 5 6", "0 1 2"}))), 1);
    ASSERT_EQ(vertexCount, 15);
    ASSERT_EQ(faceCount, 3);
    const Vertex& vertex = modelVertices[1];
    EXPECT_EQ(vertex.x, 1.0f);
    EXPECT_EQ(vertex.y, 100.0f);
    EXPECT_EQ(vertex.z, 10.0f);
    EXPECT_EQ(vertex.w, 1.0f);
    EXPECT_EQ(modelVertices[9].x, 1.0f); // the second object's vertices follow the first's
    ExpectCorners(FaceAt(0), 0, 2, 1);
    ExpectCorners(FaceAt(1), 12, 14, 13); // A 4, B 5, C 6 with a vertex base of 8
    ExpectCorners(FaceAt(2), 8, 10, 9);
    EXPECT_EQ(ModelMeshObjects(), 2);
}

TEST_F(AseReaderTest, ComparesKeywordsWithoutLetterCase)
{
    std::string body = MeshBody(3, {"0 1 2"});
    // The trailing space in "*MESH_VERTEX " matches the vertex lines but not the list keyword
    // lowered just before. Keywords not in this list, such as the face lines, stay upper case, so
    // one file mixes both cases.
    for (const char* keyword : {"*MESH_NUMVERTEX", "*MESH_VERTEX_LIST", "*MESH_VERTEX ", "*MESH_FACE_LIST"}) {
        std::string lower = keyword;
        for (char& c : lower) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The replacement has the same length, so searching on from at + 1 neither misses nor
        // revisits an occurrence.
        for (size_t at = body.find(keyword); at != std::string::npos; at = body.find(keyword, at + 1)) {
            body.replace(at, lower.size(), lower);
        }
    }
    // The header is lower case with a space in place of the tab, and the object has no node name
    // and a mixed-case "*Mesh".
    ASSERT_EQ(LoadText("*3dsmax_asciiexport 200\n*geomobject {\n\t*Mesh {\n" + body + "\t}\n}\n"), 1);
    ASSERT_EQ(vertexCount, 3);
    EXPECT_EQ(modelVertices[2].y, 400.0f);
    ExpectCorners(FaceAt(0), 0, 2, 1);
}

TEST_F(AseReaderTest, CornerLabelGluedToItsNumberIsNotScanned)
{
    std::string body = MeshBody(3, {"2 1 0"});
    body.replace(body.find("A: 2"), 4, "A:2");
    ASSERT_EQ(LoadText(HEADER + Object(body)), 1);
    // The input was "2 1 0". Had only corner A been dropped, the result would be 0, 0, 1, so all
    // three corners at 0 show the whole face line went unread and its face stayed zero.
    ExpectCorners(FaceAt(0), 0, 0, 0);
}

TEST_F(AseReaderTest, BoxTakesNormalsFromTheFile)
{
    ASSERT_EQ(LoadText(Fixture("exporter_box.ase")), 1);
    EXPECT_EQ(vertexCount, 8);
    EXPECT_EQ(faceCount, 12);
    // The flag is 1 because the fixture's normals block was used.
    EXPECT_EQ(ModelNormalsFromFile(), 1);
    // Face 0 is A 0, B 2, C 3 on the bottom (file z = 0): normal (0, 0, -1) stored as (0, -1, 0).
    ExpectVec3(FaceAt(0).faceNormal, 0.0f, -1.0f, 0.0f);
    // Vertex normals of A, B, C: the normalised positions of vertices 0, 2, 3, into corners 0, 2, 1.
    ExpectVec3(FaceAt(0).normal[0], -0.7071f, 0.0f, -0.7071f);
    ExpectVec3(FaceAt(0).normal[2], -0.7071f, 0.0f, 0.7071f);
    ExpectVec3(FaceAt(0).normal[1], 0.7071f, 0.0f, 0.7071f);
}

TEST_F(AseReaderTest, BoxWithoutNormalsGetsThemFromItsPositions)
{
    // Cutting out the normals block makes the reader derive normals from the positions, while the
    // counts stay as before.
    ASSERT_EQ(LoadText(RemoveBlock(Fixture("exporter_box.ase"), "*MESH_NORMALS")), 1);
    EXPECT_EQ(faceCount, 12);
    EXPECT_EQ(ModelNormalsFromFile(), 0);
    for (const Face& face : SceneFaces()) {
        const Vertex& v0 = modelVertices[static_cast<size_t>(face.vertex[0])];
        const Vertex& v1 = modelVertices[static_cast<size_t>(face.vertex[1])];
        const Vertex& v2 = modelVertices[static_cast<size_t>(face.vertex[2])];
        const Vec3& n = face.faceNormal;
        // The squared length must be 1, and the dot products with both edges from vertex 0 must
        // vanish within float tolerance.
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
        EXPECT_NEAR(n.x * (v1.x - v0.x) + n.y * (v1.y - v0.y) + n.z * (v1.z - v0.z), 0.0f, 1e-4f);
        EXPECT_NEAR(n.x * (v2.x - v0.x) + n.y * (v2.y - v0.y) + n.z * (v2.z - v0.z), 0.0f, 1e-4f);
        // Every corner normal equals the face normal, so computed shading is flat.
        for (const Vec3& corner : face.normal) {
            ExpectVec3(corner, n.x, n.y, n.z);
        }
    }
    // Stored corners 0, 1, 2 turn the file's winding round: the bottom face points down in file z.
    ExpectVec3(FaceAt(0).faceNormal, 0.0f, -1.0f, 0.0f);
}

// Files in exactly the exporter's layout read as the fixed-count reading reads them.
class ExporterLayoutTest : public AseReaderTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(ExporterLayoutTest, ReadsAsTheFixedCountReading)
{
    const std::string& name = GetParam();
    // A name without a slash is a fixture in the source tree; a full path points into
    // KORVEX_MODELS_DIR.
    std::string text = name.find('/') == std::string::npos ? Fixture(name) : ReadWholeFile(name);
    ASSERT_FALSE(text.empty()) << name;
    // The comparison uses exact float equality against the fixed-count reading of the same text,
    // and normals are compared only where that reading found them.
    FixedCountMesh expected = ReadFixedCountAse(text);
    ASSERT_EQ(LoadText(text), 1);
    ASSERT_EQ(modelVertices.size(), expected.vertices.size());
    ASSERT_EQ(static_cast<size_t>(faceCount), expected.faces.size());
    EXPECT_EQ(ModelNormalsFromFile(), expected.normalsSupplied);
    for (size_t i = 0; i < expected.vertices.size(); ++i) {
        EXPECT_EQ(modelVertices[i].x, expected.vertices[i].x) << "vertex " << i;
        EXPECT_EQ(modelVertices[i].y, expected.vertices[i].y) << "vertex " << i;
        EXPECT_EQ(modelVertices[i].z, expected.vertices[i].z) << "vertex " << i;
        EXPECT_EQ(modelVertices[i].w, 1.0f);
    }
    for (size_t i = 0; i < expected.faces.size(); ++i) {
        const Face& face = FaceAt(i);
        const Face& want = expected.faces[i];
        for (int corner = 0; corner < 3; ++corner) {
            EXPECT_EQ(face.vertex[corner], want.vertex[corner]) << "face " << i;
            EXPECT_EQ(face.texCoord[corner].u, want.texCoord[corner].u) << "face " << i;
            EXPECT_EQ(face.texCoord[corner].v, want.texCoord[corner].v) << "face " << i;
            if (expected.normalsSupplied) {
                EXPECT_EQ(face.normal[corner].x, want.normal[corner].x) << "face " << i;
                EXPECT_EQ(face.normal[corner].y, want.normal[corner].y) << "face " << i;
                EXPECT_EQ(face.normal[corner].z, want.normal[corner].z) << "face " << i;
            }
        }
        if (expected.normalsSupplied) {
            EXPECT_EQ(face.faceNormal.x, want.faceNormal.x) << "face " << i;
            EXPECT_EQ(face.faceNormal.y, want.faceNormal.y) << "face " << i;
            EXPECT_EQ(face.faceNormal.z, want.faceNormal.z) << "face " << i;
        }
    }
}

// Two small fixtures plus several model files, which are read by full path.
INSTANTIATE_TEST_SUITE_P(
    Files, ExporterLayoutTest,
    ::testing::Values("exporter_box.ase", "exporter_two_boxes.ase",
                      std::string(KORVEX_MODELS_DIR) + "/assimp_RotatingCube.ASE",
                      std::string(KORVEX_MODELS_DIR) + "/assimp_ThreeCubesGreen.ASE",
                      std::string(KORVEX_MODELS_DIR) + "/assimp_UVTransform_Normal.ASE",
                      std::string(KORVEX_MODELS_DIR) + "/assimp_anim.ASE",
                      std::string(KORVEX_MODELS_DIR) + "/darkradiant_gauge_needle.ase",
                      std::string(KORVEX_MODELS_DIR) + "/darkradiant_moss_patch.ase",
                      std::string(KORVEX_MODELS_DIR) + "/gen_teapot.ase"));

TEST_F(AseReaderTest, BlankLinesAndOtherEncodingsReadAsThePlainFile)
{
    std::string plain = Fixture("exporter_two_boxes.ase");
    ASSERT_EQ(LoadText(plain), 1);
    // The first load of the plain file is the reference that every variant below must reproduce
    // byte for byte.
    std::vector<Vertex> expectedVertices = modelVertices;
    std::vector<Face> expectedFaces = SceneFaces();

    std::string blank;
    std::string crlf;
    // blank gets an extra line after each newline, either empty or just spaces and tabs; the
    // running length modulo 3 picks which, so both kinds occur. crlf turns each newline into a
    // carriage return and newline.
    for (char c : plain) {
        blank += c;
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        if (c == '\n') {
            blank += (blank.size() % 3 == 0) ? "\n" : " \t \n";
        }
    }
    std::string utf16le = "\xFF\xFE";
    std::string utf16be = "\xFE\xFF";
    // Each byte of the CRLF text becomes one UTF-16 unit with a zero high byte, after the matching
    // byte-order mark: low byte first for little-endian, high byte first for big-endian.
    for (char c : crlf) {
        utf16le += c;
        utf16le += '\0';
        utf16be += '\0';
        utf16be += c;
    }
    // The last variant is the plain text behind a UTF-8 byte-order mark.
    for (const std::string& text : {blank, crlf, utf16le, utf16be, "\xEF\xBB\xBF" + plain}) {
        ASSERT_EQ(LoadText(text), 1);
        ASSERT_EQ(static_cast<size_t>(faceCount), expectedFaces.size());
        ASSERT_EQ(modelVertices.size(), expectedVertices.size());
        for (size_t i = 0; i < static_cast<size_t>(faceCount); ++i) {
            const Face face = FaceAt(i);
            // memcmp covers the whole Face, so texture coordinates and normals must match exactly,
            // not just the corner indices.
            ASSERT_EQ(std::memcmp(&face, &expectedFaces[i], sizeof(Face)), 0) << "face " << i;
        }
        for (size_t i = 0; i < modelVertices.size(); ++i) {
            ASSERT_EQ(std::memcmp(&modelVertices[i], &expectedVertices[i], sizeof(Vertex)), 0) << "vertex " << i;
        }
    }
}

TEST_F(AseReaderTest, ForeignOrMissingFileKeepsTheCurrentModel)
{
    ASSERT_EQ(LoadText(Fixture("exporter_box.ase")), 1);
    modelLoaded = 1;
    // The texts are empty, blank, another format's lines, the header keyword with an extra letter,
    // and the keyword cut short; each must return 0.
    for (const std::string& text : {std::string(), std::string("\n \n"), std::string("solid cube\nfacet\n"),
                                    std::string("*3DSMAX_ASCIIEXPORTX 200\n") + Object(MeshBody(3, {"0 1 2"})),
                                    std::string("*3DSMAX\n")}) {
        EXPECT_EQ(LoadText(text), 0);
    }
    // A missing path and a folder also return 0. Afterwards the box loaded first is still in place
    // with its counts, object count and normals flag, and modelLoaded is left as the test set it.
    EXPECT_EQ(ReadFileIntoScene(MODEL_FORMAT_ASE, "/nonexistent/folder/model.ase"), 0);
    EXPECT_EQ(ReadFileIntoScene(MODEL_FORMAT_ASE, KORVEX_SOURCE_DIR "/tests/fixtures"), 0); // a folder opens but does not read
    EXPECT_EQ(vertexCount, 8);
    EXPECT_EQ(faceCount, 12);
    EXPECT_EQ(modelVertices.size(), 8u);
    EXPECT_EQ(ModelMeshObjects(), 1);
    EXPECT_EQ(ModelNormalsFromFile(), 1);
    EXPECT_EQ(modelLoaded, 1);
}

TEST_F(AseReaderTest, LoadsFromAFileAndAHeaderAloneGivesAnEmptyModel)
{
    // Two boxes from disk give 16 vertices and 24 faces. The header-and-comment text then succeeds
    // and replaces them with an empty model rather than keeping the old one.
    EXPECT_EQ(ReadFileIntoScene(MODEL_FORMAT_ASE, KORVEX_SOURCE_DIR "/tests/fixtures/ase/exporter_two_boxes.ase"), 1);
    EXPECT_EQ(vertexCount, 16);
    EXPECT_EQ(faceCount, 24);
    EXPECT_EQ(LoadText(HEADER + "*COMMENT \"nothing\"\n"), 1);
    EXPECT_EQ(vertexCount, 0);
    EXPECT_EQ(faceCount, 0);
    EXPECT_TRUE(modelVertices.empty());
    EXPECT_EQ(faceCount, 0);
}

TEST_F(AseReaderTest, EndOfFileAnywhereKeepsWhatWasRead)
{
    std::string text = Fixture("exporter_two_boxes.ase");
    ASSERT_EQ(LoadText(text), 1);
    std::vector<Vertex> full = modelVertices;
    // Every prefix length from 0 to the full text is loaded, so the text ends once at every byte
    // position.
    for (size_t length = 0; length <= text.size(); ++length) {
        std::string prefix = text.substr(0, length);
        int result = LoadText(prefix);
        // HEADER is 24 bytes, so the threshold is 19, the header keyword alone. A prefix of 19
        // bytes or more loads, and anything shorter is refused.
        ASSERT_EQ(result, length >= HEADER.size() - 5 ? 1 : 0) << length;
        ExpectConsistentScene();
        ASSERT_LE(vertexCount, 16);
        ASSERT_LE(faceCount, 24);
        // Vertex values are checked only where the prefix ends at a line break, since a number cut
        // mid-line may read as a different value. There, each stored vertex is either the full
        // file's or still zero from the announced count.
        if (length == text.size() || text[length] == '\n') {
            for (size_t i = 0; i < modelVertices.size(); ++i) {
                const Vertex& v = modelVertices[i];
                bool asInFile = v.x == full[i].x && v.y == full[i].y && v.z == full[i].z;
                bool untouched = v.x == 0.0f && v.y == 0.0f && v.z == 0.0f;
                ASSERT_TRUE(asInFile || untouched) << "prefix " << length << " vertex " << i;
            }
        }
    }
}

TEST_F(AseReaderTest, FacesNamingVerticesOutsideTheModelAreNeverShown)
{
    // With 3 vertices, "0 1 3" names one past the last, "-1" one before the first, and 2147483647
    // is the largest int32. These faces still count but keep zero corners and normals, so they
    // collapse onto vertex 0.
    ASSERT_EQ(LoadText(HEADER + Object(MeshBody(3, {"0 1 2", "0 1 3", "-1 0 1", "2147483647 0 1"}))), 1);
    ASSERT_EQ(faceCount, 4);
    ExpectConsistentScene();
    ExpectCorners(FaceAt(0), 0, 2, 1);
    for (int i = 1; i < 4; ++i) {
        ExpectCorners(FaceAt(static_cast<size_t>(i)), 0, 0, 0);
        ExpectVec3(FaceAt(static_cast<size_t>(i)).faceNormal, 0.0f, 0.0f, 0.0f);
        for (const Vec3& normal : FaceAt(static_cast<size_t>(i)).normal) {
            ExpectVec3(normal, 0.0f, 0.0f, 0.0f);
        }
    }
    // A base that pushes an index past int32 is outside the model too.
    ASSERT_EQ(LoadText(HEADER + Object(MeshBody(2, {})) + Object(MeshBody(3, {"2147483647 0 1"}))), 1);
    // The first object has 2 vertices, so index 2147483647 plus base 2 would exceed the int32
    // range, and that face is zeroed like the others.
    ExpectConsistentScene();
    ExpectCorners(FaceAt(0), 0, 0, 0);
}

TEST_F(AseReaderTest, FacesWithoutAnyVertexAreDropped)
{
    // No vertices are announced and five faces are, with one face listed. With nothing to point
    // at, none of the faces is kept. The lines are unindented too.
    ASSERT_EQ(LoadText(HEADER + Object("*MESH_NUMVERTEX 0\n*MESH_NUMFACES 5\n*MESH_FACE_LIST {\n"
                                       "*MESH_FACE 0: A: 0 B: 0 C: 0\n}\n")),
              1);
    EXPECT_EQ(vertexCount, 0);
    EXPECT_EQ(faceCount, 0);
    ExpectConsistentScene();
}

TEST_F(AseReaderTest, CountsAreCappedByWhatTheFileCouldHold)
{
    // Each object announces two billion vertices, faces, texture vertices and texture faces but
    // lists one vertex. The counts must stay bounded by the text's length, and the one listed
    // vertex keeps its x of 1.
    std::string body = "*MESH_NUMVERTEX 2000000000\n*MESH_NUMFACES 2147483647\n*MESH_VERTEX_LIST {\n"
                       "*MESH_VERTEX 0 1.0 2.0 3.0\n}\n*MESH_NUMTVERTEX 2000000000\n*MESH_NUMTVFACES 2000000000\n";
    std::string text = HEADER + Object(body) + Object(body) + Object(body);
    ASSERT_EQ(LoadText(text), 1);
    ExpectConsistentScene();
    EXPECT_GT(vertexCount, 0);
    EXPECT_LE(static_cast<size_t>(vertexCount), text.size());
    EXPECT_LE(static_cast<size_t>(faceCount), text.size());
    EXPECT_EQ(modelVertices[0].x, 1.0f);

    // Announcing again and again allocates no more than one announcement the file could hold.
    std::string repeated;
    // Each repetition is 28 + 26 = 54 bytes, so repeated is 1,080,000 bytes, and the face count
    // must stay within that however many announcements there are.
    for (int i = 0; i < 20000; ++i) {
        repeated += "*MESH_NUMTVERTEX 2000000000\n*MESH_NUMFACES 2000000000\n";
    }
    ASSERT_EQ(LoadText(HEADER + Object(repeated) + Object(repeated)), 1);
    EXPECT_LE(static_cast<size_t>(faceCount), repeated.size());

    // Negative counts, including the int32 minimum, give an empty model rather than a refusal.
    ASSERT_EQ(LoadText(HEADER + Object("*MESH_NUMVERTEX -5\n*MESH_NUMFACES -2147483648\n")), 1);
    EXPECT_EQ(vertexCount, 0);
    EXPECT_EQ(faceCount, 0);
}

// A position, normal or texture coordinate that is NaN, infinite or beyond a float's range would
// reach the rasterizer's integer casts: the file is refused with that reason, from memory and
// through the model loader, and the model on screen stays.
TEST_F(AseReaderTest, NonFiniteNumbersAreRefused)
{
    ASSERT_EQ(LoadText(Fixture("exporter_box.ase")), 1);
    const std::string textured = "\t\t*MESH_NUMTVERTEX 1\n\t\t*MESH_TVERTLIST {\n\t\t\t*MESH_TVERT 0 U 0.5 0\n\t\t}\n"
                                 "\t\t*MESH_NUMTVFACES 1\n\t\t*MESH_TFACELIST {\n\t\t\t*MESH_TFACE 0 0 0 0\n\t\t}\n";
    const std::string normals = "\t\t*MESH_NORMALS {\n\t\t\t*MESH_FACENORMAL 0 0 0 1\n\t\t\t*MESH_VERTEXNORMAL 0 N 0 0\n"
                                "\t\t\t*MESH_VERTEXNORMAL 1 0 0 1\n\t\t\t*MESH_VERTEXNORMAL 2 0 0 1\n\t\t}\n";
    // TempDir gives a writable folder for the copy that goes through the file loader.
    const std::string path = ::testing::TempDir() + "korvex_not_finite.ase";
    // "1e39" is beyond the float range though finite as a double, and "NAN" is the same value in
    // upper case; both must be refused.
    for (const std::string number : {"nan", "-inf", "1e39", "NAN"}) {
        std::string position = MeshBody(3, {"0 1 2"});
        // "1.0\t10.0" first occurs on vertex 1's line, so its x value 1.0 is what gets replaced.
        position.replace(position.find("1.0\t10.0"), 3, number);
        std::string texture = MeshBody(3, {"0 1 2"}) + textured;
        // " U " and " N " are placeholders in the texture and normal blocks. Keeping the
        // surrounding spaces makes the number a separate token.
        texture.replace(texture.find(" U "), 3, " " + number + " ");
        std::string normal = MeshBody(3, {"0 1 2"}) + normals;
        normal.replace(normal.find(" N "), 3, " " + number + " ");
        for (const std::string& body : {position, texture, normal}) {
            SCOPED_TRACE(number + "\n" + body);
            const std::string text = HEADER + Object(body);
            EXPECT_EQ(LoadText(text), 0);
            EXPECT_STREQ(ModelLoadFailure(), "a position, normal or texture coordinate is not a finite number");
            // The same text written to disk goes through LoadModelFile, which must report the
            // identical reason and leave the box in place.
            std::FILE* out = std::fopen(path.c_str(), "wb");
            ASSERT_NE(out, nullptr);
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
            EXPECT_EQ(LoadModelFile(path.c_str()), 0);
            EXPECT_STREQ(ModelLoadFailure(), "a position, normal or texture coordinate is not a finite number");
            EXPECT_EQ(vertexCount, 8);
            EXPECT_EQ(faceCount, 12);
        }
    }
    std::remove(path.c_str());
    // 3.4e38 is just inside the float range, so this load succeeds and the failure text is reset
    // to empty.
    std::string finite = MeshBody(3, {"0 1 2"}) + textured;
    finite.replace(finite.find(" U "), 3, " 3.4e38 ");
    EXPECT_EQ(LoadText(HEADER + Object(finite)), 1);
    EXPECT_STREQ(ModelLoadFailure(), "");
}

TEST_F(AseReaderTest, ListsLongerOrShorterThanAnnouncedStayInStep)
{
    std::string body = MeshBody(3, {"0 1 2", "2 1 0"});
    // The replaced lengths, 17 and 16, cover keyword, space and number exactly. The object now
    // announces 2 vertices while listing 3, and 3 faces while listing 2.
    body.replace(body.find("*MESH_NUMVERTEX 3"), 17, "*MESH_NUMVERTEX 2");
    body.replace(body.find("*MESH_NUMFACES 2"), 16, "*MESH_NUMFACES 3");
    // The texture lists disagree too: 2 texture vertices announced and 3 listed, 5 texture faces
    // announced and 4 listed. The normals block that follows holds five groups, more than there
    // are faces.
    body += "\t\t*MESH_NUMTVERTEX 2\n\t\t*MESH_TVERTLIST {\n\t\t\t*MESH_TVERT 0 0.5 0.25 0\n"
            "\t\t\t*MESH_TVERT 1 0.75 1.0 0\n\t\t\t*MESH_TVERT 2 9 9 9\n\t\t}\n"
            "\t\t*MESH_NUMTVFACES 5\n\t\t*MESH_TFACELIST {\n\t\t\t*MESH_TFACE 0 0 1 7\n"
            "\t\t\t*MESH_TFACE 1 1 1 1\n\t\t\t*MESH_TFACE 2 0 0 0\n\t\t\t*MESH_TFACE 3 1 1 1\n\t\t}\n"
            "\t\t*MESH_NORMALS {\n";
    for (int i = 0; i < 5; ++i) {
        body += "\t\t\t*MESH_FACENORMAL 0 0 0 1\n\t\t\t*MESH_VERTEXNORMAL 0 1 0 0\n\t\t\t*MESH_VERTEXNORMAL 0 1 0 0\n"
                "\t\t\t*MESH_VERTEXNORMAL 0 1 0 0\n\t\t\t*MESH_VERTEXNORMAL 0 1 0 0\n";
    }
    body += "\t\t}\n";
    ASSERT_EQ(LoadText(HEADER + Object(body) + Object(MeshBody(3, {"0 1 2"}))), 1);
    ExpectConsistentScene();
    // The 5 vertices are the first object's 2 announced plus the second's 3. The 4 faces are 3
    // announced plus 1, so the announced counts, not the listed lines, decide what is kept.
    ASSERT_EQ(vertexCount, 5);
    ASSERT_EQ(faceCount, 4);
    // The second object's "0 1 2" with base 2 becomes 2, 4, 3.
    ExpectCorners(FaceAt(3), 2, 4, 3);          // the second object is in step
    EXPECT_EQ(FaceAt(0).vertex[1], 2);          // C 2 names the next object's first vertex: kept
    EXPECT_EQ(FaceAt(0).texCoord[0].u, 0.5f);   // A: entry 0
    EXPECT_EQ(FaceAt(0).texCoord[2].v, 1.0f);   // B: entry 1
    EXPECT_EQ(FaceAt(0).texCoord[1].u, 0.0f);   // C: index 7 is outside the table
    EXPECT_EQ(FaceAt(2).texCoord[0].u, 0.5f);   // the third face was announced but never listed
    EXPECT_EQ(FaceAt(3).texCoord[0].u, 0.0f);   // surplus texture faces do not spill over
    EXPECT_NE(FaceAt(3).faceNormal.y, 1.0f);   // nor do surplus normals: computed here
    EXPECT_EQ(modelVertices[2].x, 0.0f);       // the surplus vertex line was not stored
}

TEST_F(AseReaderTest, OverlongLinesAndTokensAreCut)
{
    // The keyword is 312 characters, past the 255-character cut, so its line neither stores nor
    // counts as a vertex, and vertex 2 after it keeps x 2.
    std::string longKeyword = "*MESH_VERTEX" + std::string(300, 'X');
    std::string body = MeshBody(3, {"0 1 2"});
    // The vertex line with its numbers past the 255th character reads as two lines.
    body.replace(body.find("*MESH_VERTEX 1\t"), 15, "*MESH_VERTEX 1" + std::string(260, ' '));
    body.insert(body.find("*MESH_VERTEX 2"), longKeyword + " 9 9 9 9\n");
    ASSERT_EQ(LoadText(HEADER + Object(body)), 1);
    ExpectConsistentScene();
    ASSERT_EQ(vertexCount, 3);
    // Vertex 1's numbers moved past the cut, so it stays zero.
    EXPECT_EQ(modelVertices[1].x, 0.0f);
    EXPECT_EQ(modelVertices[2].x, 2.0f);
}

TEST_F(AseReaderTest, ReadsLayoutsOtherThanTheExporters)
{
    // The node block carries a parent and a transform with its own NODE_NAME, and the reader must
    // step over both.
    std::string nodeBlock = "\t*NODE_NAME \"child\"\n\t*NODE_PARENT \"parent\"\n\t*NODE_TM {\n\t\t*NODE_NAME \"child\"\n"
                            "\t\t*TM_ROW0 1 0 0\n\t}\n";
    // Besides positions and faces, the mesh holds colour vertices, a second mapping channel with
    // its own texture lists, and file normals.
    std::string mesh = MeshBody(3, {"0 1 2"}) +
                       "\t\t*MESH_NUMTVERTEX 0\n"
                       "\t\t*MESH_NUMCVERTEX 3\n\t\t*MESH_CVERTLIST {\n\t\t\t*MESH_VERTCOL 0 1 1 1\n\t\t}\n"
                       "\t\t*MESH_NUMCVFACES 1\n\t\t*MESH_CFACELIST {\n\t\t\t*MESH_CFACE 0 0 0 0\n\t\t}\n"
                       "\t\t*MESH_MAPPINGCHANNEL 2 {\n\t\t\t*MESH_NUMTVERTEX 1\n\t\t\t*MESH_TVERTLIST {\n"
                       "\t\t\t\t*MESH_TVERT 0 0.9 0.9 0\n\t\t\t}\n\t\t\t*MESH_NUMTVFACES 1\n\t\t\t*MESH_TFACELIST {\n"
                       "\t\t\t\t*MESH_TFACE 0 0 0 0\n\t\t\t}\n\t\t}\n"
                       "\t\t*MESH_NORMALS {\n\t\t\t*MESH_FACENORMAL 0 0 1 0\n\t\t\t*MESH_VERTEXNORMAL 0 1 0 0\n"
                       "\t\t\t*MESH_VERTEXNORMAL 1 0 1 0\n\t\t\t*MESH_VERTEXNORMAL 2 0 0 1\n\t\t}\n";
    // The animation block nests another *MESH announcing 50 vertices and 50 faces; the counts
    // below show it is not read as a second mesh object.
    std::string animation = "\t*MESH_ANIMATION {\n\t\t*MESH {\n\t\t\t*MESH_NUMVERTEX 50\n\t\t\t*MESH_NUMFACES 50\n"
                            "\t\t}\n\t}\n";
    std::string text = HEADER + "*GEOMOBJECT {\n" + nodeBlock + "\t*MESH {\n" + mesh + "\t}\n" + animation + "}\n";
    ASSERT_EQ(LoadText(text), 1);
    ExpectConsistentScene();
    EXPECT_EQ(ModelMeshObjects(), 1);
    ASSERT_EQ(vertexCount, 3);
    ASSERT_EQ(faceCount, 1);
    EXPECT_EQ(ModelNormalsFromFile(), 1);
    EXPECT_EQ(FaceAt(0).texCoord[0].u, 0.0f); // the mapping channel's lists are not the texture's
    // The file's face normal (0, 1, 0) is stored as (0, 0, 1). Vertex normal 1, (0, 1, 0), becomes
    // (0, 0, 1) in slot 2, and vertex normal 2, (0, 0, 1), becomes (0, 1, 0) in slot 1, following
    // the A, C, B order and the y-z swap.
    ExpectVec3(FaceAt(0).faceNormal, 0.0f, 0.0f, 1.0f);
    ExpectVec3(FaceAt(0).normal[0], 1.0f, 0.0f, 0.0f);
    ExpectVec3(FaceAt(0).normal[2], 0.0f, 0.0f, 1.0f);
    ExpectVec3(FaceAt(0).normal[1], 0.0f, 1.0f, 0.0f);
}

TEST_F(AseReaderTest, MixedObjectsKeepTheirOwnTexturesAndNormals)
{
    std::string plain = MeshBody(3, {"0 1 2"});
    std::string dressed = MeshBody(3, {"0 1 2"}) +
                          "\t\t*MESH_NUMTVERTEX 1\n\t\t*MESH_TVERTLIST {\n\t\t\t*MESH_TVERT 0 0.5 0.5 0\n\t\t}\n"
                          "\t\t*MESH_NUMTVFACES 1\n\t\t*MESH_TFACELIST {\n\t\t\t*MESH_TFACE 0 0 0 0\n\t\t}\n"
                          "\t\t*MESH_NORMALS {\n\t\t\t*MESH_FACENORMAL 0 0 0 -1\n\t\t}\n";
    // The second object lists one texture coordinate and a face normal but no vertex normals; the
    // first has neither.
    ASSERT_EQ(LoadText(HEADER + Object(plain) + Object(dressed)), 1);
    ASSERT_EQ(faceCount, 2);
    // One object with file normals sets the flag, though the other's normals are computed.
    EXPECT_EQ(ModelNormalsFromFile(), 1);
    EXPECT_EQ(FaceAt(0).texCoord[0].u, 0.0f);
    EXPECT_EQ(FaceAt(1).texCoord[0].u, 0.5f);
    // The file's face normal (0, 0, -1) is stored as (0, -1, 0).
    ExpectVec3(FaceAt(1).faceNormal, 0.0f, -1.0f, 0.0f);
    ExpectVec3(FaceAt(1).normal[1], 0.0f, -1.0f, 0.0f); // no vertex normals: the face's own
    // The first object had no normals block: its normal comes from its positions, unit length.
    const Vec3& computed = FaceAt(0).faceNormal;
    EXPECT_NEAR(std::sqrt(computed.x * computed.x + computed.y * computed.y + computed.z * computed.z), 1.0f, 1e-5f);
    ExpectVec3(FaceAt(0).normal[2], computed.x, computed.y, computed.z);
}

} // namespace

// A file is read in blocks: lines, numbers and counts cut by a block's end, a byte-order mark and a
// count cut by what the rest of the file could hold read exactly as the same text from memory.
TEST_F(AseReaderTest, FileReadInBlocksLoadsAsTheTextInMemory)
{
    // There are 24000 faces over 4000 vertices. Indices taken modulo 4000 stay inside the mesh,
    // and the multipliers 7 and 13 vary the digits so numbers straddle block ends in many ways.
    std::vector<std::string> corners;
    for (int i = 0; i < 24000; ++i) {
        corners.push_back(std::to_string(i % 4000) + " " + std::to_string((i * 7) % 4000) + " " + std::to_string((i * 13) % 4000));
    }
    std::string normals = "\t\t*MESH_NORMALS {\n";
    // The normals use plain decimals, lower-case and upper-case exponents and tab separators, so
    // each number form can meet a block edge.
    for (int i = 0; i < 10000; ++i) {
        normals += "\t\t\t*MESH_FACENORMAL " + std::to_string(i) + "\t0.1234567\t-0.5\t0.75e-1\n";
        normals += "\t\t\t*MESH_VERTEXNORMAL 0\t0.3333333\t0.6666667\t-1.5E+2\n";
    }
    normals += "\t\t}\n";
    // A first mesh whose count the rest of the file cuts (to about 8 bytes a byte left), then a large one.
    const std::string body = HEADER + Object("\t\t*MESH_NUMFACES 2000000000\n" + MeshBody(3, {"0 1 2", "2 1 0"})) +
                             Object(MeshBody(4000, corners) + normals);
    // Each case loads from memory and then from a temporary file, and the two scenes must match
    // exactly.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"plain", body},
        {"byte-order mark", "\xEF\xBB\xBF" + body},
        {"shifted by a partial line", HEADER + "*COMMENT \"" + std::string(300, 'x') + "\"\n" + body.substr(HEADER.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // 2u << 20 is 2 MiB.
        ASSERT_GT(c.text.size(), 2u << 20); // more than one block
        ASSERT_EQ(LoadText(c.text), 1);
        const std::vector<Vertex> vertices = modelVertices;
        const std::vector<Face> facesFromMemory = SceneFaces();
        const std::string path = ::testing::TempDir() + "korvex_blocks.ase";
        // The temporary ofstream is closed at the end of this statement, so the text is on disk
        // before it is read.
        std::ofstream(path, std::ios::binary) << c.text;
        ASSERT_EQ(ReadFileIntoScene(MODEL_FORMAT_ASE, path.c_str()), 1);
        std::remove(path.c_str());
        ASSERT_EQ(modelVertices.size(), vertices.size());
        ASSERT_EQ(static_cast<size_t>(faceCount), facesFromMemory.size());
        // The bound works out to 4 × text size / sizeof(Face) faces, half of what 8 bytes of face
        // storage per text byte would allow.
        EXPECT_GT(static_cast<size_t>(faceCount), 8 * c.text.size() / sizeof(Face) / 2); // cut by the file's bytes, not a block's
        EXPECT_EQ(std::memcmp(modelVertices.data(), vertices.data(), vertices.size() * sizeof(Vertex)), 0);
        // Both the vertex and the face arrays must be identical byte for byte to the load from
        // memory.
        EXPECT_EQ(std::memcmp(SceneFaces().data(), facesFromMemory.data(), static_cast<size_t>(faceCount) * sizeof(Face)), 0);
        EXPECT_EQ(ModelNormalsFromFile(), 1);
        EXPECT_EQ(ModelMeshObjects(), 2);
        ExpectConsistentScene();
    }
}
