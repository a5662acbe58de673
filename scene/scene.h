// The one in-memory scene: the mesh in model and eye space, its triangles as indexed arrays, the
// light table, the view state and the render settings. Plain globals owned by scene.cpp; positions are float32
// world units, angles degrees, colours floats on a 0..255 scale.
#pragma once

#include "images/bitmap_reader.h" // TEXTURE_SIZE

#include <cstdint>
#include <string>
#include <vector>

struct Vertex {
    float x, y, z;
    float w;        // 1.0 in model space; the transform's fourth component elsewhere
    float fog;      // eye-space array only: 0 no fog .. 1 full fog colour
    int32_t active; // model-space array only: corner of a front face this frame
};

struct Vec3 {
    float x, y, z;
};

struct Color3 {
    float r, g, b;
};

struct TexCoord {
    float u, v;
};

// A colour a file gives a vertex, 0..255 per channel. Alpha is kept as read and never drawn, so
// nothing a file colours turns invisible.
struct VertexColor {
    uint8_t r, g, b, a;
};

// One face as the raster methods take it: a working record, gathered from the scene's arrays
// (GatherFace) by whoever draws the face, never stored with the scene.
struct Face {
    int32_t vertex[3];   // corners 0, 1, 2 as indices into the vertex arrays
    Color3 color[3];     // lit colour per corner: zero as gathered, then written by lighting
    Vec3 normal[3];      // corner normals in model space
    Vec3 faceNormal;     // model space; the side it points to is the front
    TexCoord texCoord[3];
};

// What culling reads of a face, in one record so that a pass over every face streams a few bytes
// per face: the face normal (the scene's one store of it) and corner 0's model position, the two
// terms of the plane test.
struct FacePlane {
    Vec3 normal; // the face normal, model space; the side it points to is the front
    Vec3 corner; // modelVertices[vertex[0]]: x, y, z
};

// A face's corners (its vertex indices), for the passes that need no more of the face.
struct FaceCorners {
    int32_t vertex[3];
};

struct Light {
    Vec3 position; // world space
    Color3 color;  // 0..255 scale, scaled by the diffuse term
};

enum RenderMethod : int32_t {
    RENDER_WIREFRAME = 0,
    RENDER_FLAT = 1,
    RENDER_GOURAUD = 2,
    RENDER_AFFINE_BLEND = 3,
    RENDER_PERSPECTIVE_FOG = 4,
    RENDER_SUBDIVIDED_BLEND = 5,
    RENDER_SUBDIVIDED = 6,
};

constexpr int32_t RENDER_METHOD_COUNT = 7;

// Where a mesh keeps its corner normals: none (every corner's normal is its face's normal), one
// per vertex (a corner's is its vertex's), one per face (its three corners share it) or three per
// face (corner c of face f at 3 f + c).
enum NormalStore : int32_t { NORMALS_OF_FACE, NORMALS_PER_VERTEX, NORMALS_PER_FACE, NORMALS_PER_CORNER };
// Where a mesh keeps its texture coordinates: none (every corner at 0, 0), one per vertex or
// three per face.
enum TexCoordStore : int32_t { TEXCOORDS_NONE, TEXCOORDS_PER_VERTEX, TEXCOORDS_PER_CORNER };

