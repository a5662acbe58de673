// The glTF reader on small documents built here: node transforms (and a mirroring one), strips
// and fans, v turned over; files outside the model's folder, URIs with a scheme, GLB chunk lengths
// that lie, accessors outside their buffers, node cycles and deep JSON are refused, the model kept.
#include "formats/gltf_reader.h"
#include "support/scene_fixture.h"

#include "formats/reader_support.h"
#include "frame/frame_driver.h"
#include "scene/scene.h"
#include "support/model_reads.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Base64(const std::string& bytes)
{
    const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        group |= i + 1 < bytes.size() ? static_cast<uint8_t>(bytes[i + 1]) << 8 : 0;
        group |= i + 2 < bytes.size() ? static_cast<uint8_t>(bytes[i + 2]) : 0;
        out += digits[group >> 18 & 63];
        out += digits[group >> 12 & 63];
        out += i + 1 < bytes.size() ? digits[group >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? digits[group & 63] : '=';
    }
    return out;
}

std::string FloatBytes(const std::vector<float>& values)
{
    std::string out(values.size() * 4, '\0');
    std::memcpy(&out[0], values.data(), out.size());
    return out;
}

// Positions (0,0,0), (1,0,0), (0,1,0), (1,1,0) then texture coordinates, as one buffer.
const std::string BUFFER = FloatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0.25f, 1, 0, 0, 1, 1, 1});

// A document with one mesh of one primitive (mode) drawn by node 0 with the given node fields.
std::string Document(int mode, const std::string& nodeFields, const std::string& bufferUri,
                     const std::string& extraNodes = "", const std::string& positionAccessor = "\"count\": 4")
{
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
      "nodes": [{"mesh": 0)" + nodeFields + "}" + extraNodes + R"(],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "mode": )" + std::to_string(mode) + R"(}]}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", )" + positionAccessor + R"(},
                    {"bufferView": 1, "componentType": 5126, "type": "VEC2", "count": 4}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 32}],
      "buffers": [{"byteLength": 80, "uri": ")" + bufferUri + R"("}]})";
}

const std::string EMBEDDED = "data:application/octet-stream;base64," + Base64(BUFFER);

class GltfReaderTest : public ::testing::Test {
protected:
    void SetUp() override { FreeScene(); }
    void TearDown() override { FreeScene(); }
    static int Load(const std::string& text, const std::string& folder = "")
    {
        return ReadIntoScene(MODEL_FORMAT_GLTF, text, folder);
    }
};

TEST_F(GltfReaderTest, ModesTransformsAndTextureCoordinates)
{
    const struct {
        int mode;
        std::string node;
        int faces;
        float x1; // engine x of vertex 1
        float z1; // engine z of vertex 1 (glTF z turned over)
        int corner1; // vertex at face 0's corner 1
    } cases[] = {
        {4, "", 1, 1.0f, -0.0f, 2},                               // TRIANGLES: 4 vertices hold one triangle
        {5, "", 2, 1.0f, -0.0f, 2},                               // TRIANGLE_STRIP
        {6, "", 2, 1.0f, -0.0f, 0},                               // TRIANGLE_FAN: first is (1, 2, 0)
        {4, R"(, "translation": [10, 20, 30])", 1, 11.0f, -30.0f, 2},
        {4, R"(, "matrix": [2,0,0,0, 0,2,0,0, 0,0,2,0, 0,0,0,1])", 1, 2.0f, -0.0f, 2},
        {4, R"(, "rotation": [0, 0.70710678, 0, 0.70710678])", 1, 0.0f, 1.0f, 2}, // 90 degrees about Y
        {4, R"(, "scale": [-1, 1, 1])", 1, -1.0f, -0.0f, 1},                  // mirrored: corners swapped back
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.node);
        ASSERT_EQ(Load(Document(c.mode, c.node, EMBEDDED)), 1) << ModelLoadFailure();
        EXPECT_EQ(vertexCount, 4);
        ASSERT_EQ(faceCount, c.faces);
        EXPECT_NEAR(modelVertices[1].x, c.x1, 1e-6f);
        EXPECT_NEAR(modelVertices[1].z, c.z1, 1e-6f);
        EXPECT_EQ(FaceAt(0).vertex[1], c.corner1);
    }
    ASSERT_EQ(Load(Document(4, "", EMBEDDED)), 1);
    EXPECT_EQ(FaceAt(0).texCoord[0].v, 0.75f); // v = 1 - 0.25: glTF's v runs down the image
    EXPECT_LT(FaceAt(0).faceNormal.z, 0.0f);   // counter-clockwise from +Z faces the eye
}

