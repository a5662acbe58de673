// korvex-llvmpipe: the frame korvex-render --frames --method 4 draws, drawn through Mesa's software
// OpenGL (OSMesa, llvmpipe) as a capable OpenGL client draws it, for a side-by-side frame rate.
// W x H (default 640 x 480) RGB565 with a 16-bit depth buffer; the model read by the engine's
// reader; check.bmp (GL_NEAREST, GL_MODULATE); the engine's light 0 (diffuse plus ambient 10,
// clamped at 255); linear GL fog from 100 to 800 toward the clear blue; back faces culled; focal
// length H * 320 / 480 pixels about the frame's centre, near 50, far 1000; the model turning
// 0.5 degree about Y between frames; glFinish every frame.
//
// There is more than one way to hand a mesh to OpenGL and none is fastest at every size, so each
// way (a variant: where back faces are culled, where corners are lit, how triangles are submitted)
// draws a short warm-up, the fastest few draw a longer one, and the fastest of those is timed.
// Every variant must draw the first variant's silhouette, or it is left out.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>

#include "../tools/png_writer.h"
#include "formats/model_loader.h"
#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "images/bitmap_reader.h"
#include "scene/scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr float NEAR_Z = 50.0f;
constexpr float FAR_Z = 1000.0f;
constexpr float TURN_DEGREES = 0.5f;
constexpr uint16_t CLEAR_WORD = 0x001F; // the clear blue in RGB565
constexpr double LEAST_VARIANT_IOU = 0.99;
constexpr int FINALISTS = 3;
// Below this many faces or vertices a pass runs on the calling thread: starting threads costs more.
constexpr size_t LEAST_PER_THREAD = 20000;

// The colour buffer: the engine's RGB565, or 32-bit BGRA, llvmpipe's own layout.
enum PixelFormat { PIXELS_RGB565, PIXELS_BGRA8 };
enum CullMode { CULL_GL, CULL_CPU };
enum LightMode { LIGHT_GL, LIGHT_CPU };
// Immediate mode (glBegin/glEnd), client arrays of the drawn corners (glDrawArrays), client arrays
// with indices (glDrawElements), buffer objects (glDrawElements), a display list.
enum SubmitMode { SUBMIT_IMMEDIATE, SUBMIT_ARRAYS, SUBMIT_ELEMENTS, SUBMIT_BUFFERS, SUBMIT_LIST };

struct Variant {
    PixelFormat pixels;
    CullMode cull;
    LightMode light;
    SubmitMode submit;
};

std::string VariantName(const Variant& v)
{
    static const char* const SUBMIT_NAMES[] = {"immediate", "arrays", "elements", "buffers", "list"};
    return std::string(v.pixels == PIXELS_RGB565 ? "rgb565" : "bgra8") + "+" + (v.cull == CULL_GL ? "gl" : "cpu") + "-cull+" + (v.light == LIGHT_GL ? "gl" : "cpu") + "-light+" +
           SUBMIT_NAMES[v.submit];
}

// Every combination but a display list with anything done on the CPU per frame: a list is fixed
// once compiled, so it can neither skip back faces nor take new colours.
std::vector<Variant> AllVariants()
{
    std::vector<Variant> all;
    for (PixelFormat pixels : {PIXELS_RGB565, PIXELS_BGRA8}) {
        for (CullMode cull : {CULL_GL, CULL_CPU}) {
            for (LightMode light : {LIGHT_GL, LIGHT_CPU}) {
                for (SubmitMode submit :
                     {SUBMIT_IMMEDIATE, SUBMIT_ARRAYS, SUBMIT_ELEMENTS, SUBMIT_BUFFERS, SUBMIT_LIST}) {
                    if (submit != SUBMIT_LIST || (cull == CULL_GL && light == LIGHT_GL)) {
                        all.push_back({pixels, cull, light, submit});
                    }
                }
            }
        }
    }
    return all;
}

// One GL vertex per model vertex when every corner on it has the same normal and texture
// coordinate (smooth meshes); otherwise one per face corner. plane holds each face's culling
// terms as the engine's tables do: the face normal, then corner 0's position.
struct GlMesh {
    std::vector<float> position; // x, y, z
    std::vector<float> normal;   // model space
    std::vector<float> texCoord; // u, v
    std::vector<float> plane;    // six per face
    std::vector<uint32_t> index; // three per face
};

