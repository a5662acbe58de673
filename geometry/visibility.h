// Which faces are drawn and in which order: face normals at load time, back-face culling in model
// space, near-plane rejection in eye space and the back-to-front depth sort of the software frame.
#pragma once

#include <cstdint>
#include <vector>

#include "raster/frame_buffer.h"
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
// PrepareCulling in parts, for passes split over vertex ranges: the eye, then the marks of
// vertices begin .. end - 1.
void EyeInModelSpace(float eye[4]);
void ClearActiveMarks(int32_t begin, int32_t end);

// Passes over disjoint face ranges may mark a shared corner at the same time: the mark is a
// relaxed atomic store of 1 (a plain store on every target), so they do not race.
inline void MarkActive(Vertex& vertex)
{
    __atomic_store_n(&vertex.active, 1, __ATOMIC_RELAXED);
}

// The eye strictly on the front side of the face's plane; d = 0 and a d that is not a number
// both fail. Sets visible, and active for the corners of a visible face.
inline bool CullFace(Face& face, Vertex* vertices, const float eye[4])
{
    const Vertex& v0 = vertices[face.vertex[0]];
    const Vec3& n = face.faceNormal;
    const float d = (eye[0] - v0.x) * n.x + (eye[1] - v0.y) * n.y + (eye[2] - v0.z) * n.z;
    if (d > 0.0f) {
        face.visible = 1;
        MarkActive(vertices[face.vertex[0]]);
        MarkActive(vertices[face.vertex[1]]);
        MarkActive(vertices[face.vertex[2]]);
        return true;
    }
    face.visible = 0;
    return false;
}

// A vertex of a front face on screen: the transformed position divided by w, w itself (the eye
// depth), and its near verdict: 1 when its eye depth is nearer than the near distance or not a
// number (a model whose coordinates overflow float), else 0.
struct ProjectedVertex {
    ScreenCorner corner; // X / W, Y / W, W
    int32_t nearerThanNear;
};

// Projects the active vertices among begin .. end - 1 from their eye-space (eye) and screen-space
// (screen) positions into out; inactive ones are left as they are. Each vertex is divided once,
// however many corners share it.
void ProjectVertices(const Vertex* model, const Vertex* eye, const Vertex* screen, ProjectedVertex* out,
                     int32_t begin, int32_t end, float nearZ);

// Near rejection: a corner nearer than the near distance (or of a depth that is not a number)
// rejects the face rather than handing it to the rasterizer. Clears visible for such a face.
inline bool RejectNearFace(Face& face, const ProjectedVertex* corners)
{
    if ((corners[face.vertex[0]].nearerThanNear | corners[face.vertex[1]].nearerThanNear
         | corners[face.vertex[2]].nearerThanNear) != 0) {
        face.visible = 0;
        return true;
    }
    return false;
}

// The depth key (w0 + w1) + w2 as an unsigned integer that sorts the largest key first.
uint32_t FarthestFirstKey(float key);

// A face's place in the back-to-front order: its corners' summed screen w, added in corner order
// in float32; the larger sum is drawn first.
inline float FaceDepth(const ScreenTriangle& triangle)
{
    return (triangle.corner[0].w + triangle.corner[1].w) + triangle.corner[2].w;
}

// Sorts order (face indices) by keys (FarthestFirstKey values, one per entry) ascending, keeping
// entries of equal key in their given order, so every build draws alike; keys is reordered
// alongside.
void SortByKeys(std::vector<uint32_t>& keys, std::vector<int32_t>& order);
