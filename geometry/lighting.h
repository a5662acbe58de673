// Per-corner diffuse lighting from light 0 plus ambient, and the software path's fog: per-vertex
// factors from eye depth and the fog colour in the frame buffer's 5-6-5 components.
#pragma once

#include "scene/scene.h"

constexpr float AMBIENT_LIGHT = 10.0f;
constexpr float FOG_START_Z = 100.0f;
constexpr float FOG_END_Z = 800.0f;

extern int fogColorR; // 0..31
extern int fogColorG; // 0..63
extern int fogColorB; // 0..31

// Lights the corners of every visible face; leaves inverseModelMatrix current.
void LightFaces();
void SetFogColor(int r, int g, int b);
void ComputeFog(Vertex* vertices, float fogStart, float fogEnd);
