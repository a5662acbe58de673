// The portable half of the software frame: the geometry pipeline over the scene, the depth sort,
// the clear and one triangle method per visible face into frameBuffer. The display half (overlay
// text, blit, frame count) belongs to the platform.
#pragma once

#include <cstdint>

// Threads that share the work of a software frame: 0 (the default) one per processor of the
// machine, else that many (up to 64). Every count gives the same pixels.
extern int renderThreads;

// Renders one frame; returns the number of faces handed to a triangle method.
int32_t RenderSceneSoftware();

// The frame's geometry passes and depth sort alone (what RenderSceneSoftware does before it
// clears): returns the number of faces the frame would draw. For measuring the passes.
int32_t PrepareSoftwareFrame();

// The frame's passes in the order they run, for measuring where a frame's time goes.
enum FramePass : int32_t {
    PASS_CLEAR_MARKS, // the frame's matrices, its light source and its vertex stamp
    PASS_CULL,        // culling
    PASS_TRANSFORM,   // eye space, fog, screen space, projection
    PASS_SET_UP,      // near rejection, then each drawn face lit and set up
    PASS_SORT,        // the depth sort and the rows in draw order
    PASS_DRAW,        // the bands cleared and drawn
    FRAME_PASS_COUNT,
};

// Seconds spent in each pass, added to by every frame while framePassSeconds points to an array
// of FRAME_PASS_COUNT entries (korvex-render --passes); null (the default) measures nothing.
extern double* framePassSeconds;