bool SameCorner(const Vec3& a, const Vec3& b, const TexCoord& ta, const TexCoord& tb)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && ta.u == tb.u && ta.v == tb.v;
}

// The scene's faces as the engine gathers them.
std::vector<Face> GatheredFaces()
{
    std::vector<Face> faces(static_cast<size_t>(faceCount));
    for (int32_t f = 0; f < faceCount; ++f) {
        GatherFace(f, faces[static_cast<size_t>(f)]);
    }
    return faces;
}

// The first face corner seen on each vertex, or nothing when two corners on one vertex differ.
std::vector<int64_t> SharedCorners(const std::vector<Face>& faces)
{
    std::vector<int64_t> cornerOf(static_cast<size_t>(vertexCount), -1);
    for (size_t f = 0; f < faces.size(); ++f) {
        for (int c = 0; c < 3; ++c) {
            const size_t v = static_cast<size_t>(faces[f].vertex[c]);
            if (cornerOf[v] < 0) {
                cornerOf[v] = static_cast<int64_t>(f * 3 + static_cast<size_t>(c));
                continue;
            }
            const Face& first = faces[static_cast<size_t>(cornerOf[v] / 3)];
            const int fc = static_cast<int>(cornerOf[v] % 3);
            if (!SameCorner(first.normal[fc], faces[f].normal[c], first.texCoord[fc], faces[f].texCoord[c])) {
                return {};
            }
        }
    }
    return cornerOf;
}

GlMesh BuildGlMesh()
{
    GlMesh mesh;
    auto add = [&mesh](const Vertex& p, const Vec3& n, const TexCoord& t) {
        mesh.position.insert(mesh.position.end(), {p.x, p.y, p.z});
        mesh.normal.insert(mesh.normal.end(), {n.x, n.y, n.z});
        mesh.texCoord.insert(mesh.texCoord.end(), {t.u, t.v});
    };
    const std::vector<Face> faces = GatheredFaces();
    const std::vector<int64_t> cornerOf = SharedCorners(faces);
    if (!cornerOf.empty()) {
        for (size_t v = 0; v < cornerOf.size(); ++v) {
            if (cornerOf[v] < 0) {
                add(modelVertices[v], Vec3{0, 0, 0}, TexCoord{0, 0});
            } else {
                const Face& face = faces[static_cast<size_t>(cornerOf[v] / 3)];
                const int c = static_cast<int>(cornerOf[v] % 3);
                add(modelVertices[v], face.normal[c], face.texCoord[c]);
            }
        }
    }
    for (const Face& face : faces) {
        for (int c = 0; c < 3; ++c) {
            const Vertex& p = modelVertices[static_cast<size_t>(face.vertex[c])];
            if (cornerOf.empty()) {
                mesh.index.push_back(static_cast<uint32_t>(mesh.position.size() / 3));
                add(p, face.normal[c], face.texCoord[c]);
            } else {
                mesh.index.push_back(static_cast<uint32_t>(face.vertex[c]));
            }
        }
        const Vertex& corner = modelVertices[static_cast<size_t>(face.vertex[0])];
        mesh.plane.insert(mesh.plane.end(),
                          {face.faceNormal.x, face.faceNormal.y, face.faceNormal.z, corner.x, corner.y, corner.z});
    }
    return mesh;
}

// Runs work(part, begin, end) over count items cut into one part per processor (fewer when the
// parts would be small), part 0 on the calling thread. Returns the number of parts.
template <typename Work>
size_t ParallelFor(size_t count, size_t threads, Work&& work)
{
    const size_t parts = std::max<size_t>(1, std::min(threads, count / LEAST_PER_THREAD));
    std::vector<std::thread> helpers;
    for (size_t p = 1; p < parts; ++p) {
        helpers.emplace_back([&work, p, parts, count] { work(p, count * p / parts, count * (p + 1) / parts); });
    }
    work(0, 0, count * 1 / parts);
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return parts;
}

// What one frame hands to OpenGL: per part of the faces, the indices of the faces drawn and, for
// client arrays of drawn corners, those corners written out.
struct DrawPart {
    std::vector<uint32_t> index;
    std::vector<float> position, normal, texCoord;
    std::vector<uint8_t> color;
};

