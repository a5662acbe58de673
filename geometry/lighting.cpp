// Per-corner diffuse lighting from light 0 (no attenuation, no specular) plus ambient 10, in
// model space; and the software path's fog: factors 0..1 from eye depth and the fog colour as
// 5-6-5 components.
#include "geometry/lighting.h"

#include "geometry/matrix.h"

#include <cmath>

int fogColorR = 0;
int fogColorG = 0;
int fogColorB = 0;

namespace {

constexpr float COLOR_MAX = 255.0f;

float ClampColor(float value)
{
    return value > COLOR_MAX ? COLOR_MAX : value;
}

} // namespace

void LightFaces()
{
    if (lights.empty()) {
        return; // no light table before the back end has started
    }
    const Light& light = lights[0];
    const float relative[4] = {light.position.x - offsetX, light.position.y - offsetY,
                               light.position.z - offsetZ, 1.0f};
    MatrixMode(MATRIX_INVERSE_MODEL);
    LoadIdentity();
    RotateZ(-rotZ);
    RotateY(-rotY);
    RotateX(-rotX);
    float lightPosition[4];
    TransformByInverse(lightPosition, relative);

    const Vertex* vertices = modelVertices.data();
    for (Face& face : faces) {
        if (face.visible == 0) {
            continue;
        }
        for (int corner = 0; corner < 3; ++corner) {
            const Vertex& p = vertices[face.vertex[corner]];
            const Vec3& n = face.normal[corner];
            float dx = lightPosition[0] - p.x;
            float dy = lightPosition[1] - p.y;
            float dz = lightPosition[2] - p.z;
            const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
            dx = dx / length;
            dy = dy / length;
            dz = dz / length;
            float d = dx * n.x + dy * n.y + dz * n.z;
            // Negative means facing away. A light exactly on the corner (0 / 0) or a normal that is
            // not a number gives a d that is not a number; both count as no light.
            if (!(d > 0.0f)) {
                d = 0.0f;
            }
            face.color[corner].r = ClampColor(d * light.color.r + AMBIENT_LIGHT);
            face.color[corner].g = ClampColor(d * light.color.g + AMBIENT_LIGHT);
            face.color[corner].b = ClampColor(d * light.color.b + AMBIENT_LIGHT);
        }
    }
}

void SetFogColor(int r, int g, int b)
{
    fogColorR = r >> 3;
    fogColorG = g >> 2;
    fogColorB = b >> 3;
}

void ComputeFog(Vertex* vertices, float fogStart, float fogEnd)
{
    const float range = fogEnd - fogStart;
    for (int32_t i = 0; i < vertexCount; ++i) {
        float f = (vertices[i].z - fogStart) / range;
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
        vertices[i].fog = f;
    }
}
