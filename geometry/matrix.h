// The matrix stack: a small set of global 4 x 4 float32 matrices, one of them current, and the
// vertex transforms. Points are row vectors on the left (p' = p x M); translation sits in values
// 12, 13, 14, the layout Direct3D takes as it is.
#pragma once

#include "scene/scene.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define KORVEX_SSE2_TRANSFORM 1
#else
#define KORVEX_SSE2_TRANSFORM 0
#endif

struct Matrix4 {
    float m[16]; // element (row r, column c) is m[4r + c]
};

enum MatrixModeId : int {
    MATRIX_TRANSFORM = 0,
    MATRIX_INVERSE_MODEL = 2,
};

// Degrees to radians, the single-precision value of pi / 180.
constexpr float DEGREES_TO_RADIANS = 0.017453292f;

extern Matrix4 transformMatrix;
extern Matrix4 inverseModelMatrix;
extern Matrix4* currentMatrix;

void MatrixMode(int mode);
void LoadIdentity();
// result = a x b through a temporary, so result may alias a or b.
void MultiplyMatrix(Matrix4& result, const Matrix4& a, const Matrix4& b);
void Translate(float x, float y, float z);
void RotateX(float degrees);
void RotateY(float degrees);
void RotateZ(float degrees);
void Scale(float x, float y, float z);
void Perspective(float width, float height, float focal, float nearZ, float farZ);

// Through transformMatrix, whatever is current. An inactive source leaves dst untouched;
// the source w is not read (taken as 1). Writes only x, y, z, w of dst.
void TransformVertex(Vertex& dst, const Vertex& src);
// One point through the given matrix, active or not (the software frame's transform, and
// TransformVertex's): x, y, z, w of dst, each
// ((m[c] x + m[4 + c] y) + m[8 + c] z) + m[12 + c] in float32, the source w not read.
inline void TransformPointBy(const Matrix4& matrix, Vertex& dst, const Vertex& src)
{
    const float* m = matrix.m;
#if KORVEX_SSE2_TRANSFORM
    // The four results in four lanes, with the products and the order of the additions of the
    // scalar form, so every value is bit for bit the same.
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_loadu_ps(m), _mm_set1_ps(src.x)),
                                             _mm_mul_ps(_mm_loadu_ps(m + 4), _mm_set1_ps(src.y))),
                                  _mm_mul_ps(_mm_loadu_ps(m + 8), _mm_set1_ps(src.z)));
    _mm_storeu_ps(&dst.x, _mm_add_ps(sum, _mm_loadu_ps(m + 12))); // x, y, z, w only
#else
    const float x = src.x, y = src.y, z = src.z;
    dst.x = m[0] * x + m[4] * y + m[8] * z + m[12];
    dst.y = m[1] * x + m[5] * y + m[9] * z + m[13];
    dst.z = m[2] * x + m[6] * y + m[10] * z + m[14];
    dst.w = m[3] * x + m[7] * y + m[11] * z + m[15];
#endif
}
// Through inverseModelMatrix; all four source values take part.
void TransformByInverse(float dst[4], const float src[4]);

// A world-space point (the eye, the light) brought into model space: the model offset undone,
// then the model's turn through inverseModelMatrix, which it builds and leaves current, then the
// framing's scale and centring.
void WorldPointToModel(float x, float y, float z, float out[4]);

// Multiply into the current matrix the framing (centre to the origin, then the uniform scale), the
// model's turn (about X, then Y, then Z) and offset: model space to world space.
void MultiplyModelTransform();
// Multiply into the current matrix the move of the eye to the origin and the camera's turn back:
// world space to eye space.
void MultiplyViewTransform();
// The model-view set-up of every frame, on transformMatrix: both of the above.
void SetupModelView();
// The focal length in pixels of a frame height rows high: 320 per 480 rows, so every size keeps
// the start-up view's vertical field of view (a wider frame shows more to the sides).
float ScreenFocal(int32_t height);
// Appends the software frame's projection and viewport for a frame of width x height pixels:
// focal ScreenFocal(height), centre at the frame's centre, near 50 (640 x 480: focal 320,
// centre (320, 240)).
void AppendScreenTransform(int32_t width, int32_t height);
