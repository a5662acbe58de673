/*
 * Finds the model's bounding sphere and turns it into the framing globals (frameCenter,
 * frameScale) and the start-up eye, and works out the eye moves for the wheel zoom and for a pan
 * drag. FrameModel and ResetView both call ClearFraming first, so any framing they leave is set
 * from scale 1 and the origin. The sphere is centred on the bounding box of the finite vertices,
 * which is not always the smallest sphere, and its radius is the farthest finite vertex from that
 * centre.
 */
#include "geometry/framing.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Below this radius (in the model's units) the model is taken for a point: scaling it up would
// leave float's range.
constexpr double SMALLEST_RADIUS = 1e-20;

} // namespace

BoundingSphere ModelBoundingSphere()
{
    double low[3] = {0.0, 0.0, 0.0};
    double high[3] = {0.0, 0.0, 0.0};
    // Until the first finite vertex is seen, that vertex's coordinates replace low and high
    // outright rather than being compared with the zeros.
    bool any = false;
    for (int32_t i = 0; i < vertexCount; ++i) {
        const Vertex& v = modelVertices[static_cast<size_t>(i)];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            continue;
        }
        const double p[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = any ? std::min(low[axis], p[axis]) : p[axis];
            high[axis] = any ? std::max(high[axis], p[axis]) : p[axis];
        }
        any = true;
    }
    if (!any) {
        // The negative radius is the only sign of a model with no finite vertex; FrameModel
        // returns on it and keeps the framing it had.
        return BoundingSphere{{0.0f, 0.0f, 0.0f}, -1.0f};
    }
    const double center[3] = {(low[0] + high[0]) / 2.0, (low[1] + high[1]) / 2.0, (low[2] + high[2]) / 2.0};
    double radiusSquared = 0.0;
    for (int32_t i = 0; i < vertexCount; ++i) {
        const Vertex& v = modelVertices[static_cast<size_t>(i)];
        if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) {
            const double dx = v.x - center[0], dy = v.y - center[1], dz = v.z - center[2];
            radiusSquared = std::max(radiusSquared, dx * dx + dy * dy + dz * dz);
        }
    }
    // Rounded up to float, so the float sphere still holds every vertex.
    const double radius = std::sqrt(radiusSquared);
    float radiusFloat = static_cast<float>(radius);
    // The float cast may round down; stepping up one float keeps every vertex inside the float
    // sphere.
    if (static_cast<double>(radiusFloat) < radius) {
        radiusFloat = std::nextafter(radiusFloat, HUGE_VALF);
    }
    return BoundingSphere{{static_cast<float>(center[0]), static_cast<float>(center[1]), static_cast<float>(center[2])},
                          radiusFloat};
}

void ClearFraming()
{
    frameScale = 1.0f;
    frameCenter = Vec3{0.0f, 0.0f, 0.0f};
}

void FrameModel()
{
    const BoundingSphere sphere = ModelBoundingSphere();
    if (sphere.radius < 0.0f) {
        return;
    }
    ClearFraming();
    frameCenter = sphere.center;
    // A radius below SMALLEST_RADIUS or one that is infinite keeps ClearFraming's scale of 1. For
    // example, a radius of 16 gives a scale of 160 / 16 = 10.
    if (static_cast<double>(sphere.radius) >= SMALLEST_RADIUS && std::isfinite(sphere.radius)) {
        frameScale = static_cast<float>(static_cast<double>(FRAMED_RADIUS) / static_cast<double>(sphere.radius));
    }
    viewX = 0.0f;
    viewY = 0.0f;
    // This is START_EYE_Z's value. rotX, rotY and rotZ are not touched, so the model's turn stays.
    viewZ = -320.0f;
    offsetX = offsetY = offsetZ = 0.0f;
    camRotX = camRotY = camRotZ = 0.0f;
}

float WheelZoomViewZ(float eyeZ, int notches)
{
    const double nearest = NEAR_PLANE_Z;
    const double farthest = WHEEL_FARTHEST;
    double distance = -static_cast<double>(eyeZ);
    for (; notches > 0; --notches) {
        if (distance <= nearest) {
            break;
        }
        // For example, eyeZ -320 and one notch nearer: 320 x 0.9 = 288, so the function returns
        // -288. Each step is rounded to float before the next.
        distance = std::max(nearest, static_cast<double>(static_cast<float>(distance * (1.0 - WHEEL_ZOOM_FRACTION))));
    }
    for (; notches < 0; ++notches) {
        if (distance < nearest) {
            // An eye closer than the near plane steps back by a tenth of the near plane's
            // distance, and never past it: with the near plane at 50, 20 becomes 25.
            distance = std::min(nearest, distance + nearest * WHEEL_ZOOM_FRACTION);
        } else {
            distance = std::min(farthest,
                                static_cast<double>(static_cast<float>(distance / (1.0 - WHEEL_ZOOM_FRACTION))));
        }
    }
    return static_cast<float>(-distance);
}

void ResetView()
{
    ClearFraming();
    viewX = 0.0f;
    viewY = 0.0f;
    viewZ = START_EYE_Z;
    rotX = rotY = rotZ = 0.0f;
    offsetX = offsetY = offsetZ = 0.0f;
    camRotX = camRotY = camRotZ = 0.0f;
}

float PanWorldPerPixel(int viewRows)
{
    // For example, offsetZ 0 and viewZ -320 with 480 rows gives 320 / (0.6667 x 480), which is 1
    // world unit per pixel.
    const float depth = std::max(NEAR_PLANE_Z, offsetZ - viewZ);
    return depth / (PAN_FOCAL_PER_ROW * static_cast<float>(std::max(viewRows, 1)));
}

void PanEye(float fromX, float fromY, int dragX, int dragY, float worldPerPixel)
{
    // Screen y grows downwards and world y upwards: a drag down raises the eye, the picture sinks.
    viewX = fromX - static_cast<float>(dragX) * worldPerPixel;
    viewY = fromY + static_cast<float>(dragY) * worldPerPixel;
}
