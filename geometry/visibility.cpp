// Face normals at load time, and per frame: back-face culling in model space (one eye transform,
// no vertex transforms), near-plane rejection on eye depth and the back-to-front depth sort.
#include "geometry/visibility.h"

#include "geometry/matrix.h"
#include "scene/scene.h"

#include <cmath>
#include <cstring>

Vec3 FaceNormalOf(const Vertex& v0, const Vertex& v1, const Vertex& v2)
{
    const float ax = v1.x - v0.x, ay = v1.y - v0.y, az = v1.z - v0.z;
    const float bx = v2.x - v0.x, by = v2.y - v0.y, bz = v2.z - v0.z;
    const float nx = ay * bz - az * by;
    const float ny = az * bx - ax * bz;
    const float nz = ax * by - ay * bx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    return {nx / length, ny / length, nz / length};
}

void ComputeFaceNormals()
{
    facePlanes.resize(faceCorners.size());
    for (size_t f = 0; f < faceCorners.size(); ++f) {
        const FaceCorners& corners = faceCorners[f];
        facePlanes[f].normal = FaceNormalOf(modelVertices[static_cast<size_t>(corners.vertex[0])],
                                            modelVertices[static_cast<size_t>(corners.vertex[1])],
                                            modelVertices[static_cast<size_t>(corners.vertex[2])]);
    }
    DeriveFaceData();
}

void EyeInModelSpace(float eye[4])
{
    WorldPointToModel(viewX, viewY, viewZ, eye);
}

void CullBackFaces(std::vector<int32_t>& front)
{
    float eye[4];
    EyeInModelSpace(eye);
    Vertex* vertices = modelVertices.data();
    for (Vertex& vertex : modelVertices) {
        vertex.active = 0;
    }
    front.clear();
    CullFaceRange(0, static_cast<int32_t>(faceCorners.size()), eye, [&](int32_t f, const FaceCorners& corners) {
        front.push_back(f);
        for (const int32_t v : corners.vertex) {
            vertices[v].active = 1;
        }
    });
}

void SortByKeys(std::vector<uint32_t>& keys, std::vector<int32_t>& order)
{
    // A least-significant-digit radix sort: stable, three passes of 11 bits, a pass skipped when
    // every key shares its digit. The three digits' counts are made in one read of the keys.
    static std::vector<uint32_t> scratchKeys;
    static std::vector<int32_t> scratchOrder;
    const size_t count = order.size();
    scratchKeys.resize(count);
    scratchOrder.resize(count);
    constexpr int RADIX_BITS = 11;
    constexpr int DIGITS = 3;
    constexpr uint32_t RADIX_MASK = (1u << RADIX_BITS) - 1;
    static_assert(DIGITS * RADIX_BITS >= 32, "the digits cover the key");
    static uint32_t histograms[DIGITS][RADIX_MASK + 2];
    std::memset(histograms, 0, sizeof histograms);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t key = keys[i];
        ++histograms[0][(key & RADIX_MASK) + 1];
        ++histograms[1][((key >> RADIX_BITS) & RADIX_MASK) + 1];
        ++histograms[2][((key >> (2 * RADIX_BITS)) & RADIX_MASK) + 1];
    }
    for (int digit = 0; digit < DIGITS; ++digit) {
        const int shift = digit * RADIX_BITS;
        uint32_t* histogram = histograms[digit];
        // The first key's digit is the one every key has when the pass changes nothing; the
        // keys of an earlier pass are the same keys in another order.
        if (histogram[((keys.empty() ? 0 : keys[0]) >> shift & RADIX_MASK) + 1] == count) {
            continue; // every key shares this digit
        }
        for (uint32_t value = 1; value <= RADIX_MASK + 1; ++value) {
            histogram[value] += histogram[value - 1];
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