struct FrameState {
    const GlMesh* mesh = nullptr;
    size_t threads = 1;
    std::vector<uint8_t> color;                         // r, g, b per GL vertex, lit on the CPU
    std::unique_ptr<std::atomic<uint32_t>[]> drawnMark; // frame number when a drawn face uses it
    uint32_t frameNumber = 0;
    std::vector<DrawPart> parts;
    size_t partCount = 0;
    bool cornersWritten = false; // parts hold every face's corners written out (GL culling)
    GLuint buffers[5] = {};   // position, normal, texture coordinate, colour, index
    GLuint staticIndices = 0; // every face's indices, for GL culling with buffers
    GLuint list = 0;
};

// The engine's corner lighting: the unit direction to the light (in model space) against the
// corner normal, no light when it faces away, times the light colour plus ambient, at most 255.
void LightVertex(const GlMesh& mesh, size_t i, const float light[4], const Color3& lc, uint8_t* rgbOut)
{
    const float* p = &mesh.position[3 * i];
    const float* n = &mesh.normal[3 * i];
    const float dx = light[0] - p[0], dy = light[1] - p[1], dz = light[2] - p[2];
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    float d = (dx / length) * n[0] + (dy / length) * n[1] + (dz / length) * n[2];
    d = d > 0.0f ? d : 0.0f;
    const float rgb[3] = {d * lc.r + AMBIENT_LIGHT, d * lc.g + AMBIENT_LIGHT, d * lc.b + AMBIENT_LIGHT};
    for (int k = 0; k < 3; ++k) {
        rgbOut[k] = static_cast<uint8_t>(rgb[k] > 255.0f ? 255.0f : rgb[k]);
    }
}

// The CPU side of one frame: back faces culled in model space (the engine's plane test), the
// corners of drawn faces lit, and for client arrays of corners those corners written out.
void PrepareFrame(FrameState& state, const Variant& variant)
{
    const GlMesh& mesh = *state.mesh;
    const size_t faceTotal = mesh.index.size() / 3, vertexTotal = mesh.position.size() / 3;
    const uint32_t frame = ++state.frameNumber;
    float light[4];
    WorldPointToModel(lights[0].position.x, lights[0].position.y, lights[0].position.z, light);
    const Color3 lc = lights[0].color;
    const bool lightCpu = variant.light == LIGHT_CPU;
    if (variant.cull == CULL_CPU) {
        float eye[4];
        EyeInModelSpace(eye);
        state.partCount = ParallelFor(faceTotal, state.threads, [&](size_t part, size_t begin, size_t end) {
            std::vector<uint32_t>& out = state.parts[part].index;
            out.clear();
            for (size_t f = begin; f < end; ++f) {
                const float* q = &mesh.plane[6 * f];
                const float d = (eye[0] - q[3]) * q[0] + (eye[1] - q[4]) * q[1] + (eye[2] - q[5]) * q[2];
                if (d > 0.0f) {
                    const uint32_t* corners = &mesh.index[3 * f];
                    out.insert(out.end(), corners, corners + 3);
                    if (lightCpu) {
                        for (int c = 0; c < 3; ++c) {
                            state.drawnMark[corners[c]].store(frame, std::memory_order_relaxed);
                        }
                    }
                }
            }
        });
    }
    if (lightCpu) {
        const bool onlyDrawn = variant.cull == CULL_CPU;
        ParallelFor(vertexTotal, state.threads, [&](size_t, size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                if (!onlyDrawn || state.drawnMark[i].load(std::memory_order_relaxed) == frame) {
                    LightVertex(mesh, i, light, lc, &state.color[3 * i]);
                }
            }
        });
    }
    if (variant.submit != SUBMIT_ARRAYS) {
        return;
    }
    // With GL culling every corner is handed over every frame: written out once, only the
    // colours again.
    const bool fixedCorners = variant.cull == CULL_GL;
    const bool firstTime = fixedCorners && !state.cornersWritten;
    if (firstTime) {
        state.partCount = ParallelFor(faceTotal, state.threads, [&](size_t part, size_t begin, size_t end) {
            state.parts[part].index.assign(mesh.index.begin() + static_cast<ptrdiff_t>(3 * begin),
                                           mesh.index.begin() + static_cast<ptrdiff_t>(3 * end));
        });
        state.cornersWritten = true;
    }
    auto expand = [&](size_t p) {
        DrawPart& part = state.parts[p];
        const size_t corners = part.index.size();
        if (lightCpu) {
            part.color.resize(3 * corners);
            for (size_t k = 0; k < corners; ++k) {
                std::memcpy(&part.color[3 * k], &state.color[3 * part.index[k]], 3);
            }
        }
        if (fixedCorners && !firstTime) {
            return;
        }
        part.position.resize(3 * corners);
        part.texCoord.resize(2 * corners);
        part.normal.resize(lightCpu ? 0 : 3 * corners);
        for (size_t k = 0; k < corners; ++k) {
            const size_t v = part.index[k];
            std::memcpy(&part.position[3 * k], &mesh.position[3 * v], 3 * sizeof(float));
            std::memcpy(&part.texCoord[2 * k], &mesh.texCoord[2 * v], 2 * sizeof(float));
            if (!lightCpu) {
                std::memcpy(&part.normal[3 * k], &mesh.normal[3 * v], 3 * sizeof(float));
            }
        }
    };
    std::vector<std::thread> helpers;
    for (size_t p = 1; p < state.partCount; ++p) {
        helpers.emplace_back(expand, p);
    }
    expand(0);
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