// A POINTS primitive's NORMAL (here the position accessor read again) lights its points: each
// normal turned as the node turns the points (a mirror turns it over, as it does the points) and
// made unit length; a zero normal stays zero. Triangles, or points without NORMAL, give none.
TEST_F(GltfReaderTest, NormalsOfPointsPrimitivesBecomePointNormals)
{
    const auto withNormals = [](int mode, const std::string& node) {
        std::string document = Document(mode, node, EMBEDDED);
        const std::string texCoords = R"("TEXCOORD_0": 1)";
        return document.replace(document.find(texCoords), texCoords.size(), texCoords + R"(, "NORMAL": 0)");
    };
    const float half = 0.70710678f;
    const struct {
        const char* note;
        std::string document;
        std::vector<Vec3> normals; // engine axes: glTF z turned over
    } cases[] = {
        {"points", withNormals(0, ""), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {half, half, 0}}},
        {"turned 90 degrees about Y", withNormals(0, R"(, "rotation": [0, 0.70710678, 0, 0.70710678])"),
         {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, half, half}}},
        {"mirrored", withNormals(0, R"(, "scale": [-1, 1, 1])"), {{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {-half, half, 0}}},
        {"scaled unevenly", withNormals(0, R"(, "scale": [4, 1, 1])"), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0.24253563f, 0.9701425f, 0}}},
        {"triangles", withNormals(4, ""), {}},
        {"points without NORMAL", Document(0, "", EMBEDDED), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_EQ(Load(c.document), 1) << ModelLoadFailure();
        ASSERT_EQ(pointNormals.size(), c.normals.size());
        for (size_t i = 0; i < c.normals.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_NEAR(pointNormals[i].x, c.normals[i].x, 1e-6f);
            EXPECT_NEAR(pointNormals[i].y, c.normals[i].y, 1e-6f);
            EXPECT_NEAR(pointNormals[i].z, c.normals[i].z, 1e-6f);
        }
    }
}

