// Definitions of the scene globals and the two lifecycle operations. Everything here lives for
// the whole run; a model load replaces the mesh, a back-end shutdown frees it all.
#include "scene/scene.h"

#include <cstddef>
#include <new>

// These values describe an empty scene with no model; InitScene sets the lights and the view
// afterwards.
int32_t vertexCount = 0;
int32_t faceCount = 0;
std::vector<Vertex> modelVertices;
std::vector<Vertex> eyeVertices;
std::vector<FaceCorners> faceCorners;
std::vector<FacePlane> facePlanes;
// NORMALS_OF_FACE and TEXCOORDS_NONE fit empty arrays, and FreeMesh restores these same values.
NormalStore normalStore = NORMALS_OF_FACE;
std::vector<Vec3> meshNormals;
TexCoordStore texCoordStore = TEXCOORDS_NONE;
std::vector<TexCoord> meshTexCoords;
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

// Swapping with an empty temporary frees the capacity, which clear() would keep.
template <typename T>
void Release(std::vector<T>& array)
{
    std::vector<T>().swap(array);
}

} // namespace

void InitScene()
{
    // A lightCount of 0 or less still gives one light, so lights[0] always exists below. Every
    // other light stays Light{}, at the origin with zero colour.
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

// There is no bounds check here, so f must be below faceCount and the stores' arrays must be the
// sizes the stores say.
void GatherFace(int32_t f, Face& out)
{
    const size_t face = static_cast<size_t>(f);
    const FaceCorners& corners = faceCorners[face];
    const Vec3 faceNormal = facePlanes[face].normal;
    out.faceNormal = faceNormal;
    for (int c = 0; c < 3; ++c) {
        out.vertex[c] = corners.vertex[c];
        out.color[c] = Color3{0.0f, 0.0f, 0.0f};
    }
    // One look at each store per face, not one per corner: set-up gathers every face it draws.
    const Vec3* normals = meshNormals.data();
    switch (normalStore) {
    case NORMALS_OF_FACE: out.normal[0] = out.normal[1] = out.normal[2] = faceNormal; break;
    case NORMALS_PER_VERTEX:
        for (int c = 0; c < 3; ++c) {
            // NORMALS_PER_VERTEX indexes by the corner's vertex, while NORMALS_PER_CORNER uses 3 *
            // face + c, so face 5, corner 2 reads entry 17.
            out.normal[c] = normals[static_cast<size_t>(corners.vertex[c])];
        }
        break;
    case NORMALS_PER_FACE: out.normal[0] = out.normal[1] = out.normal[2] = normals[face]; break;
    case NORMALS_PER_CORNER:
        for (int c = 0; c < 3; ++c) {
            out.normal[c] = normals[3 * face + static_cast<size_t>(c)];
        }
        break;
    }
    const TexCoord* texCoords = meshTexCoords.data();
    switch (texCoordStore) {
    case TEXCOORDS_NONE: out.texCoord[0] = out.texCoord[1] = out.texCoord[2] = TexCoord{0.0f, 0.0f}; break;
    case TEXCOORDS_PER_VERTEX:
        for (int c = 0; c < 3; ++c) {
            out.texCoord[c] = texCoords[static_cast<size_t>(corners.vertex[c])];
        }
        break;
    case TEXCOORDS_PER_CORNER:
        for (int c = 0; c < 3; ++c) {
            out.texCoord[c] = texCoords[3 * face + static_cast<size_t>(c)];
        }
        break;
    }
}

void DeriveFaceData()
{
    const size_t vertexTotal = modelVertices.size();
    // Stopping at the shorter array avoids overrunning when the two differ. Only corner is
    // refreshed; normal is kept unless the whole plane is zeroed below.
    for (size_t f = 0; f < faceCorners.size() && f < facePlanes.size(); ++f) {
        const int32_t first = faceCorners[f].vertex[0];
        if (first < 0 || static_cast<size_t>(first) >= vertexTotal) {
            facePlanes[f] = FacePlane{};
            continue;
        }
        const Vertex& corner = modelVertices[static_cast<size_t>(first)];
        facePlanes[f].corner = {corner.x, corner.y, corner.z};
    }
}

bool EnsureEyeVertices()
{
    // When the sizes already match, which includes both being empty, the existing contents are
    // kept and not zeroed again.
    if (eyeVertices.size() == modelVertices.size()) {
        return true;
    }
    try {
        eyeVertices.assign(modelVertices.size(), Vertex{});
    } catch (const std::bad_alloc&) {
        // On failure the array is freed rather than left partly sized, so its size never matches a
        // non-empty model by accident.
        Release(eyeVertices);
        return false;
    }
    return true;
}

void FreeMesh()
{
    Release(modelVertices);
    Release(eyeVertices);
    Release(faceCorners);
    Release(facePlanes);
    Release(meshNormals);
    Release(meshTexCoords);
    // The stores are reset together with their arrays, so GatherFace never reads a freed array.
    normalStore = NORMALS_OF_FACE;
    texCoordStore = TEXCOORDS_NONE;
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
    // SetView leaves the offsets and the framing untouched.
    camRotX = camRotY = camRotZ = 0.0f;
}

// FreeScene leaves modelTextureFile, modelTextureBytes and the settings as they are.
void FreeScene()
{
    FreeMesh();
    Release(lights);
    Release(textureTexels);
    Release(textureRows24);
}

// A model with vertices but no faces counts as a point cloud; an empty scene does not.
bool SceneIsPointCloud()
{
    return faceCount == 0 && vertexCount > 0;
}