// The GL state a variant draws with; the rest is shared by all and set once.
void SetUpVariant(FrameState& state, const Variant& variant)
{
    const GlMesh& mesh = *state.mesh;
    state.cornersWritten = false;
    if (variant.cull == CULL_GL) {
        glEnable(GL_CULL_FACE);
    } else {
        glDisable(GL_CULL_FACE);
    }
    if (variant.light == LIGHT_GL) {
        glEnable(GL_LIGHTING);
    } else {
        glDisable(GL_LIGHTING);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    const bool lightCpu = variant.light == LIGHT_CPU;
    if (variant.submit == SUBMIT_ELEMENTS || variant.submit == SUBMIT_LIST) {
        glVertexPointer(3, GL_FLOAT, 0, mesh.position.data());
        glTexCoordPointer(2, GL_FLOAT, 0, mesh.texCoord.data());
        glNormalPointer(GL_FLOAT, 0, mesh.normal.data());
        glColorPointer(3, GL_UNSIGNED_BYTE, 0, state.color.data());
    } else if (variant.submit == SUBMIT_BUFFERS) {
        glBindBuffer(GL_ARRAY_BUFFER, state.buffers[0]);
        glVertexPointer(3, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, state.buffers[1]);
        glNormalPointer(GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, state.buffers[2]);
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, state.buffers[3]);
        glColorPointer(3, GL_UNSIGNED_BYTE, 0, nullptr);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, variant.cull == CULL_GL ? state.staticIndices : state.buffers[4]);
    }
    if (variant.submit != SUBMIT_IMMEDIATE) {
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glEnableClientState(lightCpu ? GL_COLOR_ARRAY : GL_NORMAL_ARRAY);
    }
    if (variant.submit == SUBMIT_LIST && state.list == 0) {
        state.list = glGenLists(1);
        glNewList(state.list, GL_COMPILE);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.index.size()), GL_UNSIGNED_INT, mesh.index.data());
        glEndList();
    }
}

