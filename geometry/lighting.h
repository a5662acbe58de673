// Per-corner diffuse lighting from light 0 plus ambient, and the software path's fog: per-vertex
// factors from eye depth and the fog colour in the frame buffer's 5-6-5 components.
#pragma once

#include "scene/scene.h"

#include <cstdint>
#include <vector>

constexpr float AMBIENT_LIGHT = 10.0f;
constexpr float FOG_START_Z = 100.0f;
constexpr float FOG_END_Z = 800.0f;

extern int fogColorR; // 0..31
extern int fogColorG; // 0..63
extern int fogColorB; // 0..31

// Lights the corners of every visible face; leaves inverseModelMatrix current.
void LightFaces();

// LightFaces in two steps, for a pass that lights faces as it finds them visible. The first
// brings the light into model space and works out the unit direction from every model vertex to
// it (false, and nothing to light, without a light table); it leaves inverseModelMatrix current.
// The second lights one face's corners from those directions, exactly as LightFaces does; it is
// valid until the model vertices or the light change.
bool PrepareLighting();
void LightFace(Face& face);
// LightFace from the corners' directions to the light as LightDirectionAt gives them, for a pass
// that keeps them beside the rest of each vertex's frame data; the same colours.
void LightFaceFrom(Face& face, const Vec3& l0, const Vec3& l1, const Vec3& l2);
// The unit direction from a model position to the light of the last PrepareLightSource, equal to
// the one ComputeLightDirections stores for it.
Vec3 LightDirectionAt(const Vertex& position);
// PrepareLighting in parts, for passes split over vertex ranges: the light source (false without
// a light table), then the directions of vertices begin .. end - 1, once every vertex's.
bool PrepareLightSource();
void ComputeLightDirections(int32_t begin, int32_t end);

void SetFogColor(int r, int g, int b);
// The fog factor of one eye depth z: (z - fogStart) / (fogEnd - fogStart) held to 0..1 (a depth
// that is not a number gives 0), and 0 with fog off.
inline float FogFactor(float z, float fogStart, float fogEnd)
{
    const float range = fogEnd - fogStart;
    float f = (z - fogStart) / range;
    if (f > 1.0f) {
        f = 1.0f;
    }
    // Also catches a depth that is not a number, so every factor stays within 0..1.
    if (!(f >= 0.0f)) {
        f = 0.0f;
    }
    if (fogEnabled == 0) {
        f = 0.0f;
    }
    return f;
}
