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
