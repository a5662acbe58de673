// Per-corner diffuse lighting from light 0 (no attenuation, no specular) plus ambient 10, in
// model space; and the software path's fog: factors 0..1 from eye depth and the fog colour as
// 5-6-5 components.
#include "geometry/lighting.h"

#include "geometry/matrix.h"
#include "geometry/visibility.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KORVEX_SSE2_LIGHTING 1
#else
#define KORVEX_SSE2_LIGHTING 0
#endif

int fogColorR = 0;
int fogColorG = 0;
int fogColorB = 0;

namespace {

constexpr float COLOR_MAX = 255.0f;

#if !KORVEX_SSE2_LIGHTING
float ClampColor(float value)
{
    return value > COLOR_MAX ? COLOR_MAX : value;
}
#endif

// Per model vertex: the unit vector towards the light, each component divided by the length
// (true divisions, as the lighting formula has them). Rebuilt by every LightFaces (the OpenGL and Direct3D modes).
std::vector<Vec3> lightDirections;
Color3 lightColor;

// The direction from one vertex to the light: (L - P) / |L - P| in float32.
Vec3 DirectionToLight(const float light[4], const Vertex& p)
{
    float dx = light[0] - p.x;
    float dy = light[1] - p.y;
    float dz = light[2] - p.z;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    return {dx / length, dy / length, dz / length};
}

float lightPosition[4]; // model space, set by PrepareLightSource

} // namespace

bool PrepareLightSource()
{
    if (lights.empty()) {
        return false; // no light table before the back end has started
    }
    const Light& light = lights[0];
    WorldPointToModel(light.position.x, light.position.y, light.position.z, lightPosition);
    lightColor = light.color;
    return true;
}

namespace {

// The diffuse term of one corner: the light direction against the corner normal, no light when
// it faces away. A light exactly on the corner (0 / 0) or a normal that is not a number gives a d
// that is not a number; both count as no light.
inline float CornerDiffuse(const Vec3& l, const Vec3& n)
{
    const float d = l.x * n.x + l.y * n.y + l.z * n.z;
    return d > 0.0f ? d : 0.0f;
}

} // namespace

Vec3 LightDirectionAt(const Vertex& position)
{
    return DirectionToLight(lightPosition, position);
}

PointShading PointShadingFor(const float eye[4], bool lit)
{
    PointShading shading{};
    shading.colors = ModulatingColors();
    shading.normals = pointNormals.size() == modelVertices.size() && !pointNormals.empty() ? pointNormals.data() : nullptr;
    shading.lit = lit && !lights.empty();
    shading.light = lights.empty() ? Color3{0.0f, 0.0f, 0.0f} : lights[0].color;
    shading.eye[0] = eye[0];
    shading.eye[1] = eye[1];
    shading.eye[2] = eye[2];
    return shading;
}

VertexColor LitPointColor(const PointShading& shading, size_t point, const Vertex& model)
{
    float d = 0.0f;
    if (shading.lit) {
        const Vec3 l = LightDirectionAt(model);
        Vec3 n{};
        if (shading.normals != nullptr) {
            n = shading.normals[point];
        } else {
            n = Vec3{shading.eye[0] - model.x, shading.eye[1] - model.y, shading.eye[2] - model.z};
            const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            n = length > 0.0f ? Vec3{n.x / length, n.y / length, n.z / length} : Vec3{0.0f, 0.0f, 0.0f};
        }
        d = CornerDiffuse(l, n);
    }
    // std::min's order: a sum that is not a number gives 255.
    const Color3& light = shading.light;
    const float r = std::min(COLOR_MAX, d * light.r + AMBIENT_LIGHT);
    const float g = std::min(COLOR_MAX, d * light.g + AMBIENT_LIGHT);
    const float b = std::min(COLOR_MAX, d * light.b + AMBIENT_LIGHT);
    return VertexColor{static_cast<uint8_t>(static_cast<int32_t>(r)), static_cast<uint8_t>(static_cast<int32_t>(g)),
                       static_cast<uint8_t>(static_cast<int32_t>(b)), 255};
}