void Submit(FrameState& state, const Variant& variant)
{
    const GlMesh& mesh = *state.mesh;
    const bool lightCpu = variant.light == LIGHT_CPU;
    const bool allFaces = variant.cull == CULL_GL;
    const size_t partCount = allFaces ? 1 : state.partCount;
    auto indicesOf = [&](size_t p) -> const std::vector<uint32_t>& { return allFaces ? mesh.index : state.parts[p].index; };
    switch (variant.submit) {
    case SUBMIT_IMMEDIATE:
        glBegin(GL_TRIANGLES);
        for (size_t p = 0; p < partCount; ++p) {
            for (uint32_t v : indicesOf(p)) {
                glTexCoord2fv(&mesh.texCoord[2 * v]);
                if (lightCpu) {
                    glColor3ubv(&state.color[3 * v]);
                } else {
                    glNormal3fv(&mesh.normal[3 * v]);
                }
                glVertex3fv(&mesh.position[3 * v]);
            }
        }
        glEnd();
        break;
    case SUBMIT_ARRAYS:
        for (size_t p = 0; p < state.partCount; ++p) {
            const DrawPart& part = state.parts[p];
            glVertexPointer(3, GL_FLOAT, 0, part.position.data());
            glTexCoordPointer(2, GL_FLOAT, 0, part.texCoord.data());
            if (lightCpu) {
                glColorPointer(3, GL_UNSIGNED_BYTE, 0, part.color.data());
            } else {
                glNormalPointer(GL_FLOAT, 0, part.normal.data());
            }
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(part.index.size()));
        }
        break;
    case SUBMIT_ELEMENTS:
        for (size_t p = 0; p < partCount; ++p) {
            const std::vector<uint32_t>& index = indicesOf(p);
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(index.size()), GL_UNSIGNED_INT, index.data());
        }
        break;
    case SUBMIT_BUFFERS: {
        if (lightCpu) {
            glBindBuffer(GL_ARRAY_BUFFER, state.buffers[3]);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(state.color.size()), state.color.data(), GL_STREAM_DRAW);
            glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        size_t total = mesh.index.size();
        if (!allFaces) {
            total = 0;
            for (size_t p = 0; p < partCount; ++p) {
                total += state.parts[p].index.size();
            }
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(total * sizeof(uint32_t)), nullptr, GL_STREAM_DRAW);
            size_t at = 0;
            for (size_t p = 0; p < partCount; ++p) {
                const std::vector<uint32_t>& index = state.parts[p].index;
                glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLintptr>(at * sizeof(uint32_t)),
                                static_cast<GLsizeiptr>(index.size() * sizeof(uint32_t)), index.data());
                at += index.size();
            }
        }
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(total), GL_UNSIGNED_INT, nullptr);
        break;
    }
    case SUBMIT_LIST:
        glCallList(state.list);
        break;
    }
}

void DrawFrame(FrameState& state, const Variant& variant)
{
    SetupModelView(); // leaves the model-to-eye matrix in transformMatrix
    PrepareFrame(state, variant);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glScalef(1.0f, 1.0f, -1.0f);
    // Row vectors on the left in the engine are column vectors on the right in OpenGL: the same
    // sixteen floats.
    glMultMatrixf(transformMatrix.m);
    if (variant.light == LIGHT_GL) {
        // Given in model space under the model-view matrix, as the engine brings it to model space.
        float light[4];
        WorldPointToModel(lights[0].position.x, lights[0].position.y, lights[0].position.z, light);
        light[3] = 1.0f;
        glLightfv(GL_LIGHT0, GL_POSITION, light);
    }
    Submit(state, variant);
    glFinish();
}

// A frame drawn into memory: the context and the colour buffer it draws into.
struct Surface {
    OSMesaContext context = nullptr;
    PixelFormat pixels = PIXELS_RGB565;
    int width = 0, height = 0;
    std::vector<uint32_t> storage; // RGB565 words or BGRA8 pixels, top row first
};

bool MakeSurface(Surface& surface, PixelFormat pixels, int width, int height)
{
    surface.pixels = pixels;
    surface.width = width;
    surface.height = height;
    surface.storage.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    surface.context = OSMesaCreateContextExt(pixels == PIXELS_RGB565 ? OSMESA_RGB_565 : OSMESA_BGRA, 16, 0, 0, nullptr);
    if (surface.context == nullptr ||
        !OSMesaMakeCurrent(surface.context, surface.storage.data(),
                           pixels == PIXELS_RGB565 ? GL_UNSIGNED_SHORT_5_6_5 : GL_UNSIGNED_BYTE, width, height)) {
        return false;
    }
    OSMesaPixelStore(OSMESA_Y_UP, 0); // the top row first, as the PNG wants it
    return true;
}

