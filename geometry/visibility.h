// Which faces are drawn and in which order: face normals at load time, back-face culling in model
// space, near-plane rejection in eye space and the back-to-front depth sort of the software frame.
#pragma once

#include <cstdint>
#include <vector>

constexpr float NEAR_PLANE_Z = 50.0f;

void ComputeFaceNormals();
void CopyFaceNormalsToCorners();

// Sets visible for every face and active for every model vertex; leaves inverseModelMatrix
// current.
void CullBackFaces();

// Clears visible for faces with a corner nearer than nearZ (or whose depth is not a number).
void RejectNearFaces(float nearZ);

// qsort-style comparator over two face indices: 1 when a is nearer (smaller summed screen w),
// -1 when farther, 0 when equal.
int CompareFaceDepth(const void* a, const void* b);

// Fills order with the visible faces, farthest first: the order a sort of every face with
// CompareFaceDepth draws in, with equal keys kept in face order so every build draws alike.
void SortVisibleFacesByDepth(std::vector<int32_t>& order);
