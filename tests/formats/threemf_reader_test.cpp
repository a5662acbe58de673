// The 3MF reader: packages made here around a few lines of model XML. Transforms of build items
// and components compose in the file's row-vector order and units scale to millimetres; colours
// per triangle and per corner split shared vertices and drop alpha; packages and models that lie
// (sizes, CRCs, indices, cycles, nesting, inflate ratio) are refused with their reason and leave
// the model on screen as it was.
#include "formats/threemf_reader.h"
#include "support/scene_fixture.h"

#include "formats/threemf_model.h"
#include "formats/zip_package.h"
#include "scene/scene.h"
#include "support/allocation_meter.h"
#include "support/model_reads.h"
#include "support/zip_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Every test starts and ends with FreeScene, so a test sees only its own loads. In the refusal
// test, the one face and three vertices can come only from its own good package. Load returns what
// ReadIntoScene returns for a 3MF package: these tests expect 1 for a model read into the scene
// and 0 for a refusal.
class ThreeMfReaderTest : public ::testing::Test {
protected:
    void SetUp() override { FreeScene(); }
    void TearDown() override { FreeScene(); }
    static int Load(const std::string& package) { return ReadIntoScene(MODEL_FORMAT_3MF, package); }
};

// One triangle at (1, 2, 3), (0, 0, 0), (4, 0, 0) in the file's axes.
const std::string TRIANGLE_MESH = "<mesh><vertices><vertex x=\"1\" y=\"2\" z=\"3\"/><vertex x=\"0\" y=\"0\" z=\"0\"/>"
                                  "<vertex x=\"4\" y=\"0\" z=\"0\"/></vertices>"
                                  "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh>";

std::string Object(int id, const std::string& content, const std::string& attributes = std::string())
{
    // The attributes text is pasted straight after the id, so callers pass it with a leading
    // space, as in " pid=\"1\" pindex=\"1\"".
    return "<object id=\"" + std::to_string(id) + "\"" + attributes + ">" + content + "</object>";
}

std::string Component(int id, const std::string& transform = std::string())
{
    // An empty transform leaves the attribute out. The "plain" and "two items" cases rely on that
    // giving the mesh exactly as written.
    return "<component objectid=\"" + std::to_string(id) + "\"" +
           (transform.empty() ? std::string() : " transform=\"" + transform + "\"") + "/>";
}

std::string Item(int id, const std::string& transform = std::string())
{
    // Same rule as Component: with no transform the item places its object untouched, e.g. Item(1)
    // keeps the first vertex at (1, 2, 3).
    return "<item objectid=\"" + std::to_string(id) + "\"" +
           (transform.empty() ? std::string() : " transform=\"" + transform + "\"") + "/>";
}

// The file point (x, y, z) as the engine stores it: (x, z, y).
void ExpectVertexAt(size_t index, float x, float y, float z)
{
    // ASSERT_LT returns only from this helper, so a short vertex list skips the three coordinate
    // checks but the calling test carries on. The y and z comparisons are crossed because the
    // engine stores file z as its y.
    ASSERT_LT(index, modelVertices.size());
    EXPECT_NEAR(modelVertices[index].x, x, 1e-4f);
    EXPECT_NEAR(modelVertices[index].y, z, 1e-4f);
    EXPECT_NEAR(modelVertices[index].z, y, 1e-4f);
}

