#include "scene/mesh_builder.h"

#include "geometry/visibility.h"
#include "scene/reader_support.h"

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

} // namespace

int CommitMesh(MeshBuild& build)
{
    std::vector<Vertex> eye;
    std::vector<Vertex> screen;
    try {
        if (build.vertices.empty()) {
            std::vector<Face>().swap(build.faces);
        }
        if (build.vertices.size() > static_cast<size_t>(INT32_MAX) || build.faces.size() > static_cast<size_t>(INT32_MAX)) {
            return 0;
        }
        ReleaseSurplus(build.vertices);
        ReleaseSurplus(build.faces);
        // Written once front to back: large pages save a fault per small page (see reader_support).
        ReserveLarge(eye, build.vertices.size());
        ReserveLarge(screen, build.vertices.size());
        eye.assign(build.vertices.size(), Vertex{});
        screen.assign(build.vertices.size(), Vertex{});
    } catch (const std::bad_alloc&) {
        return 0;
    }
    const bool normalsGiven = build.normalsGiven.size() == build.faces.size();
    for (size_t i = 0; i < build.faces.size(); ++i) {
        Face& face = build.faces[i];
        if (CornerOutside(face, build.vertices.size())) {
            face.vertex[0] = face.vertex[1] = face.vertex[2] = 0;
            face.faceNormal = Vec3{0.0f, 0.0f, 0.0f};
            face.normal[0] = face.normal[1] = face.normal[2] = face.faceNormal;
            continue;
        }
        CompleteNormals(face, build.vertices, normalsGiven ? build.normalsGiven[i] : 0);
    }

    modelVertices.swap(build.vertices);
    faces.swap(build.faces);
    eyeVertices.swap(eye);
    screenVertices.swap(screen);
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
    return 1;
}
