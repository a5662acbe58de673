// A reader may give its mesh as face records or in the compact form (triangles with what the file
// gives per vertex or per triangle): both commit to the same scene.
#include "formats/mesh_builder.h"
#include "support/scene_fixture.h"

#include "formats/reader_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The compact form of two triangles, (0, 1, 2) and (0, 2, 3), sharing the diagonal 0–2 over four
// vertices; each test adds normals, texture coordinates, face records or a bad triangle to it.
MeshBuild Quad()
{
    MeshBuild build;
    build.vertices = {{0, 0, 0, 1, 0, 0}, {10, 0, 0, 1, 0, 0}, {10, 10, 0, 1, 0, 0}, {0, 10, 1, 1, 0, 0}};
    build.triangles = {{{0, 1, 2}}, {{0, 2, 3}}};
    return build;
}

bool SameVec(const Vec3& a, const Vec3& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every test starts from a fresh scene and frees it after, so globals such as faceCount,
// normalStore and meshNormals hold only that test's commit.
class MeshBuilderTest : public ::testing::Test {
protected:
    void SetUp() override { InitScene(); }
    void TearDown() override { FreeScene(); }
};

// The face records are built by hand from the compact form: each corner takes its vertex's normal
// and texture coordinate, and each face is marked CORNER_NORMALS_GIVEN. Both forms must then give
// byte-identical faces.
TEST_F(MeshBuilderTest, CompactFormCommitsAsTheFaceRecordsItStandsFor)
{
    const Vec3 normals[4] = {{0, 0, -1}, {0, 0.6f, -0.8f}, {0.6f, 0, -0.8f}, {0, -0.6f, -0.8f}};
    const TexCoord uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    MeshBuild compact = Quad();
    compact.vertexNormals.assign(normals, normals + 4);
    compact.vertexTexCoords.assign(uv, uv + 4);

    MeshBuild records;
    records.vertices = compact.vertices;
    for (const FaceCorners& triangle : compact.triangles) {
        Face face{};
        for (int corner = 0; corner < 3; ++corner) {
            face.vertex[corner] = triangle.vertex[corner];
            face.normal[corner] = normals[triangle.vertex[corner]];
            face.texCoord[corner] = uv[triangle.vertex[corner]];
        }
        records.faces.push_back(face);
        records.normalsGiven.push_back(CORNER_NORMALS_GIVEN);
    }

    // The records commit first. Their SceneFaces copy is the reference, and the second commit
    // replaces the scene.
    ASSERT_EQ(CommitFiniteMesh(records), MESH_COMMITTED);
    const std::vector<Face> expected = SceneFaces();
    ASSERT_EQ(CommitFiniteMesh(compact), MESH_COMMITTED);
    ASSERT_EQ(faceCount, 2);
    for (size_t f = 0; f < 2; ++f) {
        const Face face = FaceAt(static_cast<int32_t>(f));
        EXPECT_EQ(std::memcmp(&face, &expected[f], sizeof(Face)), 0) << "face " << f;
    }
    // The commit consumes the compact arrays and leaves them empty.
    EXPECT_TRUE(compact.triangles.empty() && compact.vertexNormals.empty() && compact.vertexTexCoords.empty());
}

TEST_F(MeshBuilderTest, CompactFormTriangleNormalsLightEveryCornerAndBadIndicesGiveAnEmptyFace)
{
    MeshBuild compact = Quad();
    // Index 9 is past the four vertices. The checks below expect this face to come out with every
    // corner on vertex 0 and zero normals.
    compact.triangles.push_back({{0, 1, 9}}); // a corner outside the model
    // There is one normal per triangle, the bad one included. Triangle 1's normal must reach all
    // three of its corners.
    compact.triangleNormals = {{0, 0, -1}, {0, 0.6f, -0.8f}, {1, 0, 0}};
    ASSERT_EQ(CommitMesh(compact), 1);
    ASSERT_EQ(faceCount, 3);
    for (int corner = 0; corner < 3; ++corner) {
        EXPECT_TRUE(SameVec(FaceAt(1).normal[corner], Vec3{0, 0.6f, -0.8f}));
        EXPECT_EQ(FaceAt(2).vertex[corner], 0);
        EXPECT_TRUE(SameVec(FaceAt(2).normal[corner], Vec3{0, 0, 0}));
    }
    // No normals given: the corners take the face normal computed from the positions.
    MeshBuild bare = Quad();
    ASSERT_EQ(CommitMesh(bare), 1);
    for (int corner = 0; corner < 3; ++corner) {
        EXPECT_TRUE(SameVec(FaceAt(0).normal[corner], FaceAt(0).faceNormal));
    }
}

// 1.0f / 0.0f is +infinity. One such normal refuses the whole mesh rather than just its face.
TEST_F(MeshBuilderTest, CompactFormWithANonFiniteNormalIsRefused)
{
    MeshBuild compact = Quad();
    compact.vertexNormals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, 1.0f / 0.0f}};
    EXPECT_EQ(CommitFiniteMesh(compact), MESH_NOT_FINITE);
}

