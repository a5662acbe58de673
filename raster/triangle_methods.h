// The six filled triangle methods of the software rasterizer (methods 1 to 6). Each walks the
// triangle's edges in 16.16 fixed point and fills rows max(yTop, 0) .. min(yBottom, height - 1) - 1
// (those of them in the target's band), columns 0 .. width - 1 of the target's frame buffer.
#pragma once

#include "raster/edge_walk.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"

// True when the method would write no pixel of the triangle in a frame frameHeight rows high: a
// corner lies beyond the walk's limits, it fills no row (its corners' truncated rows leave no row
// between max(yTop, 0) and min(yBottom, frameHeight - 1) - 1), or (methods 2 to 6, whose spans
// draw nothing between ends on one column) on every row it fills both edges land on the same
// column. Walks the edges' x alone, exactly as the method's own walk does, so a frame of small
// faces can leave out the many that fall between pixel centres. Method 0 draws every triangle;
// method 1 writes one pixel on a row whose ends meet.
bool TriangleDrawsNothing(const ScreenTriangle& triangle, RenderMethod method, int32_t frameHeight);

// Each draws the rows of the triangle that lie in the target's band. fog holds the corners' fog
// factors (0 no fog .. 1 full fog colour).
void DrawTriangleFlat(const RasterTarget& target, const ScreenTriangle& triangle, float r, float g, float b);
void DrawTriangleGouraud(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face);
void DrawTriangleAffineBlend(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face);
void DrawTrianglePerspectiveFog(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face,
                                const float (&fog)[3]);

// Method 4 in steps, for a frame that sets its faces up once and draws them band by band: the
// corners as the walk takes them (x in 16.16 with the sub-pixel part; r, g, b and the fog level
// in 16.16; s, t, q), placed then shaded, then the walk. DrawTrianglePerspectiveFog runs the
// three in a row, as the frame does.
using PerspectiveFogCorner = EdgeValues<4, 3>;
struct PerspectiveFogTriangle {
    PerspectiveFogCorner corner[3];
    int32_t row[3]; // the corners' truncated rows
};
// The first places the corners: their rows and x, false when the method writes no pixel of the
// triangle in a frame frameHeight rows high (exactly when TriangleDrawsNothing is true for method
// 4; prepared is then unspecified); the second, for a frame that lights only the faces it draws,
// the corners' colours, fog levels and s, t, q.
bool PlacePerspectiveFog(const ScreenTriangle& triangle, int32_t frameHeight, PerspectiveFogTriangle& prepared);
void ShadePerspectiveFog(const ScreenTriangle& triangle, const Face& face, const float (&fog)[3],
                         PerspectiveFogTriangle& prepared);
void DrawPreparedPerspectiveFog(const RasterTarget& target, const PerspectiveFogTriangle& prepared);
void DrawTriangleSubdividedBlend(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face);
void DrawTriangleSubdivided(const RasterTarget& target, const ScreenTriangle& triangle, const Face& face);
