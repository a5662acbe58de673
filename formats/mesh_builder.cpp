#include "formats/mesh_builder.h"

#include "geometry/visibility.h"
#include "formats/reader_support.h"

#include <cmath>
#include <cstddef>
#include <new>

namespace {

template <typename T>
void ReleaseSurplus(std::vector<T>& array)
{
    if (array.capacity() / 2 > array.size()) {
        std::vector<T>(array).swap(array);
    }
}

bool CornerOutside(const Face& face, size_t vertexTotal)
{
    for (int32_t index : face.vertex) {
        if (index < 0 || static_cast<size_t>(index) >= vertexTotal) {
            return true;
        }
    }
    return false;
}

// Normals for one face: the computed face normal where the file gave none, a corner without
// its own normal takes the face's.
void CompleteNormals(Face& face, const std::vector<Vertex>& vertices, uint8_t given)
{
    if ((given & FACE_NORMAL_GIVEN) == 0) {
        face.faceNormal = FaceNormalOf(vertices[static_cast<size_t>(face.vertex[0])],
                                       vertices[static_cast<size_t>(face.vertex[1])],
                                       vertices[static_cast<size_t>(face.vertex[2])]);
    }
    for (int corner = 0; corner < 3; ++corner) {
        if ((given & (1 << corner)) == 0) {
            face.normal[corner] = face.faceNormal;
        }
    }
}

bool Finite(float value)
{
    return std::isfinite(value);
}

bool FiniteVertices(const std::vector<Vertex>& vertices)
{
    for (const Vertex& vertex : vertices) {
        if (!Finite(vertex.x) || !Finite(vertex.y) || !Finite(vertex.z)) {
            return false;
        }
    }
    return true;
}

// The face's normals and texture coordinates as the reader left them, before any are computed.
bool FiniteFace(const Face& face)
{
    for (int corner = 0; corner < 3; ++corner) {
        const Vec3& normal = face.normal[corner];
        const TexCoord& texCoord = face.texCoord[corner];
        if (!Finite(normal.x) || !Finite(normal.y) || !Finite(normal.z) || !Finite(texCoord.u) || !Finite(texCoord.v)) {
            return false;
        }
    }
    return true;
}

// Completes every face (CompleteNormals, or the empty face when a corner lies outside the model)
// in the one pass over the faces a load makes after its reader. With checkFinite, a face whose
// given normals or texture coordinates are not all finite stops the pass: false, build then half
// completed.
bool CompleteFaces(MeshBuild& build, bool checkFinite)
{
    const bool normalsGiven = build.normalsGiven.size() == build.faces.size();
    const size_t vertexTotal = build.vertices.size();
    for (size_t i = 0; i < build.faces.size(); ++i) {
        Face& face = build.faces[i];
        if (checkFinite && !FiniteFace(face)) {
            return false;
        }
        if (CornerOutside(face, vertexTotal)) {
            face.vertex[0] = face.vertex[1] = face.vertex[2] = 0;
            face.faceNormal = Vec3{0.0f, 0.0f, 0.0f};
            face.normal[0] = face.normal[1] = face.normal[2] = face.faceNormal;
            continue;
        }
        CompleteNormals(face, build.vertices, normalsGiven ? build.normalsGiven[i] : 0);
    }
    return true;
}

// Gives a compact build its face records, which the commit below installs. Out of memory
// leaves build as it was.
bool ExpandTriangles(MeshBuild& build)
{
    if (build.triangles.empty()) {
        return true;
    }
    const size_t count = build.triangles.size();
    const bool byVertex = !build.vertexNormals.empty() && build.vertexNormals.size() == build.vertices.size();
    const bool byTriangle = !byVertex && build.triangleNormals.size() == count;
    const bool texCoords = !build.vertexTexCoords.empty() && build.vertexTexCoords.size() == build.vertices.size();
    const size_t vertexTotal = build.vertices.size();
    try {
        std::vector<Face> faces;
        ReserveLarge(faces, count); // on large pages, as the readers' own arrays: a fault per 4 KiB page costs more than the rest
        faces.resize(count);        // zero
        std::vector<uint8_t> given(byVertex || byTriangle ? count : 0, CORNER_NORMALS_GIVEN);
        for (size_t i = 0; i < count; ++i) {
            Face& face = faces[i];
            for (int corner = 0; corner < 3; ++corner) {
                const int32_t index = build.triangles[i].vertex[corner];
                face.vertex[corner] = index;
                const bool inside = index >= 0 && static_cast<size_t>(index) < vertexTotal;
                if (byVertex && inside) {
                    face.normal[corner] = build.vertexNormals[static_cast<size_t>(index)];
                } else if (byTriangle) {
                    face.normal[corner] = build.triangleNormals[i];
                }
                if (texCoords && inside) {
                    face.texCoord[corner] = build.vertexTexCoords[static_cast<size_t>(index)];
                }
            }
        }
        build.faces.swap(faces);
        build.normalsGiven.swap(given);
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::vector<FaceCorners>().swap(build.triangles);
    std::vector<Vec3>().swap(build.vertexNormals);
    std::vector<Vec3>().swap(build.triangleNormals);
    std::vector<TexCoord>().swap(build.vertexTexCoords);
    return true;
}

MeshCommit CommitBuild(MeshBuild& build, bool checkFinite)
{
    if (!ExpandTriangles(build)) {
        return MESH_OUT_OF_MEMORY;
    }
    if (build.vertices.empty()) {
        std::vector<Face>().swap(build.faces);
    }
    if (checkFinite && !FiniteVertices(build.vertices)) {
        return MESH_NOT_FINITE;
    }
    if (build.vertices.size() > static_cast<size_t>(INT32_MAX) || build.faces.size() > static_cast<size_t>(INT32_MAX)) {
        return MESH_OUT_OF_MEMORY;
    }
    if (!CompleteFaces(build, checkFinite)) {
        return MESH_NOT_FINITE;
    }
    if (build.vertexColors.size() != build.vertices.size()) {
        std::vector<VertexColor>().swap(build.vertexColors);
    }
    if (!build.faces.empty() || build.pointNormals.size() != build.vertices.size()) {
        std::vector<Vec3>().swap(build.pointNormals);
    }
    for (const Vec3& normal : build.pointNormals) {
        if (checkFinite && (!Finite(normal.x) || !Finite(normal.y) || !Finite(normal.z))) {
            return MESH_NOT_FINITE;
        }
    }
    try {
        ReleaseSurplus(build.vertices);
        ReleaseSurplus(build.faces);
    } catch (const std::bad_alloc&) {
        return MESH_OUT_OF_MEMORY;
    }

    modelVertices.swap(build.vertices);
    faces.swap(build.faces);
    vertexColors.swap(build.vertexColors);
    pointNormals.swap(build.pointNormals);
    // The OpenGL mode's eye positions are made by its first frame (EnsureEyeVertices).
    std::vector<Vertex>().swap(eyeVertices);
    // The new faces' tables are derived by the first pass that reads them (EnsureFaceData), so
    // the load holds no more than the mesh.
    std::vector<FacePlane>().swap(facePlanes);
    std::vector<FaceCorners>().swap(faceCorners);
    frameScale = 1.0f; // a framing belongs to the model it was made for
    frameCenter = Vec3{0.0f, 0.0f, 0.0f};
    vertexCount = static_cast<int32_t>(modelVertices.size());
    faceCount = static_cast<int32_t>(faces.size());
    std::vector<Vertex>().swap(build.vertices);
    std::vector<Face>().swap(build.faces);
    std::vector<uint8_t>().swap(build.normalsGiven);
    std::vector<VertexColor>().swap(build.vertexColors);
    std::vector<Vec3>().swap(build.pointNormals);
    return MESH_COMMITTED;
}

} // namespace

int CommitMesh(MeshBuild& build)
{
    return CommitBuild(build, false) == MESH_COMMITTED ? 1 : 0;
}

MeshCommit CommitFiniteMesh(MeshBuild& build)
{
    return CommitBuild(build, true);
}

size_t BuildTriangleCount(const MeshBuild& build)
{
    return build.faces.empty() ? build.triangles.size() : build.faces.size();
}