TEST_F(ThreeMfReaderTest, TransformsComposeAndUnitsScaleToMillimetres)
{
    // Twelve numbers: the 3x3 matrix by rows, then the translation.
    const std::string scaleTwo = "2 0 0 0 2 0 0 0 2 0 0 0";
    // A quarter turn about z (x' = -y, y' = x as row vectors) moved 5 along x.
    const std::string turn = "0 1 0 -1 0 0 0 0 1 5 0 0";
    // Each case builds a package from resources, build items and model attributes, then checks the
    // counts and the first stored vertex. Worked numbers: inch is 25.4 mm, so (1, 2, 3) becomes
    // (25.4, 50.8, 76.2). In the nested centimetre case, the turn gives (3, 1, 3), the outer
    // component adds 1 to z to give (3, 1, 4), and x10 gives (30, 10, 40).
    const struct {
        const char* note;
        std::string resources;
        std::string build;
        std::string modelAttributes;
        int vertices;
        int faces;
        float x, y, z; // the first vertex, in millimetres, file axes
    } cases[] = {
        {"plain", Object(1, TRIANGLE_MESH), Item(1), "", 3, 1, 1, 2, 3},
        {"inch", Object(1, TRIANGLE_MESH), Item(1), " unit=\"inch\"", 3, 1, 25.4f, 50.8f, 76.2f},
        {"micron", Object(1, TRIANGLE_MESH), Item(1), " unit=\"micron\"", 3, 1, 0.001f, 0.002f, 0.003f},
        {"item translation", Object(1, TRIANGLE_MESH), Item(1, "1 0 0 0 1 0 0 0 1 10 20 30"), "", 3, 1, 11, 22, 33},
        {"row-vector rotation", Object(1, TRIANGLE_MESH), Item(1, turn), "", 3, 1, 3, 1, 3},
        {"component scaled, then item moved",
         Object(1, TRIANGLE_MESH) + Object(2, "<components>" + Component(1, scaleTwo) + "</components>"),
         Item(2, "1 0 0 0 1 0 0 0 1 10 0 0"), "", 3, 1, 12, 4, 6},
        {"component turned inside a component moved, in centimetres",
         Object(1, TRIANGLE_MESH) + Object(2, "<components>" + Component(1, turn) + "</components>") +
             Object(3, "<components>" + Component(2, "1 0 0 0 1 0 0 0 1 0 0 1") + "</components>"),
         Item(3), " unit=\"centimeter\"", 3, 1, 30, 10, 40},
        {"one object, two items and a component twice",
         Object(1, TRIANGLE_MESH) + Object(2, "<components>" + Component(1) + Component(1) + "</components>"),
         Item(1) + Item(2), "", 9, 3, 1, 2, 3},
    };
    // In the last case, item 1 adds 3 vertices and item 2 adds 6 through its two components, for 9
    // vertices and 3 faces. Instances share no vertices. Vertex 0 still comes from item 1,
    // untransformed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // ModelLoadFailure is streamed only when the assertion fails, so the reason for an
        // unexpected refusal shows in the output.
        ASSERT_EQ(Load(ThreeMfPackage(ThreeMfModel(c.resources, c.build, c.modelAttributes))), 1) << ModelLoadFailure();
        EXPECT_EQ(vertexCount, c.vertices);
        EXPECT_EQ(faceCount, c.faces);
        ExpectVertexAt(0, c.x, c.y, c.z);
        // No case uses colour groups, so the reader must leave vertexColors empty rather than
        // filling it with a default.
        EXPECT_TRUE(vertexColors.empty());
    }
}

