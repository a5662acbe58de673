#include "geometry/near_clip.h"

#include "geometry/lighting.h"

namespace {

// A corner of the clipped polygon, before it is projected.
struct PolygonCorner {
    Vertex screen; // homogeneous
    float eyeZ;
    Color3 color;
    TexCoord texCoord;
    float fog;
};

PolygonCorner CornerOf(const NearClipCorner& c)
{
    return {c.screen, c.eye.z, c.color, c.texCoord, c.fog};
}

float Lerp(float a, float b, float t) { return a + t * (b - a); }

// The point of edge inside -> outside at eye depth nearZ: every attribute at the same fraction.
PolygonCorner CutEdge(const NearClipCorner& inside, const NearClipCorner& outside, float nearZ)
{
    const float t = (nearZ - inside.eye.z) / (outside.eye.z - inside.eye.z);
    PolygonCorner cut;
    cut.screen.x = Lerp(inside.screen.x, outside.screen.x, t);
    cut.screen.y = Lerp(inside.screen.y, outside.screen.y, t);
    cut.screen.z = Lerp(inside.screen.z, outside.screen.z, t);
    cut.screen.w = Lerp(inside.screen.w, outside.screen.w, t);
    cut.eyeZ = Lerp(inside.eye.z, outside.eye.z, t);
    cut.color = {Lerp(inside.color.r, outside.color.r, t), Lerp(inside.color.g, outside.color.g, t),
                 Lerp(inside.color.b, outside.color.b, t)};
    cut.texCoord = {Lerp(inside.texCoord.u, outside.texCoord.u, t), Lerp(inside.texCoord.v, outside.texCoord.v, t)};
    cut.fog = FogFactor(cut.eyeZ, FOG_START_Z, FOG_END_Z);
    return cut;
}

// Divided by w as ProjectVertex divides a corner the frame keeps whole.
ScreenCorner Project(const PolygonCorner& c)
{
    const float r = 1.0f / c.screen.w;
    return {c.screen.x * r, c.screen.y * r, c.screen.w};
}

void SetPieceCorner(NearClipPiece& piece, int i, const PolygonCorner& c)
{
    piece.triangle.corner[i] = Project(c);
    piece.color[i] = c.color;
    piece.texCoord[i] = c.texCoord;
    piece.fog[i] = c.fog;
}

} // namespace

int32_t ClipFaceAtNear(const NearClipCorner (&corners)[3], float nearZ, NearClipPiece (&pieces)[2])
{
    bool inside[3];
    int32_t insideCount = 0;
    for (int i = 0; i < 3; ++i) {
        const float z = corners[i].eye.z;
        if (z != z) {
            return 0;
        }
        inside[i] = z >= nearZ;
        insideCount += inside[i] ? 1 : 0;
    }
    if (insideCount == 0) {
        return 0;
    }
    // The polygon in the face's turning order: each corner in front of the plane, and a cut
    // wherever an edge crosses it.
    PolygonCorner polygon[4];
    int32_t count = 0;
    for (int i = 0; i < 3; ++i) {
        const int next = (i + 1) % 3;
        if (inside[i]) {
            polygon[count++] = CornerOf(corners[i]);
        }
        if (inside[i] != inside[next]) {
            polygon[count++] = inside[i] ? CutEdge(corners[i], corners[next], nearZ)
                                         : CutEdge(corners[next], corners[i], nearZ);
        }
    }
    // A fan from the first corner: one triangle, or two for a quadrilateral.
    for (int32_t p = 0; p + 2 < count; ++p) {
        SetPieceCorner(pieces[p], 0, polygon[0]);
        SetPieceCorner(pieces[p], 1, polygon[p + 1]);
        SetPieceCorner(pieces[p], 2, polygon[p + 2]);
    }
    return count - 2;
}