// Mesh 0: a cube of side 100 about the origin, each side of four vertices with the side's normal
// and two triangles wound counter-clockwise from outside. Mesh 1: its mirror image in x written
// out (x of positions and normals negated, each triangle's last two corners swapped). Both drawn
// by the given nodes (JSON objects; the roots are the nodes no other node names as a child).
std::string CubeDocument(const std::string& nodes)
{
    struct Side {
        float n[3], u[3], v[3]; // outward normal; u x v = n
    };
    const Side sides[] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    std::string buffer;
    for (const float mirror : {1.0f, -1.0f}) {
        std::vector<float> positions, normals;
        std::string indices;
        for (const Side& side : sides) {
            const float corner[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            const uint16_t first = static_cast<uint16_t>(positions.size() / 3);
            for (const auto& c : corner) {
                for (int axis = 0; axis < 3; ++axis) {
                    const float sign = axis == 0 ? mirror : 1.0f;
                    positions.push_back(sign * 50.0f * (side.n[axis] + c[0] * side.u[axis] + c[1] * side.v[axis]));
                    normals.push_back(sign * side.n[axis]);
                }
            }
            const int order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
            for (const int k : order[mirror < 0.0f ? 1 : 0]) {
                const uint16_t index = static_cast<uint16_t>(first + k);
                indices.append(reinterpret_cast<const char*>(&index), 2);
            }
        }
        buffer += FloatBytes(positions) + FloatBytes(normals) + indices;
    }
    std::string accessors, views;
    for (int mesh = 0; mesh < 2; ++mesh) {
        const int base = 648 * mesh;
        accessors += std::string(mesh == 0 ? "" : ", ") +
                     R"({"bufferView": )" + std::to_string(3 * mesh) + R"(, "componentType": 5126, "type": "VEC3", "count": 24},
            {"bufferView": )" + std::to_string(3 * mesh + 1) + R"(, "componentType": 5126, "type": "VEC3", "count": 24},
            {"bufferView": )" + std::to_string(3 * mesh + 2) + R"(, "componentType": 5123, "type": "SCALAR", "count": 36})";
        views += std::string(mesh == 0 ? "" : ", ") +
                 R"({"buffer": 0, "byteOffset": )" + std::to_string(base) + R"(, "byteLength": 288},
            {"buffer": 0, "byteOffset": )" + std::to_string(base + 288) + R"(, "byteLength": 288},
            {"buffer": 0, "byteOffset": )" + std::to_string(base + 576) + R"(, "byteLength": 72})";
    }
    return R"({"asset": {"version": "2.0"}, "nodes": [)" + nodes + R"(],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]},
                 {"primitives": [{"attributes": {"POSITION": 3, "NORMAL": 4}, "indices": 5}]}],
      "accessors": [)" + accessors + R"(], "bufferViews": [)" + views + R"(],
      "buffers": [{"byteLength": 1296, "uri": "data:application/octet-stream;base64,)" + Base64(buffer) + R"("}]})";
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// A node whose global transform mirrors (a negative determinant, from its own scale or matrix or
// from a parent's) draws its triangles with the front outside, as glTF has it: every face normal
// points away from the cube's centre and every corner normal (turned by the inverse transpose)
// agrees with it. Two mirrors make a turn, which keeps the file's winding.
TEST_F(GltfReaderTest, MirroringNodesKeepFacesAndNormalsOutside)
{
    const struct {
        const char* note;
        std::string nodes;
    } cases[] = {
        {"plain", R"({"mesh": 0, "translation": [80, 0, 0]})"},
        {"scale -1 in x", R"({"mesh": 0, "translation": [-80, 0, 0], "scale": [-1, 1, 1]})"},
        {"scale -2 in z, stretched", R"({"mesh": 0, "scale": [3, 1, -2]})"},
        {"mirroring matrix", R"({"mesh": 0, "matrix": [1,0,0,0, 0,-1,0,0, 0,0,1,0, 5,6,7,1]})"},
        {"mirrored and turned", R"({"mesh": 0, "rotation": [0, 0.38268343, 0, 0.92387953], "scale": [1, -1, 1]})"},
        {"two mirrors: a half turn", R"({"mesh": 0, "scale": [-1, -1, 1]})"},
        {"mirroring parent", R"({"children": [1], "scale": [-1, 1, 1]}, {"mesh": 0, "translation": [0, 40, 0]})"},
        {"parent and child mirror", R"({"children": [1], "scale": [-1, 1, 1]}, {"mesh": 0, "scale": [1, 1, -1]})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_EQ(Load(CubeDocument(c.nodes)), 1) << ModelLoadFailure();
        ASSERT_EQ(faceCount, 12);
        Vec3 centre{0, 0, 0};
        for (const Vertex& v : modelVertices) {
            centre = {centre.x + v.x / vertexCount, centre.y + v.y / vertexCount, centre.z + v.z / vertexCount};
        }
        for (int32_t f = 0; f < faceCount; ++f) {
            SCOPED_TRACE(f);
            const Face face = FaceAt(f);
            const Vertex& corner = modelVertices[static_cast<size_t>(face.vertex[0])];
            EXPECT_GT(Dot(face.faceNormal, {corner.x - centre.x, corner.y - centre.y, corner.z - centre.z}), 0.0f);
            for (const Vec3& normal : face.normal) {
                EXPECT_GT(Dot(normal, face.faceNormal), 0.99f);
            }
        }
    }
}

class GltfMirrorFrameTest : public SceneTest {};

// A node that mirrors the cube in x draws exactly what the cube mirrored in its file draws, beside
// a plain cube, in every method and from a view that shows three sides of each: no side culled
// inside out, none lit from behind.
TEST_F(GltfMirrorFrameTest, AMirroringNodeDrawsAsTheMirroredMeshWrittenOut)
{
    const std::string right = R"({"mesh": 0, "translation": [80, 0, 0]}, )";
    const std::string documents[2] = {CubeDocument(right + R"({"mesh": 1, "translation": [-80, 0, 0]})"),
                                      CubeDocument(right + R"({"mesh": 0, "translation": [-80, 0, 0], "scale": [-1, 1, 1]})")};
    for (int method = 0; method < RENDER_METHOD_COUNT; ++method) {
        SCOPED_TRACE(method);
        std::vector<uint16_t> frames[2];
        int32_t drawn[2] = {0, 0};
        for (int k = 0; k < 2; ++k) {
            ASSERT_EQ(ReadIntoScene(MODEL_FORMAT_GLTF, documents[k]), 1) << ModelLoadFailure();
            renderMethod = static_cast<RenderMethod>(method);
            rotX = 25.0f;
            rotY = 35.0f;
            drawn[k] = RenderSceneSoftware();
            for (int32_t y = 0; y < VIEW_HEIGHT; ++y) {
                frames[k].insert(frames[k].end(), FrameRow(y), FrameRow(y) + VIEW_WIDTH);
            }
        }
        EXPECT_EQ(drawn[0], 12) << "three sides of each cube, two triangles a side";
        EXPECT_EQ(drawn[1], drawn[0]);
        size_t differing = 0;
        for (size_t i = 0; i < frames[0].size(); ++i) {
            differing += frames[0][i] != frames[1][i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u);
    }
}

// The document with its scene's node list replaced.
std::string Scenes(const std::string& nodes, std::string document)
{
    const std::string scenes = R"("scenes": [{"nodes": [0]}])";
    return document.replace(document.find(scenes), scenes.size(), R"("scenes": [{"nodes": )" + nodes + "}]");
}

// A GLB of the document's JSON and BUFFER as its BIN chunk (the document names no buffer URI).
std::string Glb(const std::string& json)
{
    auto word = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    std::string text = json;
    text.append((4 - text.size() % 4) % 4, ' ');
    const std::string body = word(static_cast<uint32_t>(text.size())) + "JSON" + text +
                             word(static_cast<uint32_t>(BUFFER.size())) + std::string("BIN\0", 4) + BUFFER;
    return std::string("glTF\2\0\0\0", 8) + word(static_cast<uint32_t>(12 + body.size())) + body;
}

// An image in a buffer view that runs past its buffer (an offset of 2^40 or 2^64 - 4, a length of
// 2^31 - 1 or 2^28 over the 80-byte buffer, or a few bytes past its end) is refused before
// tinygltf would hand the image callback a pointer past the buffer; the model on screen stays. A
// view inside gives the texture its bytes.
TEST_F(GltfReaderTest, ImageViewsOutsideTheirBufferAreRefused)
{
    ASSERT_EQ(Load(Document(4, "", EMBEDDED)), 1);
    const struct {
        const char* view;
        bool inside;
    } cases[] = {
        {R"({"buffer": 0, "byteOffset": 1099511627776, "byteLength": 4})", false},
        {R"({"buffer": 0, "byteOffset": 18446744073709551612, "byteLength": 8})", false},
        {R"({"buffer": 0, "byteOffset": 0, "byteLength": 2147483647})", false},
        {R"({"buffer": 0, "byteOffset": 0, "byteLength": 268435456})", false},
        {R"({"buffer": 0, "byteOffset": 76, "byteLength": 8})", false},
        {R"({"byteLength": 8, "byteOffset": 73, "buffer": 0})", false},
        {R"({"buffer": 0, "byteOffset": 72, "byteLength": 8})", true},
        {R"({"buffer": 0, "byteLength": 80})", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.view);
        std::string doc = Document(4, "", "");
        const std::string noUri = R"(, "uri": "")";
        doc.replace(doc.find(noUri), noUri.size(), "");
        doc.replace(doc.find("\"mode\""), 6, "\"material\": 0, \"mode\"");
        const std::string lastView = R"("byteLength": 32}])";
        doc.replace(doc.find(lastView), lastView.size(), R"("byteLength": 32}, )" + std::string(c.view) + "]");
        doc.insert(doc.find("\"accessors\""), R"("materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
            "textures": [{"source": 0}], "images": [{"bufferView": 2, "mimeType": "image/png"}],)");
        modelTextureBytes = {1, 2, 3};
        if (c.inside) {
            ASSERT_EQ(Load(Glb(doc)), 1) << ModelLoadFailure();
            const std::string view = std::strstr(c.view, "72") != nullptr ? BUFFER.substr(72, 8) : BUFFER;
            EXPECT_EQ(std::string(modelTextureBytes.begin(), modelTextureBytes.end()), view);
        } else {
            EXPECT_EQ(Load(Glb(doc)), 0);
            EXPECT_STREQ(ModelLoadFailure(), "glTF image buffer view outside its buffer");
            EXPECT_EQ(vertexCount, 4);
        }
    }
}

// Two primitives of one quad each, the first coloured by COLOR_0 of the given type and component
// type (floats, or normalized unsigned bytes or shorts), the second without colours.
std::string ColorDocument(const std::string& type, int componentType, const std::string& colorBytes)
{
    const std::string buffer = FloatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) + colorBytes;
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "COLOR_0": 1}, "mode": 6},
                                 {"attributes": {"POSITION": 0}, "mode": 6}]}],
      "accessors": [{"bufferView": 0, "componentType": 5126, "type": "VEC3", "count": 4},
                    {"bufferView": 1, "componentType": )" + std::to_string(componentType) +
           R"(, "normalized": true, "type": ")" + type + R"(", "count": 4}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                      {"buffer": 0, "byteOffset": 48, "byteLength": )" + std::to_string(colorBytes.size()) + R"(}],
      "buffers": [{"byteLength": )" + std::to_string(buffer.size()) +
           R"(, "uri": "data:application/octet-stream;base64,)" + Base64(buffer) + R"("}]})";
}

TEST_F(GltfReaderTest, VertexColoursOfEveryComponentType)
{
    std::string ushorts;
    for (uint16_t value : {65535, 0, 0, 0, 65535, 0, 0, 0, 65535, 32896, 32896, 32896}) {
        ushorts.append(reinterpret_cast<const char*>(&value), 2);
    }
    const struct {
        const char* name;
        std::string document;
        uint8_t lastAlpha;
    } cases[] = {
        {"float RGBA", ColorDocument("VEC4", 5126, FloatBytes({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 0.5f, 0.5f, 0.5f, 0.5f})), 128},
        {"float RGB", ColorDocument("VEC3", 5126, FloatBytes({1, 0, 0, 0, 1, 0, 0, 0, 1, 0.5f, 0.5f, 0.5f})), 255},
        {"byte RGBA", ColorDocument("VEC4", 5121, std::string("\xFF\0\0\xFF\0\xFF\0\xFF\0\0\xFF\xFF\x80\x80\x80\x80", 16)), 128},
        {"short RGB", ColorDocument("VEC3", 5123, ushorts), 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Load(c.document), 1) << ModelLoadFailure();
        ASSERT_EQ(vertexCount, 8);
        ASSERT_EQ(vertexColors.size(), 8u);
        EXPECT_EQ(vertexColors[0].r, 255);
        EXPECT_EQ(vertexColors[0].g, 0);
        EXPECT_EQ(vertexColors[1].g, 255);
        EXPECT_EQ(vertexColors[2].b, 255);
        EXPECT_EQ(vertexColors[3].r, 128);
        EXPECT_EQ(vertexColors[3].a, c.lastAlpha);
        for (size_t v = 4; v < 8; ++v) {
            EXPECT_EQ(vertexColors[v].r + vertexColors[v].g + vertexColors[v].b + vertexColors[v].a, 4 * 255);
        }
    }
    ASSERT_EQ(Load(Document(4, "", EMBEDDED)), 1);
    EXPECT_TRUE(vertexColors.empty());
}

TEST_F(GltfReaderTest, ANodeUsedTwiceDrawsTwice)
{
    const std::string doc = Document(4, R"(, "children": [1])", EMBEDDED, R"(, {"mesh": 0, "translation": [5, 0, 0]})");
    ASSERT_EQ(Load(doc), 1) << ModelLoadFailure();
    EXPECT_EQ(vertexCount, 8);
    EXPECT_EQ(modelVertices[5].x, 6.0f);
}

// One triangle whose POSITION accessor is sparse: the given base fields ("bufferView": 0 or
// none), then its substitutions, sparseCount indices (uint16 1 and 3) into values (5, 0, 0) and
// (7, 7, 7).
std::string SparseDocument(const std::string& baseView, int sparseCount, int indexType = 5123)
{
    std::string indices(4, '\0');
    const uint16_t at[2] = {1, 3};
    std::memcpy(&indices[0], at, sizeof at);
    const std::string buffer = FloatBytes({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0}) + indices + FloatBytes({5, 0, 0, 7, 7, 7});
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
      "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}],
      "accessors": [{)" + baseView + R"("componentType": 5126, "type": "VEC3", "count": 4,
                     "sparse": {"count": )" + std::to_string(sparseCount) + R"(,
                                "indices": {"bufferView": 1, "componentType": )" + std::to_string(indexType) + R"(},
                                "values": {"bufferView": 2}}}],
      "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 48}, {"buffer": 0, "byteOffset": 48, "byteLength": 4},
                      {"buffer": 0, "byteOffset": 52, "byteLength": 24}],
      "buffers": [{"byteLength": 76, "uri": "data:application/octet-stream;base64,)" + Base64(buffer) + R"("}]})";
}