// Face records with the given corner normals and texture coordinates per (face, corner), from a
// value per vertex unless a row changes one corner: what the commit stores them as, and the faces
// gathered back bit for bit.
TEST_F(MeshBuilderTest, FaceRecordsGoIntoTheSmallestStoreThatKeepsEveryCorner)
{
    const Vec3 normals[4] = {{0, 0, -1}, {0, 0.6f, -0.8f}, {0.6f, 0, -0.8f}, {0, -0.6f, -0.8f}};
    const TexCoord uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    enum Given { NONE, BY_VERTEX, SPLIT_CORNER, BY_FACE };
    const struct {
        Given normals;
        Given texCoords;
        NormalStore normalStore;
        TexCoordStore texCoordStore;
        const char* note;
    } rows[] = {
        {NONE, NONE, NORMALS_OF_FACE, TEXCOORDS_NONE, "nothing given: face normals, no texture coordinates"},
        {BY_VERTEX, BY_VERTEX, NORMALS_PER_VERTEX, TEXCOORDS_PER_VERTEX, "every vertex's corners agree"},
        {SPLIT_CORNER, SPLIT_CORNER, NORMALS_PER_CORNER, TEXCOORDS_PER_CORNER, "one corner of vertex 2 differs"},
        {BY_FACE, BY_VERTEX, NORMALS_PER_FACE, TEXCOORDS_PER_VERTEX, "one normal per face, unlike its vertices"},
    };
    // Each row turns Quad's triangles into face records, then clears the triangles, so only the
    // records are committed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.note);
        MeshBuild build = Quad();
        for (const FaceCorners& triangle : build.triangles) {
            Face face{};
            for (int corner = 0; corner < 3; ++corner) {
                const int32_t v = triangle.vertex[corner];
                face.vertex[corner] = v;
                // BY_FACE takes the face's own index, 0 or 1, into the normal table, so all three
                // corners of a face share a normal that differs from their vertices'.
                face.normal[corner] = row.normals == BY_FACE ? normals[build.faces.size()] : normals[v];
                face.texCoord[corner] = row.texCoords == NONE ? TexCoord{0, 0} : uv[v];
            }
            build.faces.push_back(face);
        }
        build.triangles.clear();
        // Face 1's corner 1 is vertex 2. Changing it alone makes vertex 2's two corners disagree,
        // which no per-vertex store can hold.
        build.faces[1].normal[1].x = row.normals == SPLIT_CORNER ? 0.5f : build.faces[1].normal[1].x;
        build.faces[1].texCoord[1].u = row.texCoords == SPLIT_CORNER ? 0.5f : build.faces[1].texCoord[1].u;
        // A zero entry marks a face with no given normals, so the commit computes them.
        build.normalsGiven.assign(2, row.normals == NONE ? 0 : CORNER_NORMALS_GIVEN);
        // The copy is committed so that build keeps the given values to compare against.
        MeshBuild copy = build;
        ASSERT_EQ(CommitFiniteMesh(copy), MESH_COMMITTED);
        const std::vector<Face> expected = SceneFaces(); // completed: face normals computed
        EXPECT_EQ(normalStore, row.normalStore);
        EXPECT_EQ(texCoordStore, row.texCoordStore);
        for (size_t f = 0; f < 2; ++f) {
            for (int corner = 0; corner < 3; ++corner) {
                // With nothing given, each corner must hold the face normal the commit computed.
                const Vec3 given = row.normals == NONE ? expected[f].faceNormal : build.faces[f].normal[corner];
                EXPECT_TRUE(SameVec(expected[f].normal[corner], given)) << f << " " << corner;
                const TexCoord& texCoord = build.faces[f].texCoord[corner];
                EXPECT_EQ(std::memcmp(&expected[f].texCoord[corner], &texCoord, sizeof(TexCoord)), 0);
                EXPECT_EQ(expected[f].vertex[corner], build.faces[f].vertex[corner]);
            }
        }
    }
}

// A corner outside the model empties its face (zero normals) although the other faces' normals
// are per vertex: the face keeps them exactly, the store making room for it.
TEST_F(MeshBuilderTest, AnEmptyFaceKeepsItsZeroNormalsBesideNormalsPerVertex)
{
    const Vec3 normals[4] = {{0, 0, -1}, {0, 0.6f, -0.8f}, {0.6f, 0, -0.8f}, {0, -0.6f, -0.8f}};
    MeshBuild compact = Quad();
    compact.vertexNormals.assign(normals, normals + 4);
    // With normals per vertex and no texture coordinates, the store keeps one normal per vertex
    // (4) and no texture coordinates.
    ASSERT_EQ(CommitMesh(compact), 1);
    EXPECT_EQ(normalStore, NORMALS_PER_VERTEX);
    EXPECT_EQ(meshNormals.size(), 4u);
    EXPECT_EQ(texCoordStore, TEXCOORDS_NONE);
    EXPECT_TRUE(meshTexCoords.empty());

    MeshBuild hostile = Quad();
    hostile.vertexNormals.assign(normals, normals + 4);
    // Index -1 is before the first vertex. It empties this face just as an index past the end
    // does.
    hostile.triangles.push_back({{2, 3, -1}});
    ASSERT_EQ(CommitMesh(hostile), 1);
    ASSERT_EQ(faceCount, 3);
    for (int corner = 0; corner < 3; ++corner) {
        EXPECT_EQ(FaceAt(2).vertex[corner], 0);
        EXPECT_TRUE(SameVec(FaceAt(2).normal[corner], Vec3{0, 0, 0}));
        // Face 0 must still read back its vertices' normals exactly, even though the store now
        // also holds face 2's zero normals.
        EXPECT_TRUE(SameVec(FaceAt(0).normal[corner], normals[FaceAt(0).vertex[corner]]));
    }
    // The empty face's plane gets a zero normal too.
    EXPECT_TRUE(SameVec(facePlanes[2].normal, Vec3{0, 0, 0}));
}

} // namespace
