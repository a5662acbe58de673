// The portable half of the software frame: the geometry pipeline over the scene, the depth sort,
// the clear and one triangle method per visible face into frameBuffer. The display half (overlay
// text, blit, frame count) belongs to the platform.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// Threads that share the work of a software frame: 0 (the default) one per processor of the
// machine, else that many (up to 64). Every count gives the same pixels.
extern int renderThreads;

// Renders one frame; returns the number of faces handed to a triangle method.
int32_t RenderSceneSoftware();

// How many faces a band draws between two looks at a FrameStop: a few milliseconds of the
// largest faces, nothing measurable for small ones.
constexpr int32_t FACES_PER_STOP_CHECK = 64;

// What ends a frame before it is finished: requested, set from any thread while the frame runs,
// or the deadline passing (time_point::max(), the default, is none). The frame reads it only.
struct FrameStop {
    std::atomic<bool> requested{false};
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

// Renders one frame as RenderSceneSoftware does, looking at stop before every pass and every
// FACES_PER_STOP_CHECK faces of a band: returns true when the frame finished, with the drawn
// count in *drawnOut. Returns false when stop ended it first, leaving *drawnOut alone:
// frameBuffer then holds a part of the frame, to be dropped, and the scene is fit for the next
// frame (which draws exactly the pixels it would have drawn after a finished one). A frame whose
// every face was drawn finishes even when stop comes true at its end. For a time budget (a
// thumbnail), set deadline to steady_clock::now() plus the budget.
bool RenderSceneSoftwareUntil(const FrameStop& stop, int32_t* drawnOut);

// The frame's geometry passes and depth sort alone (what RenderSceneSoftware does before it
// clears): returns the number of faces the frame would draw. For measuring the passes.
int32_t PrepareSoftwareFrame();

// The frame's passes in the order they run, for measuring where a frame's time goes.
enum FramePass : int32_t {
    PASS_START,     // 1: the frame's matrices, its light source and its vertex stamp
    PASS_CULL,      // 2: culling
    PASS_TRANSFORM, // 3: eye space, fog, screen space, projection
    PASS_SET_UP,    // 4: near rejection, then each drawn face lit and set up
    PASS_SORT,      // 5: the depth sort and the rows in draw order
    PASS_DRAW,      // 6: the bands cleared and drawn
    FRAME_PASS_COUNT,
};

// Seconds spent in each pass, added to by every frame while framePassSeconds points to an array
// of FRAME_PASS_COUNT entries (korvex-render --passes); null (the default) measures nothing.
extern double* framePassSeconds;
