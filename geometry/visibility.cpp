// Face normals at load time, and per frame: back-face culling in model space (one eye transform,
// no vertex transforms), near-plane rejection on eye depth and the back-to-front depth sort.
#include "geometry/visibility.h"

#include "geometry/matrix.h"
#include "scene/scene.h"

#include <cmath>
#include <cstring>

namespace {

// The eye, or any world-space point, brought into model space: undo the offset, then the model
// rotation. Leaves inverseModelMatrix current.
void WorldPointToModel(float x, float y, float z, float out[4])
{
    const float world[4] = {x - offsetX, y - offsetY, z - offsetZ, 1.0f};
    MatrixMode(MATRIX_INVERSE_MODEL);
    LoadIdentity();
    RotateZ(-rotZ);
    RotateY(-rotY);
    RotateX(-rotX);
    TransformByInverse(out, world);
}

// Sum of the corners' screen-space w, added in corner order in float32.
float DepthKey(const Face& face)
{
    const float w0 = screenVertices[static_cast<size_t>(face.vertex[0])].w;
    const float w1 = screenVertices[static_cast<size_t>(face.vertex[1])].w;
    const float w2 = screenVertices[static_cast<size_t>(face.vertex[2])].w;
    return (w0 + w1) + w2;
}

// Maps a float to an unsigned integer that orders like the float (negative values below
// positive ones, larger magnitudes further out), so keys sort as plain integers.
uint32_t OrderedBits(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

} // namespace

void ComputeFaceNormals()
{
    for (Face& face : faces) {
        const Vertex& v0 = modelVertices[static_cast<size_t>(face.vertex[0])];
        const Vertex& v1 = modelVertices[static_cast<size_t>(face.vertex[1])];
        const Vertex& v2 = modelVertices[static_cast<size_t>(face.vertex[2])];
        const float ax = v1.x - v0.x, ay = v1.y - v0.y, az = v1.z - v0.z;
        const float bx = v2.x - v0.x, by = v2.y - v0.y, bz = v2.z - v0.z;
        const float nx = ay * bz - az * by;
        const float ny = az * bx - ax * bz;
        const float nz = ax * by - ay * bx;
        // Collinear corners give 0 / 0: a normal that is not a number, which culling never passes.
        const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
        face.faceNormal = {nx / length, ny / length, nz / length};
    }
}

void CopyFaceNormalsToCorners()
{
    for (Face& face : faces) {
        face.normal[0] = face.normal[1] = face.normal[2] = face.faceNormal;
    }
}

void CullBackFaces()
{
    float eye[4];
    WorldPointToModel(viewX, viewY, viewZ, eye);

    for (Vertex& vertex : modelVertices) {
        vertex.active = 0;
    }
    Vertex* vertices = modelVertices.data();
    for (Face& face : faces) {
        const Vertex& v0 = vertices[face.vertex[0]];
        const Vec3& n = face.faceNormal;
        const float d = (eye[0] - v0.x) * n.x + (eye[1] - v0.y) * n.y + (eye[2] - v0.z) * n.z;
        // Strictly in front; d = 0 and a d that is not a number both fail.
        if (d > 0.0f) {
            face.visible = 1;
            vertices[face.vertex[0]].active = 1;
            vertices[face.vertex[1]].active = 1;
            vertices[face.vertex[2]].active = 1;
        } else {
            face.visible = 0;
        }
    }
}

void RejectNearFaces(float nearZ)
{
    const Vertex* vertices = eyeVertices.data();
    for (Face& face : faces) {
        if (face.visible == 0) {
            continue;
        }
        // Written as "not at least nearZ" so that a depth that is not a number (a model whose
        // coordinates overflow float) is rejected too rather than reaching the rasterizer.
        for (int corner = 0; corner < 3; ++corner) {
            if (!(vertices[face.vertex[corner]].z >= nearZ)) {
                face.visible = 0;
                break;
            }
        }
    }
}

int CompareFaceDepth(const void* a, const void* b)
{
    const float keyA = DepthKey(faces[static_cast<size_t>(*static_cast<const int32_t*>(a))]);
    const float keyB = DepthKey(faces[static_cast<size_t>(*static_cast<const int32_t*>(b))]);
    if (keyA < keyB) {
        return 1;
    }
    if (keyA > keyB) {
        return -1;
    }
    return 0;
}

void SortVisibleFacesByDepth(std::vector<int32_t>& order)
{
    // Each visible face's key is computed once; a stable radix sort on the inverted key bits puts
    // the largest key first and keeps faces of equal key in face order. Faces that are not drawn
    // take no part, so stale or non-finite keys of hidden faces cannot disturb the order.
    static std::vector<uint32_t> keys;
    static std::vector<uint32_t> scratchKeys;
    static std::vector<int32_t> scratchOrder;

    order.clear();
    keys.clear();
    for (int32_t f = 0; f < faceCount; ++f) {
        const Face& face = faces[static_cast<size_t>(f)];
        if (face.visible != 0) {
            order.push_back(f);
            keys.push_back(~OrderedBits(DepthKey(face)));
        }
    }

    const size_t count = order.size();
    scratchKeys.resize(count);
    scratchOrder.resize(count);
    constexpr int RADIX_BITS = 11;
    constexpr uint32_t RADIX_MASK = (1u << RADIX_BITS) - 1;
    for (int shift = 0; shift < 32; shift += RADIX_BITS) {
        uint32_t histogram[RADIX_MASK + 2] = {};
        for (size_t i = 0; i < count; ++i) {
            ++histogram[((keys[i] >> shift) & RADIX_MASK) + 1];
        }
        if (histogram[((keys.empty() ? 0 : keys[0]) >> shift & RADIX_MASK) + 1] == count) {
            continue; // every key shares this digit
        }
        for (uint32_t digit = 1; digit <= RADIX_MASK + 1; ++digit) {
            histogram[digit] += histogram[digit - 1];
        }
        for (size_t i = 0; i < count; ++i) {
            const uint32_t slot = histogram[(keys[i] >> shift) & RADIX_MASK]++;
            scratchKeys[slot] = keys[i];
            scratchOrder[slot] = order[i];
        }
        keys.swap(scratchKeys);
        order.swap(scratchOrder);
    }
}
