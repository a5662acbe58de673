// Near-plane clipping of one face for the software frame: the part of the face at or beyond the
// near distance as one or two triangles, every corner attribute carried to the cut (screen
// position through the homogeneous coordinates, lit colour, texture coordinates, fog).
#pragma once

#include "raster/frame_buffer.h"
#include "scene/scene.h"

#include <cstdint>

// One corner of a face as the frame has it: eye-space and screen-space (homogeneous, before the
// division) positions, lit colour, texture coordinates and fog factor.
struct NearClipCorner {
    Vertex eye;
    Vertex screen;
    Color3 color;
    TexCoord texCoord;
    float fog;
};

// One triangle of a clipped face, its corners in the face's turning order.
struct NearClipPiece {
    ScreenTriangle triangle;
    Color3 color[3];
    TexCoord texCoord[3];
    float fog[3];
};

// The face's part whose eye depth is at least nearZ: 0 pieces when no corner reaches it or a
// depth is not a number, 1 when one corner does (or all three), 2 when two do. A corner on the
// cut is placed from the corner beyond the plane towards the one in front of it, whichever face
// asks, so the faces on either side of an edge cut it at the same point; its fog is the factor
// of its own eye depth, as a vertex there would get (the factor is clamped, not linear).
int32_t ClipFaceAtNear(const NearClipCorner (&corners)[3], float nearZ, NearClipPiece (&pieces)[2]);