// The triangle (0,0,0), (1,0,0), (0,1,0) faces file +z (engine +y). A transform with a negative
// determinant must not turn a shape's volume inside out, so mirrored in x (by the item, by a
// component, or by both with a turn between) it still faces +z: the reader reverses its corners
// where the whole chain of transforms mirrors, and only there.
TEST_F(ThreeMfReaderTest, MirroringTransformKeepsTheFrontOutside)
{
    // The corners run (0,0,0) → (1,0,0) → (0,1,0), counter-clockwise seen from +z. So an
    // unmirrored read gives a normal along file +z.
    const std::string mesh = "<mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
                             "<vertex x=\"0\" y=\"1\" z=\"0\"/></vertices>"
                             "<triangles><triangle v1=\"0\" v2=\"1\" v3=\"2\"/></triangles></mesh>";
    const std::string plain = "1 0 0 0 1 0 0 0 1 0 0 0";
    // Its determinant is -1, so one mirror in the chain needs the corners reversed.
    const std::string mirrorX = "-1 0 0 0 1 0 0 0 1 0 0 0";
    const std::string mirrorY = "1 0 0 0 -1 0 0 0 1 0 0 0"; // with mirrorX: a half turn about z
    // Determinants multiply along the chain. "both mirror" is (-1)(-1) = +1, so no reversal.
    // "stretched and mirrored" is 3 * (-0.5) * 2 = -3 with a plain translating item, so it
    // reverses.
    const struct {
        const char* note;
        std::string component; // object 2's transform of object 1
        std::string item;      // the build item's transform of object 2
    } cases[] = {
        {"plain", plain, plain},
        {"item mirrors", plain, mirrorX},
        {"component mirrors", mirrorX, plain},
        {"both mirror: a half turn", mirrorX, mirrorY},
        {"stretched and mirrored", "3 0 0 0 -0.5 0 0 0 2 0 0 0", "1 0 0 0 1 0 0 0 1 7 8 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const std::string resources = Object(1, mesh) + Object(2, "<components>" + Component(1, c.component) + "</components>");
        ASSERT_EQ(Load(ThreeMfPackage(ThreeMfModel(resources, Item(2, c.item)))), 1) << ModelLoadFailure();
        ASSERT_EQ(faceCount, 1);
        // Engine y is file z, so a y component above 0.9 means the face still points up after
        // every chain, whether it mirrors or not.
        EXPECT_GT(FaceAt(0).faceNormal.y, 0.9f);
    }
}

// All four channels must match exactly, so a colour whose alpha was kept from the file would fail
// against the 255 expected below.
bool SameColour(const VertexColor& a, const VertexColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A square of two triangles sharing the edge 1-2, coloured by triangleAttributes[0] and [1].
std::string ColouredSquare(const std::string& groups, const std::string& objectAttributes,
                           const std::string& first, const std::string& second)
{
    // Vertices 1 and 2 are shared by both triangles. The reader may keep them shared only when
    // both triangles give them the same colour. first and second are pasted into each triangle
    // element and need a leading space.
    const std::string mesh = "<mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
                             "<vertex x=\"0\" y=\"1\" z=\"0\"/><vertex x=\"1\" y=\"1\" z=\"0\"/></vertices><triangles>"
                             "<triangle v1=\"0\" v2=\"1\" v3=\"2\"" + first + "/><triangle v1=\"2\" v2=\"1\" v3=\"3\"" +
                             second + "/></triangles></mesh>";
    // The mesh is object 9, so it clashes with no group id. The model element declares the m
    // prefix that the colour and texture groups use.
    return ThreeMfPackage(ThreeMfModel(groups + Object(9, mesh, objectAttributes), Item(9),
                                       " xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\""));
}

TEST_F(ThreeMfReaderTest, ColoursPerTriangleAndPerCornerSplitSharedVertices)
{
    // Group 1 holds red (the file gives alpha 00) and blue. Group 2 holds lime, 10/20/30 with
    // alpha C0, and white. Group 3 is a texture group with one coordinate.
    const std::string groups = "<basematerials id=\"1\"><base name=\"red\" displaycolor=\"#FF000000\"/>"
                               "<base name=\"blue\" displaycolor=\"#0000FF\"/></basematerials>"
                               "<m:colorgroup id=\"2\"><m:color color=\"#00ff00\"/><m:color color=\"#102030C0\"/>"
                               "<m:color color=\"#FFFFFF\"/></m:colorgroup>"
                               "<m:texture2dgroup id=\"3\" texid=\"7\"><m:tex2coord u=\"0\" v=\"0\"/></m:texture2dgroup>";
    // Every expected alpha is 255: #102030C0 is read as 16, 32, 48 with its C0 dropped, and red's
    // 00 alpha is dropped as well.
    const VertexColor red{255, 0, 0, 255}, blue{0, 0, 255, 255}, green{16, 32, 48, 255}, lime{0, 255, 0, 255};
    const VertexColor white{255, 255, 255, 255};
    // Worked cases: with one colour per triangle, the shared corners disagree and split, giving 6
    // vertices. An object pid without pindex uses entry 0 (lime), and a triangle with p1 but no
    // pid takes the object's group (green). In the per-corner case, vertex 1 is green and vertex 2
    // is white from both triangles, so 4 vertices. With the texture group, corner 0 is white, and
    // corners 1 and 2 take blue from the vertices the blue triangle shares.
    const struct {
        const char* note;
        std::string object;
        std::string first;
        std::string second;
        int vertices;
        VertexColor firstCorners[3];  // file corners 0, 1, 2 of each triangle
        VertexColor secondCorners[3];
    } cases[] = {
        {"one colour each, alpha dropped", "", " pid=\"1\" p1=\"0\"", " pid=\"1\" p1=\"1\"", 6, {red, red, red},
         {blue, blue, blue}},
        {"object default, one triangle its own", " pid=\"1\" pindex=\"1\"", "", " pid=\"2\" p1=\"0\"", 6,
         {blue, blue, blue}, {lime, lime, lime}},
        {"object default without pindex", " pid=\"2\"", "", " p1=\"1\"", 6, {lime, lime, lime}, {green, green, green}},
        {"per corner, shared corners agree", "", " pid=\"2\" p1=\"0\" p2=\"1\" p3=\"2\"",
         " pid=\"2\" p1=\"2\" p2=\"1\" p3=\"0\"", 4, {lime, green, white}, {white, green, lime}},
        {"texture group gives no colour: white where no triangle colours", "", " pid=\"3\" p1=\"0\"",
         " pid=\"1\" p1=\"1\"", 4, {white, blue, blue}, {blue, blue, blue}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        ASSERT_EQ(Load(ColouredSquare(groups, c.object, c.first, c.second)), 1) << ModelLoadFailure();
        EXPECT_EQ(vertexCount, c.vertices);
        ASSERT_EQ(faceCount, 2);
        ASSERT_EQ(vertexColors.size(), modelVertices.size());
        // Indexed by face, so face 0 is checked against firstCorners and face 1 against
        // secondCorners.
        const VertexColor* expected[2] = {c.firstCorners, c.secondCorners};
        for (int face = 0; face < 2; ++face) {
            // The engine swaps a triangle's second and third corners. File corner 1 is therefore
            // engine corner 2, and file corner 2 is engine corner 1.
            const int faceCorner[3] = {0, 2, 1}; // the engine's corners of file corners 0, 1, 2
            for (int corner = 0; corner < 3; ++corner) {
                const VertexColor& colour = vertexColors[static_cast<size_t>(FaceAt(face).vertex[faceCorner[corner]])];
                EXPECT_TRUE(SameColour(colour, expected[face][corner]))
                    << "face " << face << " corner " << corner << ": " << int(colour.r) << "," << int(colour.g) << ","
                    << int(colour.b) << "," << int(colour.a);
            }
        }
    }
    // The groups are defined but no triangle or object points at one, so nothing is coloured. The
    // four shared vertices stay unsplit and no colour array is made.
    ASSERT_EQ(Load(ColouredSquare(groups, "", "", "")), 1) << ModelLoadFailure();
    EXPECT_EQ(vertexCount, 4);
    EXPECT_TRUE(vertexColors.empty()) << "groups no triangle uses";
}

// The model requires both prefixes m and s. The reader knows the material namespace but not the
// slice namespace.
TEST_F(ThreeMfReaderTest, UnknownRequiredExtensionIsNotedAndTheCoreRead)
{
    const std::string materials = " xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\"";
    const std::string slice = " xmlns:s=\"http://schemas.microsoft.com/3dmanufacturing/slice/2015/07\"";
    ASSERT_EQ(Load(ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH), Item(1), materials + slice +
                                                                                    " requiredextensions=\"m s\""))),
              1)
        << ModelLoadFailure();
    EXPECT_EQ(faceCount, 1);
    // The note names the namespace URI it does not know, not the prefix s.
    EXPECT_NE(std::strstr(ModelLoadNote(), "http://schemas.microsoft.com/3dmanufacturing/slice/2015/07"), nullptr)
        << ModelLoadNote();
    // Known extensions stay out of the note, so "material" must not appear in it.
    EXPECT_EQ(std::strstr(ModelLoadNote(), "material"), nullptr) << ModelLoadNote();

    // After a load that noted something, a load requiring only known extensions must leave the
    // note empty, not keep the old text.
    ASSERT_EQ(Load(ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH), Item(1), materials + " requiredextensions=\"m\""))), 1);
    EXPECT_STREQ(ModelLoadNote(), "");
}