TEST_F(GltfReaderTest, SparseAccessorsAreMadeWhole)
{
    ASSERT_EQ(Load(SparseDocument(R"("bufferView": 0, )", 2)), 1) << ModelLoadFailure();
    ASSERT_EQ(vertexCount, 4);
    const float withBase[4] = {0, 5, 0, 7}; // x of each vertex: the base's, 1 and 3 substituted
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(modelVertices[static_cast<size_t>(v)].x, withBase[v]) << "vertex " << v;
    }
    EXPECT_EQ(modelVertices[2].y, 1.0f);
    ASSERT_EQ(Load(SparseDocument("", 2)), 1) << ModelLoadFailure();
    const float withoutBase[4] = {0, 5, 0, 7}; // zeros, 1 and 3 substituted
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(modelVertices[static_cast<size_t>(v)].x, withoutBase[v]) << "vertex " << v;
    }
    EXPECT_EQ(modelVertices[2].y, 0.0f);

    const char* reason = "glTF POSITION accessor outside its buffer or not three floats";
    const struct {
        std::string data;
        const char* note;
    } refused[] = {
        {SparseDocument(R"("bufferView": 0, )", 3), "more substitutions than the views hold"},
        {SparseDocument(R"("bufferView": 0, )", 1, 5125), "a 32-bit index (bytes 1, 0, 3, 0) far outside the four vertices"},
        {SparseDocument(R"("bufferView": 0, )", 2, 5126), "float indices"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(Load(c.data), 0);
        EXPECT_STREQ(ModelLoadFailure(), reason);
        EXPECT_EQ(vertexCount, 4) << "the model kept";
    }
}

