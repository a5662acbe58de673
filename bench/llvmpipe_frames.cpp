// korvex-llvmpipe: the frame korvex-render --frames draws, drawn through Mesa's software OpenGL
// (OSMesa, llvmpipe with its default thread count) for a side-by-side frame rate. 640 x 480
// RGB565 with a 16-bit depth buffer; the model read by the engine's ASE reader; check.bmp
// (GL_NEAREST, GL_MODULATE); corner colours lit on the CPU every frame as the engine lights them
// (light 0 brought into model space, diffuse plus ambient 10, clamped at 255); linear fog from
// 100 to 800 toward the clear blue; back faces culled; focal length 320 pixels, near 50, far 1000;
// the model turning 0.5 degree about Y between frames; glFinish every frame.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "formats/model_loader.h"
#include "images/bitmap_reader.h"
#include "scene/scene.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr float FOCAL = 320.0f;
constexpr float NEAR_Z = 50.0f;
constexpr float FAR_Z = 1000.0f;
constexpr float TURN_DEGREES = 0.5f;

// One GL vertex per model vertex when every corner on it has the same normal and texture
// coordinate (smooth meshes); otherwise one per face corner.
struct GlMesh {
    std::vector<float> position;  // x, y, z
    std::vector<float> normal;    // model space
    std::vector<float> texCoord;  // u, v
    std::vector<uint8_t> color;   // r, g, b, rewritten every frame
    std::vector<uint32_t> index;  // three per face
};

bool SameCorner(const Vec3& a, const Vec3& b, const TexCoord& ta, const TexCoord& tb)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && ta.u == tb.u && ta.v == tb.v;
}

GlMesh BuildGlMesh()
{
    GlMesh mesh;
    const size_t vertices = static_cast<size_t>(vertexCount);
    std::vector<int64_t> cornerOf(vertices, -1); // first face corner seen on each vertex
    bool shared = true;
    for (size_t f = 0; f < faces.size() && shared; ++f) {
        for (int c = 0; c < 3; ++c) {
            const size_t v = static_cast<size_t>(faces[f].vertex[c]);
            if (cornerOf[v] < 0) {
                cornerOf[v] = static_cast<int64_t>(f * 3 + static_cast<size_t>(c));
                continue;
            }
            const Face& first = faces[static_cast<size_t>(cornerOf[v] / 3)];
            const int fc = static_cast<int>(cornerOf[v] % 3);
            shared = shared && SameCorner(first.normal[fc], faces[f].normal[c], first.texCoord[fc], faces[f].texCoord[c]);
        }
    }
    auto add = [&mesh](const Vertex& p, const Vec3& n, const TexCoord& t) {
        mesh.position.insert(mesh.position.end(), {p.x, p.y, p.z});
        mesh.normal.insert(mesh.normal.end(), {n.x, n.y, n.z});
        mesh.texCoord.insert(mesh.texCoord.end(), {t.u, t.v});
    };
    if (shared) {
        for (size_t v = 0; v < vertices; ++v) {
            if (cornerOf[v] < 0) {
                add(modelVertices[v], Vec3{0, 0, 0}, TexCoord{0, 0});
            } else {
                const Face& face = faces[static_cast<size_t>(cornerOf[v] / 3)];
                const int c = static_cast<int>(cornerOf[v] % 3);
                add(modelVertices[v], face.normal[c], face.texCoord[c]);
            }
        }
        for (const Face& face : faces) {
            mesh.index.insert(mesh.index.end(), {static_cast<uint32_t>(face.vertex[0]),
                                                 static_cast<uint32_t>(face.vertex[1]),
                                                 static_cast<uint32_t>(face.vertex[2])});
        }
    } else {
        for (const Face& face : faces) {
            for (int c = 0; c < 3; ++c) {
                mesh.index.push_back(static_cast<uint32_t>(mesh.position.size() / 3));
                add(modelVertices[static_cast<size_t>(face.vertex[c])], face.normal[c], face.texCoord[c]);
            }
        }
    }
    mesh.color.assign(mesh.position.size(), 0);
    return mesh;
}