// The frame as RGB565 words: as drawn, or each BGRA8 channel cut to its top bits.
std::vector<uint16_t> FrameWords(const Surface& surface)
{
    const size_t count = static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height);
    std::vector<uint16_t> words(count);
    if (surface.pixels == PIXELS_RGB565) {
        std::memcpy(words.data(), surface.storage.data(), count * sizeof(uint16_t));
    } else {
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = surface.storage[i]; // B, G, R, A in memory
            words[i] = static_cast<uint16_t>(((p >> 19) & 0x1F) << 11 | ((p >> 10) & 0x3F) << 5 | ((p >> 3) & 0x1F));
        }
    }
    return words;
}

// The model's pixels of the frame: everything not the clear blue.
std::vector<bool> Silhouette(const Surface& surface)
{
    const std::vector<uint16_t> words = FrameWords(surface);
    std::vector<bool> mask(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        mask[i] = words[i] != CLEAR_WORD;
    }
    return mask;
}

double Iou(const std::vector<bool>& a, const std::vector<bool>& b)
{
    size_t both = 0, either = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i] ? 1 : 0;
        either += a[i] || b[i] ? 1 : 0;
    }
    return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

// Frames per second of frames drawn until at least seconds have passed (one at the least), or of
// frames frames when given, the model turning between them; the rate of the fastest frame goes to
// fastest, which a busy machine disturbs less than the mean.
double TimeFrames(FrameState& state, const Variant& variant, double seconds, long frames, double* fastest)
{
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    long drawn = 0;
    double elapsed = 0.0, shortest = 0.0;
    while (frames > 0 ? drawn < frames : (drawn == 0 || elapsed < seconds)) {
        const auto frameStart = Clock::now();
        DrawFrame(state, variant);
        rotY += TURN_DEGREES;
        ++drawn;
        const auto now = Clock::now();
        const double frameSeconds = std::chrono::duration<double>(now - frameStart).count();
        shortest = drawn == 1 ? frameSeconds : std::min(shortest, frameSeconds);
        elapsed = std::chrono::duration<double>(now - start).count();
    }
    *fastest = 1.0 / shortest;
    return static_cast<double>(drawn) / elapsed;
}

// The state every variant shares: texture, fog, depth test, winding, projection, light 0.
void SetUpCommonState(const BitmapImage& image, int width, int height)
{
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
    glFogf(GL_FOG_START, FOG_START_Z);
    glFogf(GL_FOG_END, FOG_END_Z);
    glFogfv(GL_FOG_COLOR, blue);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The engine's eye space has y up and z into the screen, so a face towards the eye runs
    // clockwise on screen once z is turned round for OpenGL.
    glCullFace(GL_BACK);
    glFrontFace(GL_CW);
    glShadeModel(GL_SMOOTH);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const float focal = static_cast<float>(height) * 320.0f / 480.0f;
    const float halfW = 0.5f * static_cast<float>(width) * NEAR_Z / focal;
    const float halfH = 0.5f * static_cast<float>(height) * NEAR_Z / focal;
    glFrustum(-halfW, halfW, -halfH, halfH, NEAR_Z, FAR_Z);

    // The engine's light on the 0..1 scale: diffuse light 0 from a point, ambient 10 of 255 on
    // a white material, no specular part, no fall-off with distance.
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f}, white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float ambient[4] = {AMBIENT_LIGHT / 255.0f, AMBIENT_LIGHT / 255.0f, AMBIENT_LIGHT / 255.0f, 1.0f};
    const float diffuse[4] = {lights[0].color.r / 255.0f, lights[0].color.g / 255.0f, lights[0].color.b / 255.0f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, black);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glEnable(GL_LIGHT0);
    if (frameScale != 1.0f) {
        glEnable(GL_RESCALE_NORMAL); // a framed model's uniform scale is in the model-view matrix
    }
}

// The buffers of the buffer-object variants: positions, normals and texture coordinates once,
// colours and the drawn faces' indices rewritten every frame.
void FillBuffers(FrameState& state)
{
    const GlMesh& mesh = *state.mesh;
    glGenBuffers(5, state.buffers);
    glGenBuffers(1, &state.staticIndices);
    const std::vector<float>* fixed[3] = {&mesh.position, &mesh.normal, &mesh.texCoord};
    for (int k = 0; k < 3; ++k) {
        glBindBuffer(GL_ARRAY_BUFFER, state.buffers[k]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(fixed[k]->size() * sizeof(float)), fixed[k]->data(),
                     GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, state.buffers[3]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(state.color.size()), state.color.data(), GL_STREAM_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, state.staticIndices);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.index.size() * sizeof(uint32_t)),
                 mesh.index.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
}