// Mesh. The vectors are "absent" when empty; modelVertices holds vertexCount records, and
// faceCorners and facePlanes faceCount records, whenever a model is loaded. CommitMesh writes
// them all; whoever changes a vertex position in place calls DeriveFaceData.
extern int32_t vertexCount;
extern int32_t faceCount;
extern std::vector<Vertex> modelVertices;
// The OpenGL mode's eye-space positions: vertexCount records once EnsureEyeVertices has run for
// the model, absent after a load (the software frame keeps its own per-frame corner records, so
// a model viewed in the other modes never pays for them).
extern std::vector<Vertex> eyeVertices;
// The triangles: their corners as vertex indices, and their planes (face normal and corner 0).
extern std::vector<FaceCorners> faceCorners;
extern std::vector<FacePlane> facePlanes;
// Corner normals (model space) and texture coordinates, kept as the stores say: an array of
// vertexCount, faceCount or 3 * faceCount entries, absent for NORMALS_OF_FACE and TEXCOORDS_NONE.
extern NormalStore normalStore;
extern std::vector<Vec3> meshNormals;
extern TexCoordStore texCoordStore;
extern std::vector<TexCoord> meshTexCoords;
extern std::vector<Light> lights;
extern int modelLoaded;
// One colour per vertex when the model's file gave colours (modelVertices.size() entries), absent
// otherwise.
extern std::vector<VertexColor> vertexColors;
// A point cloud (a model of vertices and no faces) whose file gave normals: one model-space normal
// per vertex, lighting its points. Absent for every other model.
extern std::vector<Vec3> pointNormals;

// True when the model is a point cloud (vertices and no faces): every mode draws its points.
bool SceneIsPointCloud();

// Texture: 256 x 256 texels, rows in file order. The software modes keep RGB565 words in
// textureTexels; the OpenGL mode keeps the file's 24-bit rows (stride 768) in textureRows24.
extern std::vector<uint16_t> textureTexels;
extern std::vector<uint8_t> textureRows24;

// The texture the loaded model names, as its reader found it: a file (a full path, or relative to
// the current directory) or image bytes held inside the model file (glTF). Both empty when the
// model names none; a model load replaces both.
extern std::string modelTextureFile;
extern std::vector<uint8_t> modelTextureBytes;
// The model's folder, which modelTextureFile must stay inside once links are resolved; set with a
// file a reader joined, "" for a file that needs no such check (a test's fixture).
extern std::string modelTextureFolder;

// View state, degrees and world units.
extern float rotX, rotY, rotZ;
extern float offsetX, offsetY, offsetZ;
extern float viewX, viewY, viewZ;
extern float camRotX, camRotY, camRotZ;
// Framing: model space is moved by -frameCenter and scaled by frameScale before the model's turn,
// so a model of any size and place shows around the origin at the samples' size. 1 and the
// origin (the start-up values, which leave every transform as it was) unless a model is framed.
extern float frameScale;
extern Vec3 frameCenter;

// Render settings, valid from program start.
extern int fogEnabled;
extern int lightCount;
extern RenderMethod renderMethod;
// 1 (the default): a model's vertex colours modulate its lit colours; 0 draws it as if it had none.
extern int vertexColorsEnabled;
// The side of the square drawn for each point of a point cloud, 1 to 5 pixels (default 2).
extern int pointSize;
// 0 (the default): a face with a corner in front of the near plane is dropped whole; 1: such a
// face is clipped at the near plane and its part behind the plane drawn.
extern int clipNearPlane;

// Allocates the light table and sets light 0 and the view state to their defaults.
void InitScene();

// A view as a command line or a test names it: the model's turn (degrees about X, Y and Z) and
// the eye's position; the camera's own turn back to none.
void SetView(const float rotation[3], const float eye[3]);

// Releases the mesh, the light table and the texture. The counts return to 0.
void FreeScene();

// Face f as the raster methods take it: its corners, face normal, corner normals and texture
// coordinates from the mesh arrays, its colours zero. f must be below faceCount.
void GatherFace(int32_t f, Face& out);

// Brings every facePlanes corner up to date with modelVertices after positions changed in place.
// A face whose corner 0 lies outside modelVertices gets a zero plane, which culling never passes.
void DeriveFaceData();
// Sizes eyeVertices to the model's vertex count (new entries zero) unless it is already; false
// when memory runs out, the array then absent.
bool EnsureEyeVertices();

// Releases only the mesh arrays (used by a model load) and sets the counts to 0.
void FreeMesh();
