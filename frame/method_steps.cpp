// Three ways of keeping a face: method 4 (perspective, fogged) sets each drawn face up once into
// a PerspectiveFogTriangle, so that the bands read one record in depth order instead of the face,
// its triangle and its corners' fog; methods 1 to 3, 5 and 6 keep the face and its screen
// triangle; the wireframe keeps them too but is neither sorted nor drawn by bands. Each keeps a
// face's corners lit, then modulated by the model's vertex colours when there are any
// (ModulateFaceColors; the flat method's one colour by the average of the three, ModulateFlatColor).
#include "frame/method_steps.h"

#include "geometry/lighting.h"

#include <algorithm>

namespace {

constexpr uint8_t WIRE_COLOR_BYTE = 255;

// Keeps a face for the methods drawn from the face and its screen triangle; the faces the method
// would write no pixel of (TriangleDrawsNothing) are left out, and only those kept are lit: the
// colours of the others are never read.
struct KeepTriangle {
    static constexpr bool SORTED = true;
    explicit KeepTriangle(FrameWork& work)
        : faceOf(work.drawFaces.data()), triangles(work.drawTriangles.data()), colors(work.colors),
          method(work.method), frameHeight(work.frame.height), lit(work.lit)
    {
    }
    bool operator()(size_t out, int32_t f, Face& face, const ScreenTriangle& triangle, const FrameCorner& c0,
                    const FrameCorner& c1, const FrameCorner& c2) const
    {
        if (TriangleDrawsNothing(triangle, method, frameHeight)) {
            return false;
        }
        if (lit) {
            LightFaceFrom(face, c0.light, c1.light, c2.light);
            if (colors != nullptr) {
                if (method == RENDER_FLAT) {
                    ModulateFlatColor(face, colors);
                } else {
                    ModulateFaceColors(face, colors);
                }
            }
        }
        faceOf[out] = f;
        triangles[out] = triangle;
        return true;
    }
    int32_t* faceOf;
    ScreenTriangle* triangles;
    const VertexColor* colors;
    RenderMethod method;
    int32_t frameHeight;
    bool lit;
};

// The wireframe draws every face past near rejection (lit as the others, for whoever reads the
// colours next), in face order: no rows, no key.
struct KeepWire {
    static constexpr bool SORTED = false;
    explicit KeepWire(FrameWork& work)
        : faceOf(work.drawFaces.data()), triangles(work.drawTriangles.data()), colors(work.colors), lit(work.lit)
    {
    }
    bool operator()(size_t out, int32_t f, Face& face, const ScreenTriangle& triangle, const FrameCorner& c0,
                    const FrameCorner& c1, const FrameCorner& c2) const
    {
        if (lit) {
            LightFaceFrom(face, c0.light, c1.light, c2.light);
            if (colors != nullptr) {
                ModulateFaceColors(face, colors);
            }
        }
        faceOf[out] = f;
        triangles[out] = triangle;
        return true;
    }
    int32_t* faceOf;
    ScreenTriangle* triangles;
    const VertexColor* colors;
    bool lit;
};

// Method 4: the corners placed (which finds the faces it writes no pixel of), then lit and shaded
// into the face's record.
struct KeepPrepared {
    static constexpr bool SORTED = true;
    explicit KeepPrepared(FrameWork& work)
        : prepared(work.drawPrepared.data()), colors(work.colors), frameHeight(work.frame.height), lit(work.lit)
    {
    }
    bool operator()(size_t out, int32_t, Face& face, const ScreenTriangle& triangle, const FrameCorner& c0,
                    const FrameCorner& c1, const FrameCorner& c2) const
    {
        PerspectiveFogTriangle& record = prepared[out];
        if (!PlacePerspectiveFog(triangle, frameHeight, record)) {
            return false;
        }
        if (lit) {
            LightFaceFrom(face, c0.light, c1.light, c2.light);
            if (colors != nullptr) {
                ModulateFaceColors(face, colors);
            }
        }
        const float fog[3] = {c0.fog, c1.fog, c2.fog};
        ShadePerspectiveFog(triangle, face, fog, record);
        return true;
    }
    PerspectiveFogTriangle* prepared;
    const VertexColor* colors;
    int32_t frameHeight;
    bool lit;
};

// Pass 4 over the faces chunk found visible, keeping each with Keep. Every face past near
// rejection counts as drawn.
template <typename Keep>
void SetUpFaces(FrameWork& work, int32_t chunk)
{
    if (FrameStopped(work)) {
        return;
    }
    const Keep keep(work);
    const FrameCorner* corners = work.corners.data();
    const VisibleFace* list = work.visibleFaces[chunk].data();
    const size_t count = work.visibleFaces[chunk].size();
    Face* sceneFaces = faces.data();
    RowSpan* rows = work.drawRows.data();
    uint32_t* keys = work.drawKeys.data();
    const size_t base = work.drawBase[chunk];
    size_t out = base;
    int32_t drawn = 0;
    for (size_t k = 0; k < count; ++k) {
        if (k + PREFETCH_DISTANCE < count) {
            // The corners of a face a few places ahead (set-up waits on them more than on
            // anything else): its indices were read by culling and are still near in memory.
            const VisibleFace& ahead = list[k + PREFETCH_DISTANCE];
            for (int c = 0; c < 3; ++c) {
                Prefetch(&corners[ahead.vertex[c]]); // one record, within one cache line
            }
            // The end of its record, which holds visible: set-up writes it for every face.
            PrefetchForWrite(&sceneFaces[static_cast<size_t>(ahead.face)].visible);
        }
        const int32_t f = list[k].face;
        const int32_t (&vertex)[3] = list[k].vertex;
        Face& face = sceneFaces[static_cast<size_t>(f)];
        const FrameCorner& c0 = corners[vertex[0]];
        const FrameCorner& c1 = corners[vertex[1]];
        const FrameCorner& c2 = corners[vertex[2]];
        const bool near = AnyCornerNear(c0.projected, c1.projected, c2.projected);
        face.visible = near ? 0 : 1;
        if (near) {
            continue;
        }
        ++drawn;
        // Corner c on screen: at least the near distance deep once the face passes, so never a
        // division by zero.
        const ScreenTriangle triangle = {{c0.projected.corner, c1.projected.corner, c2.projected.corner}};
        if (!keep(out, f, face, triangle, c0, c1, c2)) {
            continue;
        }
        if constexpr (Keep::SORTED) {
            // Rows as the walk truncates them; a kept face of methods 1 to 6 has them finite and
            // well inside int32.
            const int32_t r0 = static_cast<int32_t>(triangle.corner[0].y);
            const int32_t r1 = static_cast<int32_t>(triangle.corner[1].y);
            const int32_t r2 = static_cast<int32_t>(triangle.corner[2].y);
            rows[out] = {std::min(std::min(r0, r1), r2), std::max(std::max(r0, r1), r2)};
            keys[out] = FarthestFirstKey(FaceDepth(triangle));
        }
        ++out;
    }
    work.drawnCount[chunk] = drawn;
    work.keptCount[chunk] = static_cast<int32_t>(out - base);
}

void MakeRoomForTriangles(FrameWork& work, size_t count)
{
    if (work.drawFaces.size() < count) {
        work.drawFaces.resize(count);
        work.drawTriangles.resize(count);
    }
}

void MakeRoomForPrepared(FrameWork& work, size_t count)
{
    if (work.drawPrepared.size() < count) {
        work.drawPrepared.resize(count);
    }
}

void DrawFlat(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face)
{
    DrawTriangleFlat(target, triangle, face.color[1].r, face.color[1].g, face.color[1].b);
}

// Pass 6 in a band for the methods drawn from the face and its screen triangle.
template <void (*Draw)(const RasterTarget&, const ScreenTriangle&, const Face&)>
void DrawTriangles(FrameWork& work, const RasterTarget& target, const std::vector<int32_t>& positions)
{
    const int32_t* faceOf = work.drawFaces.data();
    const ScreenTriangle* triangles = work.drawTriangles.data();
    const Face* sceneFaces = faces.data();
    const size_t listed = positions.size();
    for (size_t k = 0; k < listed; ++k) {
        if (k % FACES_PER_STOP_CHECK == 0 && FrameStopped(work)) {
            return;
        }
        if (k + PREFETCH_DISTANCE < listed) {
            const size_t ahead = static_cast<size_t>(positions[k + PREFETCH_DISTANCE]);
            PrefetchRecord(sceneFaces[static_cast<size_t>(faceOf[ahead])]);
            PrefetchRecord(triangles[ahead]);
        }
        const size_t p = static_cast<size_t>(positions[k]);
        Draw(target, triangles[p], sceneFaces[static_cast<size_t>(faceOf[p])]);
    }
}

// Pass 6 in a band for method 4, from the records set up in pass 4.
void DrawPrepared(FrameWork& work, const RasterTarget& target, const std::vector<int32_t>& positions)
{
    const PerspectiveFogTriangle* records = work.drawPrepared.data();
    const size_t listed = positions.size();
    for (size_t k = 0; k < listed; ++k) {
        if (k % FACES_PER_STOP_CHECK == 0 && FrameStopped(work)) {
            return;
        }
        if (k + PREFETCH_DISTANCE < listed) {
            PrefetchRecord(records[positions[k + PREFETCH_DISTANCE]]);
        }
        DrawPreparedPerspectiveFog(target, records[positions[k]]);
    }
}

// Every wireframe pixel is the same word and a line only writes, so the finished frame does not
// depend on the order of the faces: they are drawn in face order, straight through their screen
// triangles, on one thread.
void DrawWireframe(FrameWork& work)
{
    for (int32_t chunk = 0; chunk < work.faceChunks; ++chunk) {
        const size_t begin = work.drawBase[chunk];
        const size_t end = begin + static_cast<size_t>(work.keptCount[chunk]);
        for (size_t p = begin; p < end; ++p) {
            if ((p - begin) % FACES_PER_STOP_CHECK == 0 && FrameStopped(work)) {
                return;
            }
            DrawTriangleWire(work.frame, work.drawTriangles[p], WIRE_COLOR_BYTE);
        }
    }
}

const MethodSteps METHOD_STEPS[RENDER_METHOD_COUNT] = {
    {MakeRoomForTriangles, SetUpFaces<KeepWire>, nullptr, DrawWireframe, false},
    {MakeRoomForTriangles, SetUpFaces<KeepTriangle>, DrawTriangles<DrawFlat>, nullptr, true},
    {MakeRoomForTriangles, SetUpFaces<KeepTriangle>, DrawTriangles<DrawTriangleGouraud>, nullptr, true},
    {MakeRoomForTriangles, SetUpFaces<KeepTriangle>, DrawTriangles<DrawTriangleAffineBlend>, nullptr, true},
    {MakeRoomForPrepared, SetUpFaces<KeepPrepared>, DrawPrepared, nullptr, true},
    {MakeRoomForTriangles, SetUpFaces<KeepTriangle>, DrawTriangles<DrawTriangleSubdividedBlend>, nullptr, true},
    {MakeRoomForTriangles, SetUpFaces<KeepTriangle>, DrawTriangles<DrawTriangleSubdivided>, nullptr, true},
};
static_assert(RENDER_WIREFRAME == 0 && RENDER_PERSPECTIVE_FOG == 4 && RENDER_SUBDIVIDED == 6 &&
                  RENDER_METHOD_COUNT == 7,
              "METHOD_STEPS has one row per method, in RenderMethod's order");

} // namespace

const MethodSteps& StepsFor(RenderMethod method)
{
    return METHOD_STEPS[method];
}
