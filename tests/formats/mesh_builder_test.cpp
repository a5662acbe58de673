// A reader may give its mesh as face records or in the compact form (triangles with what the file
// gives per vertex or per triangle): both commit to the same scene.
#include "formats/mesh_builder.h"

#include "formats/reader_support.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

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

class MeshBuilderTest : public ::testing::Test {
protected:
    void SetUp() override { InitScene(); }
    void TearDown() override { FreeScene(); }
};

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

    ASSERT_EQ(CommitFiniteMesh(records), MESH_COMMITTED);
    const std::vector<Face> expected = faces;
    ASSERT_EQ(CommitFiniteMesh(compact), MESH_COMMITTED);
    ASSERT_EQ(faceCount, 2);
    for (size_t f = 0; f < 2; ++f) {
        EXPECT_EQ(std::memcmp(&faces[f], &expected[f], sizeof(Face)), 0) << "face " << f;
    }
    EXPECT_TRUE(compact.triangles.empty() && compact.vertexNormals.empty() && compact.vertexTexCoords.empty());
}

TEST_F(MeshBuilderTest, CompactFormTriangleNormalsLightEveryCornerAndBadIndicesGiveAnEmptyFace)
{
    MeshBuild compact = Quad();
    compact.triangles.push_back({{0, 1, 9}}); // a corner outside the model
    compact.triangleNormals = {{0, 0, -1}, {0, 0.6f, -0.8f}, {1, 0, 0}};
    ASSERT_EQ(CommitMesh(compact), 1);
    ASSERT_EQ(faceCount, 3);
    for (int corner = 0; corner < 3; ++corner) {
        EXPECT_TRUE(SameVec(faces[1].normal[corner], Vec3{0, 0.6f, -0.8f}));
        EXPECT_EQ(faces[2].vertex[corner], 0);
        EXPECT_TRUE(SameVec(faces[2].normal[corner], Vec3{0, 0, 0}));
    }
    // No normals given: the corners take the face normal computed from the positions.
    MeshBuild bare = Quad();
    ASSERT_EQ(CommitMesh(bare), 1);
    for (int corner = 0; corner < 3; ++corner) {
        EXPECT_TRUE(SameVec(faces[0].normal[corner], faces[0].faceNormal));
    }
}

TEST_F(MeshBuilderTest, CompactFormWithANonFiniteNormalIsRefused)
{
    MeshBuild compact = Quad();
    compact.vertexNormals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, 1.0f / 0.0f}};
    EXPECT_EQ(CommitFiniteMesh(compact), MESH_NOT_FINITE);
}

} // namespace
