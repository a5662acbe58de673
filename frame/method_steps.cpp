// Three ways of keeping a face: method 4 (perspective, fogged) sets each drawn face up once into
// a PerspectiveFogTriangle, so that the bands read one record in depth order instead of the face,
// its triangle and its corners' fog; methods 1 to 3, 5 and 6 keep the face, gathered from the
// scene's arrays, and its screen triangle; the wireframe keeps the triangle alone and is neither
// sorted nor drawn by bands. Each keeps a face's corners lit, then modulated by the model's vertex
// colours when there are any (ModulateFaceColors; the flat method's one colour by the average of
// the three, ModulateFlatColor).
#include "frame/method_steps.h"

#include "geometry/lighting.h"
#include "geometry/near_clip.h"

#include <algorithm>

namespace {

constexpr uint8_t WIRE_COLOR_BYTE = 255;

// A clipped face's piece as a face record: the face with the piece's corner colours and texture
// coordinates.
Face PieceFace(const Face& face, const NearClipPiece& piece)
{
    Face result = face;
    for (int i = 0; i < 3; ++i) {
        result.color[i] = piece.color[i];
        result.texCoord[i] = piece.texCoord[i];
    }
    return result;
}

// Lights a gathered face for method, then modulates its colours by the model's vertex colours
// (null: none).
void LightFace(Face& face, RenderMethod method, const VertexColor* colors, const FrameCorner& c0,
               const FrameCorner& c1, const FrameCorner& c2)
{
    LightFaceFrom(face, c0.light, c1.light, c2.light);
    if (colors != nullptr) {
        if (method == RENDER_FLAT) {
            ModulateFlatColor(face, colors);
        } else {
            ModulateFaceColors(face, colors);
        }
    }
}

// Keeps a face for the methods drawn from the face and its screen triangle; the faces the method
// would write no pixel of (TriangleDrawsNothing) are left out, and only those kept are gathered
// and lit, into the draw slot's face record.
struct KeepTriangle {
    static constexpr bool SORTED = true;
    KeepTriangle(FrameWork& work, int32_t)
        : faces(work.drawFaces.data()), triangles(work.drawTriangles.data()), colors(work.colors), method(work.method),
          frameHeight(work.frame.height), lit(work.lit)
    {
    }
    bool operator()(size_t out, int32_t f, const ScreenTriangle& triangle, const FrameCorner& c0, const FrameCorner& c1,
                    const FrameCorner& c2) const
    {
        if (TriangleDrawsNothing(triangle, method, frameHeight)) {
            return false;
        }
        Face& face = faces[out];
        GatherFace(f, face);
        if (lit) {
            LightFace(face, method, colors, c0, c1, c2);
        }
        triangles[out] = triangle;
        return true;
    }
    // A piece of a clipped face, which is lit already.
    bool Piece(size_t out, const Face& face, const NearClipPiece& piece) const
    {
        if (TriangleDrawsNothing(piece.triangle, method, frameHeight)) {
            return false;
        }
        Face& pieceFace = faces[out];
        pieceFace = PieceFace(face, piece);
        if (method == RENDER_FLAT) {
            pieceFace.color[1] = face.color[1]; // every piece of a flat face keeps its one colour
        }
        triangles[out] = piece.triangle;
        return true;
    }
    Face* faces;
    ScreenTriangle* triangles;
    const VertexColor* colors;
    RenderMethod method;
    int32_t frameHeight;
    bool lit;
};

// The wireframe draws every face past near rejection from its screen triangle alone, in face
// order: no face record, no rows, no key.
struct KeepWire {
    static constexpr bool SORTED = false;
    KeepWire(FrameWork& work, int32_t) : triangles(work.drawTriangles.data()) {}
    bool operator()(size_t out, int32_t, const ScreenTriangle& triangle, const FrameCorner&, const FrameCorner&,
                    const FrameCorner&) const
    {
        triangles[out] = triangle;
        return true;
    }
    bool Piece(size_t out, const Face&, const NearClipPiece& piece) const
    {
        triangles[out] = piece.triangle;
        return true;
    }
    ScreenTriangle* triangles;
};

// Method 4: the corners placed (which finds the faces it writes no pixel of), then the face
// gathered, lit and shaded into the prepared record.
struct KeepPrepared {
    static constexpr bool SORTED = true;
    KeepPrepared(FrameWork& work, int32_t)
        : prepared(work.drawPrepared.data()), colors(work.colors), frameHeight(work.frame.height), lit(work.lit)
    {
    }
    bool operator()(size_t out, int32_t f, const ScreenTriangle& triangle, const FrameCorner& c0, const FrameCorner& c1,
                    const FrameCorner& c2) const
    {
        PerspectiveFogTriangle& record = prepared[out];
        if (!PlacePerspectiveFog(triangle, frameHeight, record)) {
            return false;
        }
        Face face;
        GatherFace(f, face);
        if (lit) {
            LightFace(face, RENDER_PERSPECTIVE_FOG, colors, c0, c1, c2);
        }
        const float fog[3] = {c0.fog, c1.fog, c2.fog};
        ShadePerspectiveFog(triangle, face, fog, record);
        return true;
    }
    bool Piece(size_t out, const Face& face, const NearClipPiece& piece) const
    {
        PerspectiveFogTriangle& record = prepared[out];
        if (!PlacePerspectiveFog(piece.triangle, frameHeight, record)) {
            return false;
        }
        ShadePerspectiveFog(piece.triangle, PieceFace(face, piece), piece.fog, record);
        return true;
    }
    PerspectiveFogTriangle* prepared;
    const VertexColor* colors;
    int32_t frameHeight;
    bool lit;
};

// A kept triangle's rows as the walk truncates them and its depth key; a kept face of methods 1
// to 6 has them finite and well inside int32.
void RecordRows(RowSpan& rows, uint32_t& key, const ScreenTriangle& triangle)
{
    const int32_t r0 = static_cast<int32_t>(triangle.corner[0].y);
    const int32_t r1 = static_cast<int32_t>(triangle.corner[1].y);
    const int32_t r2 = static_cast<int32_t>(triangle.corner[2].y);
    rows = {std::min(std::min(r0, r1), r2), std::max(std::max(r0, r1), r2)};
    key = FarthestFirstKey(FaceDepth(triangle));
}

// A face with a corner in front of the near plane, under clipNear: gathered, lit, clipped (its
// corners' eye and screen positions computed again, as the transform pass computes them), and
// each piece kept from out on. False when no part of it lies beyond the plane.
template <typename Keep>
bool KeepClipped(const FrameWork& work, const Keep& keep, size_t& out, int32_t f, const int32_t (&vertex)[3],
                 const FrameCorner* const (&c)[3], RowSpan* rows, uint32_t* keys)
{
    Face face;
    GatherFace(f, face);
    NearClipCorner corners[3];
    for (int i = 0; i < 3; ++i) {
        const Vertex& model = modelVertices[static_cast<size_t>(vertex[i])];
        TransformPointBy(work.eyeMatrix, corners[i].eye, model);
        TransformPointBy(work.screenMatrix, corners[i].screen, model);
        corners[i].texCoord = face.texCoord[i];
        corners[i].fog = c[i]->fog;
    }
    if (work.lit) {
        LightFace(face, work.method, work.colors, *c[0], *c[1], *c[2]);
    }
    for (int i = 0; i < 3; ++i) {
        corners[i].color = face.color[i];
    }
    NearClipPiece pieces[2];
    const int32_t count = ClipFaceAtNear(corners, NEAR_PLANE_Z, pieces);
    for (int32_t p = 0; p < count; ++p) {
        if (!keep.Piece(out, face, pieces[p])) {
            continue;
        }
        if constexpr (Keep::SORTED) {
            RecordRows(rows[out], keys[out], pieces[p].triangle);
        }
        ++out;
    }
    return count > 0;
}

// Pass 4 over the faces chunk found visible, keeping each with Keep. Every face past near
// rejection (or, clipped, with a part beyond the plane) counts as drawn.
template <typename Keep>
void SetUpFaces(FrameWork& work, int32_t chunk)
{
    if (FrameStopped(work)) {
        return;
    }
    const Keep keep(work, chunk);
    const FrameCorner* corners = work.corners.data();
    const VisibleFace* list = work.visibleFaces[chunk].data();
    const size_t count = work.visibleFaces[chunk].size();
    const FacePlane* planes = facePlanes.data();
    const Vec3* vertexNormals = normalStore == NORMALS_PER_VERTEX ? meshNormals.data() : nullptr;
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
                if (vertexNormals != nullptr) {
                    Prefetch(&vertexNormals[ahead.vertex[c]]); // what lighting gathers
                }
            }
            Prefetch(&planes[ahead.face]);
        }
        const int32_t f = list[k].face;
        const int32_t (&vertex)[3] = list[k].vertex;
        const FrameCorner& c0 = corners[vertex[0]];
        const FrameCorner& c1 = corners[vertex[1]];
        const FrameCorner& c2 = corners[vertex[2]];
        const bool near = AnyCornerNear(c0.projected, c1.projected, c2.projected);
        if (near && work.clipNear) {
            const FrameCorner* const clipped[3] = {&c0, &c1, &c2};
            drawn += KeepClipped(work, keep, out, f, vertex, clipped, rows, keys) ? 1 : 0;
            continue;
        }
        if (near) {
            continue;
        }
        ++drawn;
        // Corner c on screen: at least the near distance deep once the face passes, so never a
        // division by zero.
        const ScreenTriangle triangle = {{c0.projected.corner, c1.projected.corner, c2.projected.corner}};
        if (!keep(out, f, triangle, c0, c1, c2)) {
            continue;
        }
        if constexpr (Keep::SORTED) {
            RecordRows(rows[out], keys[out], triangle);
        }
        ++out;
    }
    work.drawnCount[chunk] = drawn;
    work.keptCount[chunk] = static_cast<int32_t>(out - base);
}