struct Run {
    const GlMesh* mesh;
    const BitmapImage* image;
    int width, height;
    size_t threads;
};

// One variant in a context of its own: it draws the start-up view untimed (the first frame
// compiles llvmpipe's shaders), leaves its silhouette in mask and writes the frame to output when
// named, then draws frames frames, or for seconds when frames is 0. The rate (and the fastest
// frame's in fastest), or 0 when it cannot run.
double RunVariant(const Run& run, const Variant& variant, double seconds, long frames, std::vector<bool>* mask,
                  double* fastest, const std::string& output = std::string())
{
    Surface surface;
    if (!MakeSurface(surface, variant.pixels, run.width, run.height)) {
        if (surface.context != nullptr) {
            OSMesaDestroyContext(surface.context);
        }
        return 0.0;
    }
    SetUpCommonState(*run.image, run.width, run.height);
    FrameState state;
    state.mesh = run.mesh;
    state.threads = run.threads;
    state.parts.resize(run.threads);
    const size_t glVertices = run.mesh->position.size() / 3;
    state.color.assign(3 * glVertices, 0);
    state.drawnMark.reset(new std::atomic<uint32_t>[glVertices]());
    if (variant.submit == SUBMIT_BUFFERS) {
        FillBuffers(state);
    }
    SetUpVariant(state, variant);
    rotY = 0.0f;
    DrawFrame(state, variant);
    *mask = Silhouette(surface);
    double fps = 0.0;
    const std::vector<uint16_t> words = output.empty() ? std::vector<uint16_t>() : FrameWords(surface);
    if (!output.empty() && !WriteRgb565Png(output.c_str(), reinterpret_cast<const uint8_t*>(words.data()), run.width,
                                           run.height, run.width * 2)) {
        std::fprintf(stderr, "korvex-llvmpipe: cannot write %s\n", output.c_str());
    } else {
        rotY += TURN_DEGREES;
        fps = TimeFrames(state, variant, seconds, frames, fastest);
    }
    OSMesaDestroyContext(surface.context);
    return fps > 0.0 ? fps : 0.0;
}

struct Trial {
    Variant variant;
    double fps;
};

// Every variant must draw the first variant's silhouette, then draws for the warm-up; the fastest
// FINALISTS draw again for twice as long. Ranked by their fastest frame; returns the fastest and
// reports each figure on standard error.
Variant ChooseVariant(const Run& run, double warmUp)
{
    std::vector<Trial> trials;
    std::vector<bool> first;
    for (const Variant& variant : AllVariants()) {
        std::vector<bool> mask;
        double fps = 0.0;
        const double mean = RunVariant(run, variant, warmUp, 0, &mask, &fps);
        if (first.empty()) {
            first = mask;
        }
        const double iou = Iou(first, mask);
        if (mean <= 0.0 || iou < LEAST_VARIANT_IOU) {
            std::fprintf(stderr, "  %-34s left out: %s %.4f with the first variant\n", VariantName(variant).c_str(),
                         mean <= 0.0 ? "no context; silhouette IoU" : "silhouette IoU", iou);
            continue;
        }
        trials.push_back({variant, fps});
        std::fprintf(stderr, "  %-34s fastest frame %9.1f fps, mean %9.1f  (IoU %.4f)\n", VariantName(variant).c_str(),
                     fps, mean, iou);
    }
    std::sort(trials.begin(), trials.end(), [](const Trial& a, const Trial& b) { return a.fps > b.fps; });
    trials.resize(std::min<size_t>(trials.size(), FINALISTS));
    for (Trial& trial : trials) {
        std::vector<bool> mask;
        const double mean = RunVariant(run, trial.variant, 2.0 * warmUp, 0, &mask, &trial.fps);
        std::fprintf(stderr, "  final %-28s fastest frame %9.1f fps, mean %9.1f\n", VariantName(trial.variant).c_str(),
                     trial.fps, mean);
    }
    return std::max_element(trials.begin(), trials.end(), [](const Trial& a, const Trial& b) { return a.fps < b.fps; })
        ->variant;
}

