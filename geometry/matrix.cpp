// The matrix stack: global float32 4 x 4 matrices, operations that multiply an operation matrix
// into the current one (current = current x op), and the two vertex transforms. Every frame of
// every back end builds its matrices here.
#include "geometry/matrix.h"

#include <cmath>
#include <cstddef>


// Starts all zero, not identity; SetupModelView loads the identity before any operation is
// multiplied in.
Matrix4 transformMatrix = {};
Matrix4 inverseModelMatrix = {};
// Every operation below multiplies into whichever matrix this points at, so MatrixMode must be
// called first when the other matrix is meant.
Matrix4* currentMatrix = &transformMatrix;

namespace {

Matrix4 IdentityMatrix()
{
    Matrix4 identity = {};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1.0f;
    return identity;
}

// Sine and cosine in double, stored as float32, of an angle given in degrees.
void SineCosine(float degrees, float* sine, float* cosine)
{
    const float radians = degrees * DEGREES_TO_RADIANS;
    *sine = static_cast<float>(std::sin(static_cast<double>(radians)));
    *cosine = static_cast<float>(std::cos(static_cast<double>(radians)));
}

void MultiplyCurrent(const Matrix4& operation)
{
    // With points on the left, the product applies the operation after everything already in the
    // current matrix. Translate then Scale therefore moves a point first, then scales it.
    MultiplyMatrix(*currentMatrix, *currentMatrix, operation);
}

} // namespace

void MatrixMode(int mode)
{
    // Any mode other than MATRIX_INVERSE_MODEL, 1 included, selects transformMatrix.
    currentMatrix = mode == MATRIX_INVERSE_MODEL ? &inverseModelMatrix : &transformMatrix;
}

void LoadIdentity()
{
    *currentMatrix = IdentityMatrix();
}

void MultiplyMatrix(Matrix4& result, const Matrix4& a, const Matrix4& b)
{
    Matrix4 product;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            product.m[4 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] +
                                   a.m[4 * r + 2] * b.m[8 + c] + a.m[4 * r + 3] * b.m[12 + c];
        }
    }
    result = product;
}

void Translate(float x, float y, float z)
{
    Matrix4 operation = IdentityMatrix();
    // A point (x, y, z, 1) picks up row 3 as an added offset. A homogeneous input adds w times the
    // offset instead.
    operation.m[12] = x;
    operation.m[13] = y;
    operation.m[14] = z;
    MultiplyCurrent(operation);
}

void RotateX(float degrees)
{
    float s, c;
    SineCosine(degrees, &s, &c);
    Matrix4 operation = IdentityMatrix();
    // p' = p x M gives y' = c y - s z and z' = s y + c z. At 90 degrees, (0, 1, 0) goes to about
    // (0, 0, 1).
    operation.m[5] = c;
    operation.m[6] = s;
    operation.m[9] = -s;
    operation.m[10] = c;
    MultiplyCurrent(operation);
}

void RotateY(float degrees)
{
    float s, c;
    SineCosine(degrees, &s, &c);
    Matrix4 operation = IdentityMatrix();
    operation.m[0] = c;
    operation.m[2] = -s;
    operation.m[8] = s;
    operation.m[10] = c;
    MultiplyCurrent(operation);
}

void RotateZ(float degrees)
{
    float s, c;
    SineCosine(degrees, &s, &c);
    Matrix4 operation = IdentityMatrix();
    operation.m[0] = c;
    operation.m[1] = s;
    operation.m[4] = -s;
    operation.m[5] = c;
    MultiplyCurrent(operation);
}

void Scale(float x, float y, float z)
{
    Matrix4 operation = IdentityMatrix();
    operation.m[0] = x;
    operation.m[5] = y;
    operation.m[10] = z;
    MultiplyCurrent(operation);
}

void Perspective(float width, float height, float focal, float nearZ, float farZ)
{
    // z' = q z - q near and w = z. With near 50 and far 1000, q = 1000 / 950, so eye depth 50
    // gives z' / w = 0 and depth 1000 gives 1.
    const float q = farZ / (farZ - nearZ);
    Matrix4 operation = {};
    operation.m[0] = 2.0f * focal / width;
    operation.m[5] = 2.0f * focal / height;
    operation.m[10] = q;
    // Copies eye z into w, so the later division by w is the perspective divide.
    operation.m[11] = 1.0f;
    operation.m[14] = -q * nearZ;
    MultiplyCurrent(operation);
}