// The engine's corner lighting: the unit direction to the light (in model space) against the
// corner normal, no light when it faces away, times the light colour plus ambient, at most 255.
void LightMesh(GlMesh& mesh)
{
    float light[4];
    WorldPointToModel(lights[0].position.x, lights[0].position.y, lights[0].position.z, light);
    const Color3 lc = lights[0].color;
    const size_t count = mesh.position.size() / 3;
    for (size_t i = 0; i < count; ++i) {
        const float* p = &mesh.position[3 * i];
        const float* n = &mesh.normal[3 * i];
        const float dx = light[0] - p[0], dy = light[1] - p[1], dz = light[2] - p[2];
        const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
        float d = (dx / length) * n[0] + (dy / length) * n[1] + (dz / length) * n[2];
        d = d > 0.0f ? d : 0.0f;
        const float rgb[3] = {d * lc.r + AMBIENT_LIGHT, d * lc.g + AMBIENT_LIGHT, d * lc.b + AMBIENT_LIGHT};
        for (int k = 0; k < 3; ++k) {
            mesh.color[3 * i + static_cast<size_t>(k)] = static_cast<uint8_t>(rgb[k] > 255.0f ? 255.0f : rgb[k]);
        }
    }
}

int Usage()
{
    std::fprintf(stderr, "Usage: korvex-llvmpipe MODEL.ase --frames N [--texture FILE.bmp]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string model, texture = "check.bmp";
    long frames = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--frames" && i + 1 < argc) {
            frames = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--texture" && i + 1 < argc) {
            texture = argv[++i];
        } else if (model.empty() && arg[0] != '-') {
            model = arg;
        } else {
            return Usage();
        }
    }
    if (model.empty() || frames <= 0) {
        return Usage();
    }
    if (LoadModelFile(model.c_str()) == 0) {
        std::fprintf(stderr, "korvex-llvmpipe: cannot read model %s\n", model.c_str());
        return 1;
    }
    BitmapImage image = {};
    if (!ReadBitmapFile(texture.c_str(), BITMAP_FORM_BGR24, &image)) {
        std::fprintf(stderr, "korvex-llvmpipe: cannot read texture %s\n", texture.c_str());
        return 1;
    }
    InitScene();
    GlMesh mesh = BuildGlMesh();

    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
    std::vector<uint16_t> pixels(static_cast<size_t>(WIDTH) * HEIGHT);
    if (context == nullptr || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_SHORT_5_6_5, WIDTH, HEIGHT)) {
        std::fprintf(stderr, "korvex-llvmpipe: no OSMesa context\n");
        return 1;
    }

    GLuint textureName = 0;
    glGenTextures(1, &textureName);
    glBindTexture(GL_TEXTURE_2D, textureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, TEXTURE_SIZE, TEXTURE_SIZE, 0, GL_BGR, GL_UNSIGNED_BYTE, image.rows24.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glEnable(GL_TEXTURE_2D);

    const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 100.0f);
    glFogf(GL_FOG_END, 800.0f);
    glFogfv(GL_FOG_COLOR, blue);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The engine's eye space has y up and z into the screen, so a face towards the eye runs
    // clockwise on screen once z is turned round for OpenGL.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glShadeModel(GL_SMOOTH);
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float halfW = 0.5f * WIDTH * NEAR_Z / FOCAL, halfH = 0.5f * HEIGHT * NEAR_Z / FOCAL;
    glFrustum(-halfW, halfW, -halfH, halfH, NEAR_Z, FAR_Z);

    // Positions, texture coordinates and indices stay in buffers; the colours change every frame.
    GLuint buffers[4];
    glGenBuffers(4, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.position.size() * sizeof(float)), mesh.position.data(),
                 GL_STATIC_DRAW);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.texCoord.size() * sizeof(float)), mesh.texCoord.data(),
                 GL_STATIC_DRAW);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[2]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.color.size()), nullptr, GL_STREAM_DRAW);
    glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[3]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.index.size() * sizeof(uint32_t)),
                 mesh.index.data(), GL_STATIC_DRAW);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    auto drawFrame = [&]() {
        SetupModelView(); // leaves the model-to-eye matrix in transformMatrix
        LightMesh(mesh);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(mesh.color.size()), mesh.color.data());
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glScalef(1.0f, 1.0f, -1.0f);
        // Row vectors on the left in the engine are column vectors on the right in OpenGL: the
        // same sixteen floats.
        glMultMatrixf(transformMatrix.m);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.index.size()), GL_UNSIGNED_INT, nullptr);
        glFinish();
    };
    drawFrame(); // the first frame compiles llvmpipe's shaders: not timed
    rotY += TURN_DEGREES;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i) {
        drawFrame();
        rotY += TURN_DEGREES;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    long covered = 0;
    for (uint16_t word : pixels) {
        covered += word != 0x001F ? 1 : 0;
    }
    std::printf("fps=%.1f pixels=%ld\n", static_cast<double>(frames) / seconds.count(), covered);
    OSMesaDestroyContext(context);
    FreeScene();
    return 0;
}
