// Which faces are drawn and in which order: face normals at load time, back-face culling in model
// space, near-plane rejection in eye space and the back-to-front depth sort of the software frame.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "raster/frame_buffer.h"
#include "scene/scene.h"

constexpr float NEAR_PLANE_Z = 50.0f;

// The unit normal of the corners' plane, (v1 - v0) x (v2 - v0) in float32. Collinear corners give
// 0 / 0: a normal that is not a number, which culling never passes.
Vec3 FaceNormalOf(const Vertex& v0, const Vertex& v1, const Vertex& v2);

// FaceNormalOf for every face of the scene into facePlanes, then DeriveFaceData.
void ComputeFaceNormals();

// Lists the faces whose front the eye sees, in face order, in front, and sets active for every
// model vertex (1 for a corner of a listed face); leaves inverseModelMatrix current.
void CullBackFaces(std::vector<int32_t>& front);

// The eye in model space (eye[0..3]); leaves inverseModelMatrix current.
void EyeInModelSpace(float eye[4]);

// The eye strictly on the front side of the face's plane: d = (eye - corner 0) . faceNormal,
// summed in x, y, z order; d = 0 and a d that is not a number both fail.
inline bool CullFace(const FacePlane& plane, const float eye[4])
{
    const Vec3& v0 = plane.corner;
    const Vec3& n = plane.normal;
    const float d = (eye[0] - v0.x) * n.x + (eye[1] - v0.y) * n.y + (eye[2] - v0.z) * n.z;
    return d > 0.0f;
}

// The culling of faces begin .. end - 1, in face order, from facePlanes and faceCorners alone:
// visit(f, corners) for every face whose front the
// eye sees. The one culling loop, which the software frame's pass and CullBackFaces both run.
template <typename Visit>
inline void CullFaceRange(int32_t begin, int32_t end, const float eye[4], Visit&& visit)
{
    const FacePlane* planes = facePlanes.data();
    const FaceCorners* corners = faceCorners.data();
    for (int32_t f = begin; f < end; ++f) {
        if (CullFace(planes[f], eye)) {
            visit(f, corners[f]);
        }
    }
}

// A vertex of a front face on screen: the transformed position divided by w, w itself (the eye
// depth), and its near verdict: 1 when its eye depth is nearer than the near distance or not a
// number (a model whose coordinates overflow float), else 0.
struct ProjectedVertex {
    ScreenCorner corner; // X / W, Y / W, W
    int32_t nearerThanNear;
};

// One vertex projected from its eye-space and screen-space positions: divided once by W, and
// its near verdict against nearZ.
inline ProjectedVertex ProjectVertex(const Vertex& eye, const Vertex& screen, float nearZ)
{
    const float r = 1.0f / screen.w;
    return {{screen.x * r, screen.y * r, screen.w}, !(eye.z >= nearZ) ? 1 : 0};
}

// A point of a point cloud as the software frame draws it: a square of side pixels whose top-left
// pixel (*x, *y) lies (side - 1) / 2 pixels left of and above the pixel the point projects to.
// False when the point is nearer than the near plane or the square misses the width x height
// frame (a position that is not a number included).
inline bool PointSquareOnFrame(const Vertex& eye, const Vertex& screen, int32_t side, float width, float height, float* x,
                               float* y)
{
    const ProjectedVertex projected = ProjectVertex(eye, screen, NEAR_PLANE_Z);
    const float half = static_cast<float>((side - 1) / 2);
    *x = std::floor(projected.corner.x) - half;
    *y = std::floor(projected.corner.y) - half;
    const float sideF = static_cast<float>(side);
    return projected.nearerThanNear == 0 && *x > -sideF && *x < width && *y > -sideF && *y < height;
}

// Near rejection: a corner nearer than the near distance (or of a depth that is not a number)
// rejects the face rather than handing it to the rasterizer.
inline bool AnyCornerNear(const ProjectedVertex& c0, const ProjectedVertex& c1, const ProjectedVertex& c2)
{
    return (c0.nearerThanNear | c1.nearerThanNear | c2.nearerThanNear) != 0;
}

// The depth key (w0 + w1) + w2 as an unsigned integer that sorts the largest key first: the
// float's bits mapped to an integer that orders like the float (negative values below positive
// ones, larger magnitudes further out), then inverted. Set-up makes one per face drawn.
inline uint32_t FarthestFirstKey(float key)
{
    uint32_t bits;
    std::memcpy(&bits, &key, sizeof bits);
    const uint32_t ordered = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    return ~ordered;
}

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