void MakeRoomForTriangles(FrameWork& work, size_t count)
{
    GrowFrameArray(work.drawFaces, count);
    GrowFrameArray(work.drawTriangles, count);
}

// The wireframe keeps screen triangles alone.
void MakeRoomForWire(FrameWork& work, size_t count)
{
    GrowFrameArray(work.drawTriangles, count);
}

void MakeRoomForPrepared(FrameWork& work, size_t count)
{
    GrowFrameArray(work.drawPrepared, count);
}

void DrawFlat(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face)
{
    DrawTriangleFlat(target, triangle, face.color[1].r, face.color[1].g, face.color[1].b);
}

// Pass 6 in a band for the methods drawn from the face and its screen triangle.
template <void (*Draw)(const RasterTarget&, const ScreenTriangle&, const Face&)>
void DrawTriangles(FrameWork& work, const RasterTarget& target, const std::vector<int32_t>& positions)
{
    const Face* faces = work.drawFaces.data();
    const ScreenTriangle* triangles = work.drawTriangles.data();
    const size_t listed = positions.size();
    for (size_t k = 0; k < listed; ++k) {
        if (k % FACES_PER_STOP_CHECK == 0 && FrameStopped(work)) {
            return;
        }
        if (k + PREFETCH_DISTANCE < listed) {
            const size_t ahead = static_cast<size_t>(positions[k + PREFETCH_DISTANCE]);
            PrefetchRecord(faces[ahead]);
            PrefetchRecord(triangles[ahead]);
        }
        const size_t p = static_cast<size_t>(positions[k]);
        Draw(target, triangles[p], faces[p]);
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
    {MakeRoomForWire, SetUpFaces<KeepWire>, nullptr, DrawWireframe, false},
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
