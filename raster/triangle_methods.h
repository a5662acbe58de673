// The six filled triangle methods of the software rasterizer (methods 1 to 6). Each walks the
// triangle's edges in 16.16 fixed point and fills rows max(yTop, 0) .. min(yBottom, 479) - 1,
// columns 0 .. 639 of frameBuffer.
#pragma once

#include "raster/frame_buffer.h"
#include "scene/scene.h"

void DrawTriangleFlat(const ScreenTriangle& triangle, float r, float g, float b);
void DrawTriangleGouraud(const ScreenTriangle& triangle, const Face& face);
void DrawTriangleAffineBlend(const ScreenTriangle& triangle, const Face& face);
void DrawTrianglePerspectiveFog(const ScreenTriangle& triangle, const Face& face);
void DrawTriangleSubdividedBlend(const ScreenTriangle& triangle, const Face& face);
void DrawTriangleSubdivided(const ScreenTriangle& triangle, const Face& face);