bool FindVariant(const std::string& name, Variant* out)
{
    for (const Variant& variant : AllVariants()) {
        if (VariantName(variant) == name) {
            *out = variant;
            return true;
        }
    }
    return false;
}

int Usage()
{
    std::fprintf(stderr,
                 "Usage: korvex-llvmpipe MODEL --frames N [--texture FILE.bmp] [--size WxH] [-o OUT.png]\n"
                 "                       [--variant NAME|list] [--warm-up SECONDS]\n"
                 "  --variant   draw with one variant instead of the fastest after a warm-up of each\n"
                 "  -o          the start-up view's frame as drawn by the variant timed\n"
                 "  LP_NUM_THREADS (llvmpipe's threads) defaults to the processor count here\n");
    return 2;
}

struct Options {
    std::string model, texture = "check.bmp", output, variant;
    long frames = 0;
    int width = 640, height = 480;
    double warmUp = 0.25;
};

bool ParseOptions(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--frames" && hasValue) {
            o->frames = std::strtol(argv[++i], nullptr, 10);
        } else if (arg == "--texture" && hasValue) {
            o->texture = argv[++i];
        } else if ((arg == "-o" || arg == "--output") && hasValue) {
            o->output = argv[++i];
        } else if (arg == "--variant" && hasValue) {
            o->variant = argv[++i];
        } else if (arg == "--warm-up" && hasValue) {
            o->warmUp = std::strtod(argv[++i], nullptr);
        } else if (arg == "--size" && hasValue) {
            char tail = 0;
            if (std::sscanf(argv[++i], "%dx%d%c", &o->width, &o->height, &tail) != 2 || o->width < 16 ||
                o->height < 16 || o->width > 7680 || o->height > 4320) {
                return false;
            }
        } else if (o->model.empty() && arg[0] != '-') {
            o->model = arg;
        } else {
            return false;
        }
    }
    return o->variant == "list" || (!o->model.empty() && o->frames > 0 && o->warmUp > 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, &options)) {
        return Usage();
    }
    if (options.variant == "list") {
        for (const Variant& variant : AllVariants()) {
            std::printf("%s\n", VariantName(variant).c_str());
        }
        return 0;
    }
    Variant chosen = {};
    if (!options.variant.empty() && !FindVariant(options.variant, &chosen)) {
        std::fprintf(stderr, "korvex-llvmpipe: no variant %s (--variant list names them)\n", options.variant.c_str());
        return 2;
    }
    InitScene(); // before the load, which frames an OBJ, STL, PLY or glTF model as korvex-render does
    if (LoadModelFile(options.model.c_str()) == 0) {
        std::fprintf(stderr, "korvex-llvmpipe: cannot read model %s\n", options.model.c_str());
        return 1;
    }
    BitmapImage image = {};
    if (!ReadBitmapFile(options.texture.c_str(), BITMAP_FORM_BGR24, &image)) {
        std::fprintf(stderr, "korvex-llvmpipe: cannot read texture %s\n", options.texture.c_str());
        return 1;
    }
    const GlMesh mesh = BuildGlMesh();

    // llvmpipe reads its thread count when a context is made; use every processor unless told.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    setenv("LP_NUM_THREADS", std::to_string(processors).c_str(), 0);
    std::fprintf(stderr, "korvex-llvmpipe: LP_NUM_THREADS=%s, %u CPU threads, %dx%d\n", std::getenv("LP_NUM_THREADS"),
                 processors, options.width, options.height);
    const Run run = {&mesh, &image, options.width, options.height, processors};
    if (options.variant.empty()) {
        chosen = ChooseVariant(run, options.warmUp);
    }
    std::vector<bool> mask;
    double fastest = 0.0;
    const double fps = RunVariant(run, chosen, 0.0, options.frames, &mask, &fastest, options.output);
    if (fps <= 0.0) {
        std::fprintf(stderr, "korvex-llvmpipe: no OSMesa context, or the picture not written\n");
        return 1;
    }
    const long covered = static_cast<long>(std::count(mask.begin(), mask.end(), true));
    std::printf("fps=%.1f pixels=%ld variant=%s\n", fps, covered, VariantName(chosen).c_str());
    FreeScene();
    return 0;
}
