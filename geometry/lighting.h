// Per-corner diffuse lighting from light 0 plus ambient, and the software path's fog: per-vertex
// factors from eye depth and the fog colour in the frame buffer's 5-6-5 components.
#pragma once

#include "scene/scene.h"

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr float AMBIENT_LIGHT = 10.0f;
constexpr float FOG_START_Z = 100.0f;
constexpr float FOG_END_Z = 800.0f;

extern int fogColorR; // 0..31
extern int fogColorG; // 0..63
extern int fogColorB; // 0..31

// The lit corner colours of the listed faces, three per entry in list order (corner c of
// faces[k] at 3 k + c), each face gathered and lit as the software frame lights it; leaves
// inverseModelMatrix current. Without a light table colours is left empty.
void LightFaces(const std::vector<int32_t>& faces, std::vector<Color3>& colors);

// One face's corner colours from the corners' directions to the light as LightDirectionAt gives
// them: what LightFaces does for every visible face, for the software frame, which keeps the
// directions beside the rest of each vertex's frame data.
void LightFaceFrom(Face& face, const Vec3& l0, const Vec3& l1, const Vec3& l2);
// The colours that modulate the lit colours this frame: vertexColors when the model has one per
// vertex and vertexColorsEnabled is 1, else null (every lit colour then stays as lit).
const VertexColor* ModulatingColors();
// After lighting, each corner's colour times its vertex's colour / 255, channel by channel (a
// white vertex keeps the lit colour exactly). colors holds one entry per model vertex.
void ModulateFaceColors(Face& face, const VertexColor* colors);
// The flat method's one colour, corner 1's lit colour (the one it draws), times the average of
// the face's three vertex colours / 255; the other corners are left as lit.
void ModulateFlatColor(Face& face, const VertexColor* colors);
// The unit direction from a model position to the light of the last PrepareLightSource.
Vec3 LightDirectionAt(const Vertex& position);
// Brings light 0 into model space for LightDirectionAt and LightFaceFrom (false, and nothing to
// light, without a light table); leaves inverseModelMatrix current.
bool PrepareLightSource();

// What colours the points of a point cloud this frame, in every mode. The caller has run
// PrepareLightSource (lit: it returned true) and EyeInModelSpace for the frame's view.
struct PointShading {
    const VertexColor* colors; // ModulatingColors: a point's own colour, null for none
    const Vec3* normals;       // pointNormals, one per vertex, or null: lit as facing the eye
    bool lit;                  // false: no light table, the ambient light alone
    Color3 light;              // light 0's colour
    float eye[3];              // model space
};
PointShading PointShadingFor(const float eye[4], bool lit);
// A lit point's colour (PointColor without a vertex colour).
VertexColor LitPointColor(const PointShading& shading, size_t point, const Vertex& model);
// Point point's colour, 0..255 per channel: its vertex colour, else light 0's diffuse term from
// its normal (or a normal towards the eye) plus the ambient light, each channel held to 255 and
// truncated, as a face corner is lit. Alpha is not drawn.
inline VertexColor PointColor(const PointShading& shading, size_t point, const Vertex& model)
{
    return shading.colors != nullptr ? shading.colors[point] : LitPointColor(shading, point, model);
}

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
