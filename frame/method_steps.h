// What the software frame does differently for each drawing method, one row of operations per
// method: how pass 4 (set-up) keeps a face it will draw, and how pass 6 (draw) draws the kept
// faces. The driver runs the passes the same way for every method through these rows.
#pragma once

#include "frame/frame_work.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct MethodSteps {
    // Grows the method's draw records to hold at least faces faces (never shrinks them).
    void (*makeRoom)(FrameWork& work, size_t faces);
    // Pass 4 over face chunk chunk's visible faces: near rejection, then each face the method
    // writes a pixel of gathered, lit and kept from drawBase[chunk] on; sets drawnCount[chunk] and
    // keptCount[chunk]. With depthSorted, also each kept face's rows and depth key.
    void (*setUp)(FrameWork& work, int32_t chunk);
    // Pass 6 in one band, after its clear: the kept faces at positions (in depth order) clipped
    // to the target's rows, looking at the frame's stop every FACES_PER_STOP_CHECK faces. Null
    // for a method that draws nothing band by band.
    void (*drawBand)(FrameWork& work, const RasterTarget& target, const std::vector<int32_t>& positions);
    // Pass 6 on the caller's thread once the bands are drawn; null for none.
    void (*drawAfterBands)(FrameWork& work);
    // The kept faces are sorted back to front and drawn by drawBand; else the frame skips the sort.
    bool depthSorted;
};

// The row for method, a known one (RENDER_WIREFRAME .. RENDER_SUBDIVIDED).
const MethodSteps& StepsFor(RenderMethod method);
