// Shared test scaffolding for scene-based tests.
#include "support/scene_fixture.h"

#include "formats/mesh_builder.h"
#include "geometry/visibility.h"

void SceneTest::SetUp()
{
    FreeScene();
    InitScene();
    modelLoaded = 0;
    fogEnabled = 1;
    renderMethod = RENDER_PERSPECTIVE_FOG;
    camRotX = camRotY = camRotZ = 0.0f;
    pixels.assign(static_cast<size_t>(FrameBufferPitch(VIEW_WIDTH)) * VIEW_HEIGHT, 0);
    AttachFrameBuffer(pixels.data(), VIEW_WIDTH, VIEW_HEIGHT);
}

void SceneTest::TearDown()
{
    FreeScene();
    camRotX = camRotY = camRotZ = 0.0f; // InitScene leaves the camera turn to whoever set it

    AttachFrameBuffer(nullptr, 0, 0);
}

int SceneTest::CountPixelsNot(uint16_t background) const
{
    int count = 0;
    for (int32_t y = 0; y < frameBuffer.height; ++y) {
        for (int32_t x = 0; x < frameBuffer.width; ++x) {
            count += FrameRow(y)[x] != background ? 1 : 0;
        }
    }
    return count;
}

void CopyFaceNormalsToCorners()
{
    normalStore = NORMALS_OF_FACE;
    std::vector<Vec3>().swap(meshNormals);
}

void SetMesh(const std::vector<Vec3>& positions, const std::vector<std::array<int32_t, 3>>& corners)
{
    MeshBuild build;
    for (const Vec3& p : positions) {
        build.vertices.push_back({p.x, p.y, p.z, 1.0f, 0.0f, 0});
    }
    for (const std::array<int32_t, 3>& face : corners) {
        build.triangles.push_back({{face[0], face[1], face[2]}});
    }
    FreeMesh();
    ASSERT_EQ(CommitMesh(build), 1);
    eyeVertices.assign(positions.size(), Vertex{});
}

Face FaceAt(int32_t f)
{
    Face face;
    GatherFace(f, face);
    return face;
}

std::vector<Face> SceneFaces()
{
    std::vector<Face> all(static_cast<size_t>(faceCount));
    for (int32_t f = 0; f < faceCount; ++f) {
        GatherFace(f, all[static_cast<size_t>(f)]);
    }
    return all;
}

void SetCubeMesh(float size)
{
    const float h = size / 2.0f;
    // Corner i has x = bit 0, y = bit 1, z = bit 2 (0 -> -h, 1 -> +h).
    std::vector<Vec3> positions;
    for (int i = 0; i < 8; ++i) {
        positions.push_back({(i & 1) ? h : -h, (i & 2) ? h : -h, (i & 4) ? h : -h});
    }
    // Each side as two triangles wound so that the right-hand normal points outwards.
    const std::vector<std::array<int32_t, 3>> corners = {
        {0, 2, 1}, {1, 2, 3},  // z = -h, normal -z
        {4, 5, 6}, {5, 7, 6},  // z = +h
        {0, 1, 4}, {1, 5, 4},  // y = -h
        {2, 6, 3}, {3, 6, 7},  // y = +h
        {0, 4, 2}, {2, 4, 6},  // x = -h
        {1, 3, 5}, {3, 7, 5},  // x = +h
    };
    SetMesh(positions, corners);
}
