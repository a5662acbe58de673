// Which faces are drawn and in which order: face normals at load time, back-face culling in model
// space, near-plane rejection in eye space and the back-to-front depth sort of the software frame.
#pragma once

#include <cstdint>
#include <vector>

#include "scene/scene.h"

constexpr float NEAR_PLANE_Z = 50.0f;

// The unit normal of the corners' plane, (v1 - v0) x (v2 - v0) in float32. Collinear corners give
// 0 / 0: a normal that is not a number, which culling never passes.
Vec3 FaceNormalOf(const Vertex& v0, const Vertex& v1, const Vertex& v2);

// FaceNormalOf for every face of the scene.
void ComputeFaceNormals();
void CopyFaceNormalsToCorners();

// Sets visible for every face and active for every model vertex; leaves inverseModelMatrix
// current.
void CullBackFaces();

// CullBackFaces in two steps, for a pass that does more with each face it finds visible. The
// first brings the eye into model space (eye[0..3]), clears every vertex's active mark and leaves
// inverseModelMatrix current; the second decides one face and marks its corners.
void PrepareCulling(float eye[4]);

// The eye strictly on the front side of the face's plane; d = 0 and a d that is not a number
// both fail. Sets visible, and active for the corners of a visible face.
inline bool CullFace(Face& face, Vertex* vertices, const float eye[4])
{
    const Vertex& v0 = vertices[face.vertex[0]];
    const Vec3& n = face.faceNormal;
    const float d = (eye[0] - v0.x) * n.x + (eye[1] - v0.y) * n.y + (eye[2] - v0.z) * n.z;
    if (d > 0.0f) {
        face.visible = 1;
        vertices[face.vertex[0]].active = 1;
        vertices[face.vertex[1]].active = 1;
        vertices[face.vertex[2]].active = 1;
        return true;
    }
    face.visible = 0;
    return false;
}

// A corner nearer than nearZ, or whose depth is not a number (a model whose coordinates
// overflow float): the face is rejected rather than handed to the rasterizer.
inline bool FaceCrossesNearPlane(const Face& face, const Vertex* eyeSpace, float nearZ)
{
    for (int corner = 0; corner < 3; ++corner) {
        if (!(eyeSpace[face.vertex[corner]].z >= nearZ)) {
            return true;
        }
    }
    return false;
}

// Clears visible for faces with a corner nearer than nearZ (or whose depth is not a number).
void RejectNearFaces(float nearZ);

// qsort-style comparator over two face indices: 1 when a is nearer (smaller summed screen w),
// -1 when farther, 0 when equal.
int CompareFaceDepth(const void* a, const void* b);

// Fills order with the visible faces, farthest first: the order a sort of every face with
// CompareFaceDepth draws in, with equal keys kept in face order so every build draws alike.
void SortVisibleFacesByDepth(std::vector<int32_t>& order);

// The depth key (w0 + w1) + w2 as an unsigned integer that sorts the largest key first.
uint32_t FarthestFirstKey(float key);

// Sorts order (face indices) by keys (FarthestFirstKey values, one per entry) ascending, keeping
// entries of equal key in their given order; keys is reordered alongside.
void SortByKeys(std::vector<uint32_t>& keys, std::vector<int32_t>& order);