static_assert(offsetof(Vertex, y) == 4 && offsetof(Vertex, z) == 8 && offsetof(Vertex, w) == 12,
              "TransformPointBy stores x, y, z, w as one group of four floats");

void TransformVertex(Vertex& dst, const Vertex& src)
{
    if (src.active != 0) {
        // TransformPointBy itself ignores active; the check is made only here.
        TransformPointBy(transformMatrix, dst, src);
    }
}

void TransformByInverse(float dst[4], const float src[4])
{
    const float* m = inverseModelMatrix.m;
    float result[4];
    for (int c = 0; c < 4; ++c) {
        // Buffered in result, so dst may be the same array as src.
        result[c] = src[0] * m[c] + src[1] * m[4 + c] + src[2] * m[8 + c] + src[3] * m[12 + c];
    }
    for (int c = 0; c < 4; ++c) {
        dst[c] = result[c];
    }
}

namespace {

bool ModelFramed()
{
    // Exact comparisons against the unframed values scale 1 and centre 0.
    return frameScale != 1.0f || frameCenter.x != 0.0f || frameCenter.y != 0.0f || frameCenter.z != 0.0f;
}

} // namespace

void MultiplyModelTransform()
{
    if (ModelFramed()) {
        // Unframed, neither step is taken, so every matrix stays bit for bit as without framing.
        Translate(-frameCenter.x, -frameCenter.y, -frameCenter.z);
        Scale(frameScale, frameScale, frameScale);
    }
    RotateX(rotX);
    RotateY(rotY);
    RotateZ(rotZ);
    Translate(offsetX, offsetY, offsetZ);
}

void MultiplyViewTransform()
{
    // The camera's turns are undone in reverse order, Z then Y then X, with negated angles.
    Translate(-viewX, -viewY, -viewZ);
    RotateZ(-camRotZ);
    RotateY(-camRotY);
    RotateX(-camRotX);
}

void WorldPointToModel(float x, float y, float z, float out[4])
{
    // The model transform ends with the offset, so its inverse undoes the offset first. The turns
    // then follow in reverse order with negated angles.
    const float world[4] = {x - offsetX, y - offsetY, z - offsetZ, 1.0f};
    MatrixMode(MATRIX_INVERSE_MODEL);
    LoadIdentity();
    RotateZ(-rotZ);
    RotateY(-rotY);
    RotateX(-rotX);
    TransformByInverse(out, world);
    if (ModelFramed()) {
        // Undoes the framing's scale, then its centring, the reverse of MultiplyModelTransform.
        out[0] = out[0] / frameScale + frameCenter.x;
        out[1] = out[1] / frameScale + frameCenter.y;
        out[2] = out[2] / frameScale + frameCenter.z;
    }
}

void SetupModelView()
{
    MatrixMode(MATRIX_TRANSFORM);
    LoadIdentity();
    MultiplyModelTransform();
    MultiplyViewTransform();
}

float ScreenFocal(int32_t height)
{
    // 480 rows give 320, and 240 rows give 160.
    return static_cast<float>(height) * 320.0f / 480.0f;
}

void AppendScreenTransform(int32_t width, int32_t height)
{
    // 640 x 480 gives Perspective(640, 480, 320, 50, 1000), Scale(320, -240), Translate(320, 240):
    // every value exact, so that frame is pixel for pixel what it always was.
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    Perspective(w, h, ScreenFocal(height), 50.0f, 1000.0f);
    // Maps -1..1 after the divide to -w/2..w/2. The negative y makes positive eye y point up the
    // screen.
    Scale(w * 0.5f, -h * 0.5f, 1.0f);
    // Multiplied into homogeneous coordinates, this adds w times the offset. After the divide it
    // is the plain centring: 640 wide, x / w = 1 lands at 640.
    Translate(w * 0.5f, h * 0.5f, 0.0f);
}