// The offset of the first occurrence of text in bytes.
size_t Find(const std::string& bytes, const std::string& text)
{
    // A missing text records a test failure, and the caller still gets npos.
    const size_t at = bytes.find(text);
    EXPECT_NE(at, std::string::npos) << text;
    return at;
}

void Poke32(std::string& bytes, size_t at, uint32_t value)
{
    // Writes value little-endian as ZIP stores it: 0x7FFFFFF0 becomes F0 FF FF 7F.
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    }
}

// The central directory entry of the part named name (its record starts 46 bytes before it).
size_t DirectoryEntryOf(const std::string& bytes, const std::string& name)
{
    // The central directory follows every local header and its data, so the last occurrence of the
    // name is its directory record. That record's fixed part is 46 bytes, so the record starts 46
    // bytes before the name.
    const size_t at = bytes.rfind(name);
    EXPECT_NE(at, std::string::npos) << name;
    return at - 46;
}

std::string Nested(int depth)
{
    // depth opening <g> tags, then as many closing ones, well-formed but nested depth levels deep.
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<g>";
    }
    for (int i = 0; i < depth; ++i) {
        text += "</g>";
    }
    return text;
}

TEST_F(ThreeMfReaderTest, PackagesAndModelsThatLieAreRefusedAndKeepTheModel)
{
    // The model text is found in this package as plain bytes, so its entry is stored, not
    // deflated.
    const std::string good = ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH), Item(1)));
    std::string sizeLies = good;
    // Record fields, from the ZIP format: +8 general flags (bit 0 is encryption), +10 compression
    // method, +20 compressed size, +24 uncompressed size, +42 local header offset.
    Poke32(sizeLies, DirectoryEntryOf(sizeLies, "3D/3dmodel.model") + 20, 0x7FFFFFF0); // compressed size
    std::string offsetLies = good;
    Poke32(offsetLies, DirectoryEntryOf(offsetLies, "3D/3dmodel.model") + 42, 0x10000000);
    std::string storedSizesDiffer = good;
    // In a stored entry both sizes should be the same, so an uncompressed size of 3 contradicts
    // the compressed size.
    Poke32(storedSizesDiffer, DirectoryEntryOf(storedSizesDiffer, "3D/3dmodel.model") + 24, 3);
    std::string crcLies = good;
    // Changes one byte of the stored model text without touching its directory record. The
    // recorded CRC-32 then no longer matches the bytes.
    crcLies[Find(crcLies, "<vertex x=\"1\"") + 10] = '7';
    // The true argument deflates the model, so a declared size of 100000 is more than its stream
    // can give.
    std::string deflateCut = ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH), Item(1)), true);
    Poke32(deflateCut, DirectoryEntryOf(deflateCut, "3D/3dmodel.model") + 24, 100000); // more than it inflates to
    std::string bzip2 = good;
    // Method 12 is bzip2 in the ZIP format; the reader accepts only deflate.
    bzip2[DirectoryEntryOf(bzip2, "3D/3dmodel.model") + 10] = 12;
    std::string encrypted = good;
    encrypted[DirectoryEntryOf(encrypted, "3D/3dmodel.model") + 8] = 1;
    std::string zip64 = good;
    // With no archive comment, the end-of-directory record is the last 22 bytes. Its directory
    // offset sits at byte 16 of the record, which is 6 from the end. 0xFFFFFFFF there means the
    // real offset is in zip64 records.
    Poke32(zip64, zip64.size() - 6, 0xFFFFFFFF); // the directory's offset
    // 8u << 20 is 8 MiB of spaces, deflated. That is small in the archive but large once inflated.
    const std::string bomb = MakeZip({{"_rels/.rels", "<Relationships><Relationship Target=\"/3D/3dmodel.model\" "
                                                      "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
                                                      "</Relationships>"},
                                      {"3D/3dmodel.model", std::string(8u << 20, ' '), true}});
    // Object 1 holds object 2, and object 2 holds itself and object 1, so following components
    // never ends.
    const std::string cycle = "<components>" + Component(2) + Component(1) + "</components>";
    std::string chain = Object(1, TRIANGLE_MESH);
    // Objects 2 to COMPONENT_DEPTH_LIMIT + 2 each hold the one before. From the item down to the
    // mesh, that is COMPONENT_DEPTH_LIMIT + 1 component links, one past the limit.
    for (int id = 2; id <= COMPONENT_DEPTH_LIMIT + 2; ++id) {
        chain += Object(id, "<components>" + Component(id - 1) + "</components>");
    }
    // Each failure is a part of the reason text, matched with strstr, not the whole message.
    const struct {
        const char* note;
        std::string package;
        const char* failure;
    } cases[] = {
        {"not a zip", "solid x\nendsolid x\n", "not a zip package"},
        {"no relationships", MakeZip({{"3D/3dmodel.model", "<model/>"}}), "without its relationships part"},
        {"relationships name no model",
         MakeZip({{"_rels/.rels", "<Relationships><Relationship Target=\"/a\" Type=\"other\"/></Relationships>"}}),
         "name no 3D model part"},
        {"model part missing", MakeZip({{"_rels/.rels", "<Relationships><Relationship Target=\"/3D/x.model\" "
                                                        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
                                                        "</Relationships>"}}),
         "model part missing"},
        {"compressed size past the archive", sizeLies, "outside the archive"},
        {"local header offset past the archive", offsetLies, "outside the archive"},
        {"stored sizes differ", storedSizesDiffer, "sizes differ"},
        {"CRC-32", crcLies, "CRC-32"},
        {"deflate shorter than declared", deflateCut, "damaged or not its declared size"},
        {"bzip2", bzip2, "other than deflate"},
        {"encrypted", encrypted, "encrypted"},
        {"zip64", zip64, "zip64"},
        {"zip bomb", bomb, "inflates to more than"},
        {"deep XML", ThreeMfPackage(ThreeMfModel(Nested(100000), Item(1))), "nested deeper"},
        {"not well-formed", ThreeMfPackage("<model><resources></model>"), "not well-formed"},
        {"vertex index out of range",
         ThreeMfPackage(ThreeMfModel(Object(1, "<mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/></vertices><triangles>"
                                               "<triangle v1=\"0\" v2=\"0\" v3=\"1\"/></triangles></mesh>"),
                                     Item(1))),
         "outside its mesh"},
        {"negative index", ThreeMfPackage(ThreeMfModel(Object(1, "<mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/>"
                                                                 "</vertices><triangles><triangle v1=\"0\" v2=\"0\" v3=\"-1\"/>"
                                                                 "</triangles></mesh>"),
                                                       Item(1))),
         "three vertex indices"},
        {"coordinate not a number",
         ThreeMfPackage(ThreeMfModel(Object(1, "<mesh><vertices><vertex x=\"0\" y=\"a\" z=\"0\"/></vertices></mesh>"), Item(1))),
         "not a number"},
        {"infinite transform", ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH), Item(1, "1 0 0 0 1 0 0 0 1 inf 0 0"))),
         "twelve finite numbers"},
        {"NaN component transform",
         ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH) + Object(2, "<components>" + Component(1, "1 0 0 0 1 0 0 0 nan 0 0 0") + "</components>"),
                                     Item(2))),
         "twelve finite numbers"},
        {"eleven numbers", ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH), Item(1, "1 0 0 0 1 0 0 0 1 0 0"))),
         "twelve finite numbers"},
        {"component cycle",
         ThreeMfPackage(ThreeMfModel(Object(1, "<components>" + Component(2) + "</components>") + Object(2, cycle), Item(1))),
         "contain themselves"},
        {"object containing itself",
         ThreeMfPackage(ThreeMfModel(Object(2, "<components>" + Component(2) + "</components>"), Item(2))),
         "contain themselves"},
        {"components too deep", ThreeMfPackage(ThreeMfModel(chain, Item(COMPONENT_DEPTH_LIMIT + 2))), "deeper than 32"},
        {"missing object", ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH), Item(5))), "does not exist"},
        {"colour index outside its group",
         ColouredSquare("<basematerials id=\"1\"><base name=\"a\" displaycolor=\"#FF0000\"/></basematerials>", "",
                        " pid=\"1\" p1=\"0\"", " pid=\"1\" p1=\"1\""),
         "outside its group"},
        {"colour not hex", ColouredSquare("<basematerials id=\"1\"><base displaycolor=\"red\"/></basematerials>", "", "", ""),
         "#RRGGBB"},
        {"unknown unit", ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH), Item(1), " unit=\"furlong\"")), "3MF unit"},
        {"empty build", ThreeMfPackage(ThreeMfModel(Object(1, TRIANGLE_MESH), "")), "no vertices"},
    };
    // The good model must be on screen first. Each refused case then checks that it still holds 1
    // face and 3 vertices.
    ASSERT_EQ(Load(good), 1) << ModelLoadFailure();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // A refusal returns 0, records MODEL_REFUSED and leaves the scene unchanged. All three are
        // checked for every case.
        EXPECT_EQ(Load(c.package), 0);
        EXPECT_EQ(LastModelLoad(), MODEL_REFUSED);
        EXPECT_NE(std::strstr(ModelLoadFailure(), c.failure), nullptr) << ModelLoadFailure();
        EXPECT_EQ(faceCount, 1);
        EXPECT_EQ(vertexCount, 3);
    }
}

