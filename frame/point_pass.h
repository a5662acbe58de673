// The software frame of a point cloud (a model of vertices and no faces): every point transformed,
// those behind the near plane or off the frame dropped, and a square of pointSize pixels drawn
// centred on each, the nearest point winning each pixel. A point's colour is its vertex colour
// (with vertexColorsEnabled), else its lit colour from its normal (pointNormals), else the lit
// colour of a normal facing the eye; fogged in the fog method as a face corner is.
#pragma once

#include "frame/frame_work.h"

#include <cstdint>

// True when the scene's model is a point cloud (vertices and no faces), drawn by DrawPointCloud
// instead of the face passes.
bool SceneIsPointCloud();

// Draws the points into work.frame (cleared first) over work's pool, with the frame's matrices,
// light and method as pass 1 set them. Returns the points drawn (in front of the near plane and
// at least partly on the frame), or -1 when the frame's stop ended it.
int32_t DrawPointCloud(FrameWork& work);
