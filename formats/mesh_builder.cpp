#include "formats/mesh_builder.h"

#include "geometry/visibility.h"
#include "formats/reader_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

// The scene's mesh arrays as a commit builds them, installed only once all are made. Each large
// one asks for large pages (ReserveLarge) before it is written, as the readers' arrays do.
struct MeshArrays {
    std::vector<FaceCorners> corners;
    std::vector<FacePlane> planes;
    NormalStore normalStore = NORMALS_OF_FACE;
    std::vector<Vec3> normals;
    TexCoordStore texCoordStore = TEXCOORDS_NONE;
    std::vector<TexCoord> texCoords;
};

template <typename T>
bool SameBits(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Which stores can hold a corner value exactly, found in one pass over the corners: one value per
// vertex (its corners agree bit for bit: perVertex then holds it, zero for a vertex no face uses),
// one per face (a face's three corners agree), or none (every corner equals ofFace(f), bit for
// bit). valueOf(f, c) is corner c of face f as the face record would hold it.
template <typename Value>
struct StoreFit {
    bool ofFace = true;
    bool perVertex = true;
    bool perFace = true;
    std::vector<Value> byVertex;
};

template <typename Value, typename ValueOf, typename OfFace>
void FindStoreFit(const std::vector<FaceCorners>& corners, size_t vertexTotal, ValueOf valueOf, OfFace ofFace,
                  StoreFit<Value>& fit)
{
    ReserveLarge(fit.byVertex, vertexTotal);
    fit.byVertex.assign(vertexTotal, Value{});
    std::vector<uint8_t> seen(vertexTotal, 0);
    for (size_t f = 0; f < corners.size() && (fit.ofFace || fit.perVertex || fit.perFace); ++f) {
        const Value values[3] = {valueOf(f, 0), valueOf(f, 1), valueOf(f, 2)};
        if (fit.ofFace) {
            const Value face = ofFace(f);
            fit.ofFace = SameBits(values[0], face) && SameBits(values[1], face) && SameBits(values[2], face);
        }
        if (fit.perFace) {
            fit.perFace = SameBits(values[0], values[1]) && SameBits(values[0], values[2]);
        }
        for (int c = 0; c < 3 && fit.perVertex; ++c) {
            const size_t vertex = static_cast<size_t>(corners[f].vertex[c]);
            if (seen[vertex] == 0) {
                seen[vertex] = 1;
                fit.byVertex[vertex] = values[c];
            } else if (!SameBits(fit.byVertex[vertex], values[c])) {
                fit.perVertex = false;
            }
        }
    }
    if (!fit.perVertex) {
        std::vector<Value>().swap(fit.byVertex);
    }
}

// Every corner's value, three per face in face order, into store (large pages asked for first).
// Throws std::bad_alloc.
template <typename Value, typename ValueOf>
void StorePerCorner(std::vector<Value>& store, size_t faceTotal, ValueOf valueOf)
{
    ReserveLarge(store, 3 * faceTotal);
    store.resize(3 * faceTotal);
    for (size_t f = 0; f < faceTotal; ++f) {
        for (int c = 0; c < 3; ++c) {
            store[3 * f + static_cast<size_t>(c)] = valueOf(f, c);
        }
    }
}

// The corner normals into the smallest store that holds them exactly (none, per vertex or per
// face, whichever is smaller, else per corner); none without looking when every corner's normal is
// its face's (ofFace). Throws std::bad_alloc.
template <typename NormalOf>
void StoreNormals(MeshArrays& arrays, size_t vertexTotal, bool ofFace, NormalOf normalOf)
{
    const size_t count = arrays.corners.size();
    if (ofFace) {
        arrays.normalStore = NORMALS_OF_FACE;
        return;
    }
    StoreFit<Vec3> fit;
    FindStoreFit<Vec3>(arrays.corners, vertexTotal, normalOf, [&arrays](size_t f) { return arrays.planes[f].normal; },
                       fit);
    if (fit.ofFace) {
        arrays.normalStore = NORMALS_OF_FACE;
    } else if (fit.perVertex && (!fit.perFace || vertexTotal <= count)) {
        arrays.normalStore = NORMALS_PER_VERTEX;
        arrays.normals.swap(fit.byVertex);
    } else if (fit.perFace) {
        arrays.normalStore = NORMALS_PER_FACE;
        ReserveLarge(arrays.normals, count);
        arrays.normals.resize(count);
        for (size_t f = 0; f < count; ++f) {
            arrays.normals[f] = normalOf(f, 0);
        }
    } else {
        arrays.normalStore = NORMALS_PER_CORNER;
        StorePerCorner(arrays.normals, count, normalOf);
    }
}

// The texture coordinates likewise: none (all at 0, 0, which none given means), per vertex, else
// per corner. Throws std::bad_alloc.
template <typename TexCoordOf>
void StoreTexCoords(MeshArrays& arrays, size_t vertexTotal, bool noneGiven, TexCoordOf texCoordOf)
{
    const size_t count = arrays.corners.size();
    if (noneGiven) {
        arrays.texCoordStore = TEXCOORDS_NONE;
        return;
    }
    StoreFit<TexCoord> fit;
    fit.perFace = false; // no per-face store: a face's corners rarely share one place on the texture
    FindStoreFit<TexCoord>(arrays.corners, vertexTotal, texCoordOf, [](size_t) { return TexCoord{0.0f, 0.0f}; }, fit);
    if (fit.ofFace) {
        arrays.texCoordStore = TEXCOORDS_NONE;
    } else if (fit.perVertex) {
        arrays.texCoordStore = TEXCOORDS_PER_VERTEX;
        arrays.texCoords.swap(fit.byVertex);
    } else {
        arrays.texCoordStore = TEXCOORDS_PER_CORNER;
        StorePerCorner(arrays.texCoords, count, texCoordOf);
    }
}

// The plane of every face: its normal as normalOf(f) gives it and corner 0's position.
template <typename FaceNormalAt>
void StorePlanes(MeshArrays& arrays, const std::vector<Vertex>& vertices, FaceNormalAt normalOf)
{
    const size_t count = arrays.corners.size();
    ReserveLarge(arrays.planes, count); // each page first touched by the plane written to it
    for (size_t f = 0; f < count; ++f) {
        const Vertex& corner = vertices[static_cast<size_t>(arrays.corners[f].vertex[0])];
        arrays.planes.push_back({normalOf(f), {corner.x, corner.y, corner.z}});
    }
}

// A face-record build (completed) as the scene's arrays. Throws std::bad_alloc.
void ArraysFromFaces(const MeshBuild& build, MeshArrays& arrays)
{
    const std::vector<Face>& faces = build.faces;
    ReserveLarge(arrays.corners, faces.size());
    for (const Face& face : faces) {
        arrays.corners.push_back({{face.vertex[0], face.vertex[1], face.vertex[2]}});
    }
    StorePlanes(arrays, build.vertices, [&faces](size_t f) { return faces[f].faceNormal; });
    StoreNormals(arrays, build.vertices.size(), false, [&faces](size_t f, int c) { return faces[f].normal[c]; });
    StoreTexCoords(arrays, build.vertices.size(), false, [&faces](size_t f, int c) { return faces[f].texCoord[c]; });
}

// What a compact build gives its triangles: the normals per vertex or per triangle and the texture
// coordinates per vertex, each only when the build holds one per vertex (triangle).
struct CompactGiven {
    bool byVertex;
    bool byTriangle;
    bool texCoords;
};

CompactGiven GivenBy(const MeshBuild& build)
{
    const size_t count = build.triangles.size();
    const size_t vertexTotal = build.vertices.size();
    CompactGiven given;
    given.byVertex = !build.vertexNormals.empty() && build.vertexNormals.size() == vertexTotal;
    given.byTriangle = !given.byVertex && build.triangleNormals.size() == count;
    given.texCoords = !build.vertexTexCoords.empty() && build.vertexTexCoords.size() == vertexTotal;
    return given;
}

bool FiniteVec3(const Vec3& v)
{
    return Finite(v.x) && Finite(v.y) && Finite(v.z);
}

// The given normals and texture coordinates a compact build's triangles reach, all finite.
bool FiniteTriangles(const MeshBuild& build, const CompactGiven& given)
{
    if (!given.byVertex && !given.byTriangle && !given.texCoords) {
        return true;
    }
    const size_t vertexTotal = build.vertices.size();
    for (size_t i = 0; i < build.triangles.size(); ++i) {
        if (given.byTriangle && !FiniteVec3(build.triangleNormals[i])) {
            return false;
        }
        for (const int32_t index : build.triangles[i].vertex) {
            if (index < 0 || static_cast<size_t>(index) >= vertexTotal) {
                continue;
            }
            const size_t v = static_cast<size_t>(index);
            if (given.byVertex && !FiniteVec3(build.vertexNormals[v])) {
                return false;
            }
            if (given.texCoords && (!Finite(build.vertexTexCoords[v].u) || !Finite(build.vertexTexCoords[v].v))) {
                return false;
            }
        }
    }
    return true;
}

// A compact build as the scene's arrays, with the rules of a face-record build: a triangle with a
// corner outside the model becomes the empty face (corners 0, 0, 0, zero normals, the texture
// coordinates of its corners inside the model); face normals are computed; corners without a
// given normal take the face's. When every corner lies inside the model the triangles become the
// scene's corners as they are (build.triangles is left empty; a caller that fails afterwards puts
// them back), else the corners are a copy. Throws std::bad_alloc.
void ArraysFromTriangles(MeshBuild& build, MeshArrays& arrays)
{
    const std::vector<Vertex>& vertices = build.vertices;
    const size_t vertexTotal = vertices.size();
    const CompactGiven given = GivenBy(build);
    auto inside = [vertexTotal](int32_t index) { return index >= 0 && static_cast<size_t>(index) < vertexTotal; };
    const bool allInside = std::all_of(build.triangles.begin(), build.triangles.end(), [&](const FaceCorners& t) {
        return inside(t.vertex[0]) && inside(t.vertex[1]) && inside(t.vertex[2]);
    });
    std::vector<uint8_t> empty; // per triangle when some lie outside, else none
    if (allInside) {
        arrays.corners.swap(build.triangles);
    } else {
        empty.assign(build.triangles.size(), 0);
        ReserveLarge(arrays.corners, build.triangles.size());
        arrays.corners.resize(build.triangles.size());
        for (size_t f = 0; f < build.triangles.size(); ++f) {
            const FaceCorners& t = build.triangles[f];
            empty[f] = inside(t.vertex[0]) && inside(t.vertex[1]) && inside(t.vertex[2]) ? 0 : 1;
            arrays.corners[f] = empty[f] != 0 ? FaceCorners{{0, 0, 0}} : t;
        }
    }
    const std::vector<FaceCorners>& triangles = allInside ? arrays.corners : build.triangles;
    auto isEmpty = [&empty](size_t f) { return !empty.empty() && empty[f] != 0; };
    StorePlanes(arrays, vertices, [&](size_t f) {
        const FaceCorners& t = triangles[f];
        return isEmpty(f) ? Vec3{0.0f, 0.0f, 0.0f}
                          : FaceNormalOf(vertices[static_cast<size_t>(t.vertex[0])],
                                         vertices[static_cast<size_t>(t.vertex[1])],
                                         vertices[static_cast<size_t>(t.vertex[2])]);
    });
    StoreNormals(arrays, vertexTotal, !given.byVertex && !given.byTriangle, [&](size_t f, int c) {
        if (isEmpty(f)) {
            return Vec3{0.0f, 0.0f, 0.0f};
        }
        if (given.byVertex) {
            return build.vertexNormals[static_cast<size_t>(triangles[f].vertex[c])];
        }
        return given.byTriangle ? build.triangleNormals[f] : arrays.planes[f].normal;
    });
    StoreTexCoords(arrays, vertexTotal, !given.texCoords, [&](size_t f, int c) {
        const int32_t index = triangles[f].vertex[c];
        return given.texCoords && inside(index) ? build.vertexTexCoords[static_cast<size_t>(index)]
                                                : TexCoord{0.0f, 0.0f};
    });
}

MeshCommit CommitBuild(MeshBuild& build, bool checkFinite)
{
    if (build.vertices.empty()) {
        std::vector<Face>().swap(build.faces);
        std::vector<FaceCorners>().swap(build.triangles);
    }
    if (checkFinite && !FiniteVertices(build.vertices)) {
        return MESH_NOT_FINITE;
    }
    const bool compact = build.faces.empty() && !build.triangles.empty();
    const size_t count = compact ? build.triangles.size() : build.faces.size();
    if (build.vertices.size() > static_cast<size_t>(INT32_MAX) || count > static_cast<size_t>(INT32_MAX)) {
        return MESH_OUT_OF_MEMORY;
    }
    if (compact ? checkFinite && !FiniteTriangles(build, GivenBy(build)) : !CompleteFaces(build, checkFinite)) {
        return MESH_NOT_FINITE;
    }
    if (build.vertexColors.size() != build.vertices.size()) {
        std::vector<VertexColor>().swap(build.vertexColors);
    }
    if (count != 0 || build.pointNormals.size() != build.vertices.size()) {
        std::vector<Vec3>().swap(build.pointNormals);
    }
    for (const Vec3& normal : build.pointNormals) {
        if (checkFinite && !FiniteVec3(normal)) {
            return MESH_NOT_FINITE;
        }
    }
    MeshArrays arrays;
    try {
        if (compact) {
            ArraysFromTriangles(build, arrays);
        } else {
            ArraysFromFaces(build, arrays);
        }
        ReleaseSurplus(build.vertices);
    } catch (const std::bad_alloc&) {
        if (compact && build.triangles.empty()) {
            build.triangles.swap(arrays.corners); // taken whole: every corner inside the model
        }
        return MESH_OUT_OF_MEMORY;
    }

    modelVertices.swap(build.vertices);
    faceCorners.swap(arrays.corners);
    facePlanes.swap(arrays.planes);
    normalStore = arrays.normalStore;
    meshNormals.swap(arrays.normals);
    texCoordStore = arrays.texCoordStore;
    meshTexCoords.swap(arrays.texCoords);
    vertexColors.swap(build.vertexColors);
    pointNormals.swap(build.pointNormals);
    // The OpenGL mode's eye positions are made by its first frame (EnsureEyeVertices).
    std::vector<Vertex>().swap(eyeVertices);
    frameScale = 1.0f; // a framing belongs to the model it was made for
    frameCenter = Vec3{0.0f, 0.0f, 0.0f};
    vertexCount = static_cast<int32_t>(modelVertices.size());
    faceCount = static_cast<int32_t>(faceCorners.size());
    build = MeshBuild();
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
