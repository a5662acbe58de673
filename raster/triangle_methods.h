// The six filled triangle methods of the software rasterizer (methods 1 to 6). Each walks the
// triangle's edges in 16.16 fixed point and fills rows max(yTop, 0) .. min(yBottom, 479) - 1,
// columns 0 .. 639 of frameBuffer.
#pragma once

#include "raster/frame_buffer.h"
#include "scene/scene.h"

// True when every filled method draws nothing for the triangle: its corners' truncated rows
// leave no row between max(yTop, 0) and min(yBottom, 479) - 1 (all on one row, or the whole
// triangle above or below the rows the walk fills), or a corner lies beyond the walk's limits.
// The frame driver leaves such faces out of its sort and draw loop.
bool TriangleFillsNoRow(const ScreenTriangle& triangle);

// True when the method would write no pixel of the triangle: it fills no row, or (methods 2 to
// 6, whose spans draw nothing between ends on one column) on every row it fills both edges land
// on the same column. Walks the edges' x alone, exactly as the method's own walk does, so a
// frame of small faces can leave out the many that fall between pixel centres. Method 0 draws
// every triangle; method 1 writes one pixel on a row whose ends meet.
bool TriangleDrawsNothing(const ScreenTriangle& triangle, RenderMethod method);

void DrawTriangleFlat(const ScreenTriangle& triangle, float r, float g, float b);
void DrawTriangleGouraud(const ScreenTriangle& triangle, const Face& face);
void DrawTriangleAffineBlend(const ScreenTriangle& triangle, const Face& face);
void DrawTrianglePerspectiveFog(const ScreenTriangle& triangle, const Face& face);
void DrawTriangleSubdividedBlend(const ScreenTriangle& triangle, const Face& face);
void DrawTriangleSubdivided(const ScreenTriangle& triangle, const Face& face);