void LightFaceFrom(Face& face, const Vec3& l0, const Vec3& l1, const Vec3& l2)
{
    const float d0 = CornerDiffuse(l0, face.normal[0]);
    const float d1 = CornerDiffuse(l1, face.normal[1]);
    const float d2 = CornerDiffuse(l2, face.normal[2]);
#if KORVEX_SSE2_LIGHTING
    // The nine channels r0 g0 b0 r1 g1 b1 r2 g2 b2 in the lanes of three registers, each lane
    // d x colour + 10 with the products and sums of ClampColor's argument; minps(255, v) gives
    // v > 255 ? 255 : v lane by lane, a v that is not a number included.
    static_assert(sizeof(face.color) == 9 * sizeof(float), "a face's colours are nine floats");
    const __m128 ambient = _mm_set1_ps(AMBIENT_LIGHT), most = _mm_set1_ps(COLOR_MAX);
    const float r = lightColor.r, g = lightColor.g, b = lightColor.b;
    const __m128 first = _mm_mul_ps(_mm_setr_ps(d0, d0, d0, d1), _mm_setr_ps(r, g, b, r));
    const __m128 second = _mm_mul_ps(_mm_setr_ps(d1, d1, d2, d2), _mm_setr_ps(g, b, r, g));
    const __m128 third = _mm_mul_ss(_mm_set_ss(d2), _mm_set_ss(b));
    alignas(16) float channels[12];
    _mm_store_ps(channels, _mm_min_ps(most, _mm_add_ps(first, ambient)));
    _mm_store_ps(channels + 4, _mm_min_ps(most, _mm_add_ps(second, ambient)));
    _mm_store_ss(channels + 8, _mm_min_ss(most, _mm_add_ss(third, ambient)));
    std::memcpy(face.color, channels, sizeof face.color);
#else
    const float d[3] = {d0, d1, d2};
    for (int corner = 0; corner < 3; ++corner) {
        face.color[corner].r = ClampColor(d[corner] * lightColor.r + AMBIENT_LIGHT);
        face.color[corner].g = ClampColor(d[corner] * lightColor.g + AMBIENT_LIGHT);
        face.color[corner].b = ClampColor(d[corner] * lightColor.b + AMBIENT_LIGHT);
    }
#endif
}

const VertexColor* ModulatingColors()
{
    if (vertexColorsEnabled == 0 || vertexColors.empty() || vertexColors.size() != modelVertices.size()) {
        return nullptr;
    }
    return vertexColors.data();
}

void ModulateFaceColors(Face& face, const VertexColor* colors)
{
    for (int corner = 0; corner < 3; ++corner) {
        const VertexColor& tint = colors[face.vertex[corner]];
        Color3& color = face.color[corner];
        color.r = color.r * (static_cast<float>(tint.r) / COLOR_MAX);
        color.g = color.g * (static_cast<float>(tint.g) / COLOR_MAX);
        color.b = color.b * (static_cast<float>(tint.b) / COLOR_MAX);
    }
}

void ModulateFlatColor(Face& face, const VertexColor* colors)
{
    const VertexColor& c0 = colors[face.vertex[0]];
    const VertexColor& c1 = colors[face.vertex[1]];
    const VertexColor& c2 = colors[face.vertex[2]];
    // Sums of three bytes are exact in float; three times 255 is the scale of the sum.
    constexpr float SUM_MAX = 3.0f * COLOR_MAX;
    Color3& color = face.color[1];
    color.r = color.r * (static_cast<float>(c0.r + c1.r + c2.r) / SUM_MAX);
    color.g = color.g * (static_cast<float>(c0.g + c1.g + c2.g) / SUM_MAX);
    color.b = color.b * (static_cast<float>(c0.b + c1.b + c2.b) / SUM_MAX);
}

void LightFaces(const std::vector<int32_t>& faces, std::vector<Color3>& colors)
{
    colors.clear();
    if (!PrepareLightSource()) {
        return;
    }
    // The direction depends on the vertex alone, so each vertex's is worked out once rather than
    // once for every corner that shares it, by the formula LightDirectionAt uses.
    lightDirections.resize(modelVertices.size());
    const Vertex* p = modelVertices.data();
    Vec3* directions = lightDirections.data();
    for (size_t i = 0; i < modelVertices.size(); ++i) {
        directions[i] = DirectionToLight(lightPosition, p[i]);
    }
    const VertexColor* tints = ModulatingColors();
    colors.resize(3 * faces.size());
    Face face;
    for (size_t k = 0; k < faces.size(); ++k) {
        GatherFace(faces[k], face);
        LightFaceFrom(face, directions[face.vertex[0]], directions[face.vertex[1]], directions[face.vertex[2]]);
        if (tints != nullptr) {
            ModulateFaceColors(face, tints);
        }
        for (int c = 0; c < 3; ++c) {
            colors[3 * k + static_cast<size_t>(c)] = face.color[c];
        }
    }
}

void SetFogColor(int r, int g, int b)
{
    fogColorR = r >> 3;
    fogColorG = g >> 2;
    fogColorB = b >> 3;
}

