// Definitions of the scene globals and the two lifecycle operations. Everything here lives for
// the whole run; a model load replaces the mesh, a back-end shutdown frees it all.
#include "scene/scene.h"

#include <cstddef>
#include <new>

int32_t vertexCount = 0;
int32_t faceCount = 0;
std::vector<Vertex> modelVertices;
std::vector<Vertex> eyeVertices;
std::vector<Face> faces;
std::vector<FacePlane> facePlanes;
std::vector<FaceCorners> faceCorners;
std::vector<Light> lights;
int modelLoaded = 0;
std::vector<VertexColor> vertexColors;
std::vector<Vec3> pointNormals;

std::vector<uint16_t> textureTexels;
std::vector<uint8_t> textureRows24;
std::string modelTextureFile;
std::string modelTextureFolder;
std::vector<uint8_t> modelTextureBytes;

float rotX = 0.0f, rotY = 0.0f, rotZ = 0.0f;
float offsetX = 0.0f, offsetY = 0.0f, offsetZ = 0.0f;
float viewX = 0.0f, viewY = 0.0f, viewZ = 0.0f;
float camRotX = 0.0f, camRotY = 0.0f, camRotZ = 0.0f;
float frameScale = 1.0f;
Vec3 frameCenter = {0.0f, 0.0f, 0.0f};

int fogEnabled = 1;
int lightCount = 1;
RenderMethod renderMethod = RENDER_PERSPECTIVE_FOG;
int vertexColorsEnabled = 1;
int pointSize = 2;
int clipNearPlane = 0;

namespace {

template <typename T>
void Release(std::vector<T>& array)
{
    std::vector<T>().swap(array);
}

} // namespace

void InitScene()
{
    lights.assign(static_cast<size_t>(lightCount > 0 ? lightCount : 1), Light{});
    lights[0].position = {100.0f, 100.0f, -200.0f};
    lights[0].color = {150.0f, 200.0f, 200.0f};

    viewX = 0.0f;
    viewY = 0.0f;
    viewZ = -320.0f;
    rotX = rotY = rotZ = 0.0f;
    offsetX = offsetY = offsetZ = 0.0f;
    frameScale = 1.0f;
    frameCenter = Vec3{0.0f, 0.0f, 0.0f};
}

bool DeriveFaceData()
{
    try {
        facePlanes.resize(faces.size());
        faceCorners.resize(faces.size());
    } catch (const std::bad_alloc&) {
        Release(facePlanes);
        Release(faceCorners);
        return false;
    }
    const size_t vertexTotal = modelVertices.size();
    for (size_t f = 0; f < faces.size(); ++f) {
        const Face& face = faces[f];
        faceCorners[f] = {{face.vertex[0], face.vertex[1], face.vertex[2]}};
        const int32_t first = face.vertex[0];
        if (first < 0 || static_cast<size_t>(first) >= vertexTotal) {
            facePlanes[f] = FacePlane{};
            continue;
        }
        const Vertex& corner = modelVertices[static_cast<size_t>(first)];
        facePlanes[f] = {face.faceNormal, {corner.x, corner.y, corner.z}};
    }
    return true;
}

bool EnsureFaceData()
{
    return (facePlanes.size() == faces.size() && faceCorners.size() == faces.size()) || DeriveFaceData();
}

bool EnsureEyeVertices()
{
    if (eyeVertices.size() == modelVertices.size()) {
        return true;
    }
    try {
        eyeVertices.assign(modelVertices.size(), Vertex{});
    } catch (const std::bad_alloc&) {
        Release(eyeVertices);
        return false;
    }
    return true;
}

void FreeMesh()
{
    Release(modelVertices);
    Release(eyeVertices);
    Release(faces);
    Release(facePlanes);
    Release(faceCorners);
    Release(vertexColors);
    Release(pointNormals);
    vertexCount = 0;
    faceCount = 0;
}

void SetView(const float rotation[3], const float eye[3])
{
    rotX = rotation[0];
    rotY = rotation[1];
    rotZ = rotation[2];
    viewX = eye[0];
    viewY = eye[1];
    viewZ = eye[2];
    camRotX = camRotY = camRotZ = 0.0f;
}

void FreeScene()
{
    FreeMesh();
    Release(lights);
    Release(textureTexels);
    Release(textureRows24);
}

bool SceneIsPointCloud()
{
    return faceCount == 0 && vertexCount > 0;
}