TEST_F(GltfReaderTest, RefusedFilesKeepTheModel)
{
    ASSERT_EQ(Load(Document(4, "", EMBEDDED)), 1);
    const std::string folder = ::testing::TempDir();
    std::string glb = std::string("glTF\2\0\0\0", 8);
    const std::string json = "{\"asset\":{\"version\":\"2.0\"}}";
    auto word = [](uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    const std::string binGlb = glb + word(20 + 28 + 12) + word(28) + "JSON" + json + " ";
    std::string deep = "{\"asset\":{\"version\":\"2.0\"},\"extras\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
    const struct {
        std::string data;
        const char* reason;
    } cases[] = {
        {Document(4, "", "../model.bin"), "glTF buffer outside the model's folder"},
        {Document(4, "", "sub/../../model.bin"), "glTF buffer outside the model's folder"},
        {Document(4, "", "%2e%2e/model.bin"), "glTF buffer outside the model's folder"},
        {Document(4, "", "/etc/passwd"), "glTF buffer outside the model's folder"},
        {Document(4, "", "http://example.com/model.bin"), "glTF buffer outside the model's folder"},
        {glb + word(1000) + word(28) + "JSON" + json, "glb chunk lengths do not fit the file"},
        {glb + word(48) + word(0xFFFFFFF0u) + "JSON" + json, "glb chunk lengths do not fit the file"},
        {binGlb + word(4000) + std::string("BIN\0abcd", 8), "glb chunk lengths do not fit the file"},
        {Document(4, "", EMBEDDED, "", "\"count\": 5"), "glTF POSITION accessor outside its buffer or not three floats"},
        {Document(4, "", EMBEDDED, "", "\"count\": 4, \"byteOffset\": 4000000000"),
         "glTF POSITION accessor outside its buffer or not three floats"},
        {Document(4, R"(, "children": [0])", EMBEDDED), "glTF node hierarchy with a cycle"},
        {Document(4, "", EMBEDDED, R"(, {"children": [2]}, {"children": [1]})"), "glTF node hierarchy with a cycle"},
        {Document(4, R"(, "children": [2])", EMBEDDED, R"(, {"children": [2]}, {"mesh": 0})"), "glTF node with two parents"},
        {Document(4, R"(, "children": [1, 1])", EMBEDDED, R"(, {"mesh": 0}, {})"), "glTF node listed twice among its parent's children"},
        {Document(4, R"(, "children": [1, 1, 1])", EMBEDDED, R"(, {"mesh": 0})"), "glTF nodes name more children than there are nodes"},
        {Scenes("[0, 1]", Document(4, R"(, "children": [1])", EMBEDDED, R"(, {"mesh": 0})")),
         "glTF scene root that is also a child node"},
        {Scenes("[0, 0]", Document(4, "", EMBEDDED)), "glTF scene lists a node twice"},
        {std::string("glTF\1\0\0\0", 8) + binGlb.substr(8), "GLB version 1; version 2 is read"},
        {Document(4, R"(, "children": [7])", EMBEDDED), "glTF node index outside the node list"},
        {deep, "glTF JSON nested too deeply"},
        {"{\"asset\": ", "glTF file tinygltf cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.substr(0, 60));
        EXPECT_EQ(Load(c.data, folder), 0);
        EXPECT_STREQ(ModelLoadFailure(), c.reason);
        EXPECT_EQ(faceCount, 1);
        EXPECT_EQ(vertexCount, 4);
    }
}

TEST_F(GltfReaderTest, AnImageOutsideTheFolderIsNoTexture)
{
    const std::string material = R"("materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
        "textures": [{"source": 0}], "images": [{"uri": "IMAGE"}],)";
    for (const std::string& uri : {std::string("skin.png"), std::string("../skin.png"), std::string("file:///skin.png")}) {
        SCOPED_TRACE(uri);
        std::string doc = Document(4, "", EMBEDDED);
        doc.replace(doc.find("\"mode\""), 6, "\"material\": 0, \"mode\"");
        std::string withImages = material;
        withImages.replace(withImages.find("IMAGE"), 5, uri);
        doc.insert(doc.find("\"accessors\""), withImages);
        modelTextureFile = "previous.png";
        ASSERT_EQ(Load(doc, "models/"), 1) << ModelLoadFailure();
        EXPECT_EQ(modelTextureFile, uri == "skin.png" ? "models/skin.png" : "");
    }
}

} // namespace