// The bomb's 8 MiB are refused from the directory's sizes, before anything is inflated.
TEST_F(ThreeMfReaderTest, ZipBombIsRefusedBeforeItInflates)
{
    // The same 8 MiB deflated entry as the refusal test's bomb, built before the meter exists.
    ModelInput input = InputOf(MakeZip({{"_rels/.rels", "<Relationships><Relationship Target=\"/3D/3dmodel.model\" "
                                                        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>"
                                                        "</Relationships>"},
                                        {"3D/3dmodel.model", std::string(8u << 20, ' '), true}}));
    ModelRead read;
    AllocationMeter meter;
    // ReadThreeMfModel is called directly, without going through the scene, so the meter sees only
    // this read.
    EXPECT_EQ(ReadThreeMfModel(input, read), 0);
    // Peak allocation stays under 1 MiB, far below the 8 MiB the entry would inflate to. This
    // shows the size in the directory refused it before any inflating.
    EXPECT_LT(meter.PeakBytes(), size_t{1} << 20);
}

TEST_F(ThreeMfReaderTest, ZipEntriesAreFoundWithoutRegardToCaseAndInflated)
{
    // 0xCBF43926 is the standard CRC-32 check value for "123456789".
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    std::string text;
    // 20000 vertex tags, about 300 KB of repetitive text, so the deflated entry is much larger
    // once inflated.
    for (int i = 0; i < 20000; ++i) {
        text += "<vertex x=\"" + std::to_string(i) + "\"/>";
    }
    const std::string archive = MakeZip({{"a.txt", "stored"}, {"3D/3DModel.model", text, true}});
    ZipEntry entry{};
    const char* failure = "";
    // The name differs from the stored "3D/3DModel.model" only in case. 16 is its length, and 1
    // means found.
    ASSERT_EQ(FindZipEntry(archive.data(), archive.size(), "3d/3dmodel.MODEL", 16, entry, &failure), 1) << failure;
    std::vector<char> read;
    // The 1 MiB limit covers the inflated text. The result carries one extra byte, a terminating
    // NUL, checked below.
    ASSERT_TRUE(ReadZipEntry(archive.data(), archive.size(), entry, 1u << 20, read, &failure)) << failure;
    ASSERT_EQ(read.size(), text.size() + 1);
    EXPECT_EQ(std::string(read.data(), text.size()), text);
    EXPECT_EQ(read.back(), '\0');
    // A limit one byte under the text's size must refuse the entry.
    EXPECT_FALSE(ReadZipEntry(archive.data(), archive.size(), entry, text.size() - 1, read, &failure));
    // 0 means not found. This is a plain absence, unlike the damaged archives refused above.
    EXPECT_EQ(FindZipEntry(archive.data(), archive.size(), "b.txt", 5, entry, &failure), 0);
}

} // namespace
