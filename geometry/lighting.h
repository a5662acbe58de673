// Per-corner diffuse lighting from light 0 plus ambient, and the software path's fog: per-vertex
// factors from eye depth and the fog colour in the frame buffer's 5-6-5 components.
#pragma once

#include "scene/scene.h"

#include <cstdint>
#include <vector>

constexpr float AMBIENT_LIGHT = 10.0f;
constexpr float FOG_START_Z = 100.0f;
constexpr float FOG_END_Z = 800.0f;

extern int fogColorR; // 0..31
extern int fogColorG; // 0..63
extern int fogColorB; // 0..31

// Lights the corners of every visible face; leaves inverseModelMatrix current.
void LightFaces();

// LightFaces in two steps, for a pass that lights faces as it finds them visible. The first
// brings the light into model space and works out the unit direction from every model vertex to
// it (false, and nothing to light, without a light table); it leaves inverseModelMatrix current.
// The second lights one face's corners from those directions, exactly as LightFaces does; it is
// valid until the model vertices or the light change.
bool PrepareLighting();
void LightFace(Face& face);
// PrepareLighting in parts, for passes split over vertex ranges: the light source (false without
// a light table), then the directions of vertices begin .. end - 1, once every vertex's.
bool PrepareLightSource();
void ComputeLightDirections(int32_t begin, int32_t end);

// CullBackFaces followed by LightFaces in one pass over the faces, with the same results, and
// the indices of the faces found visible in visibleFaces, in face order.
void CullAndLightFaces(std::vector<int32_t>& visibleFaces);
// The pass of CullAndLightFaces over faces begin .. end - 1, after PrepareCulling (and, when lit,
// the light's preparation): appends the visible faces to visibleFaces in face order, sets their
// visible and lights them. Only the visible faces' records are touched: a face culled here keeps
// the visible it had (CullAndLightFaces clears every face's first; the software frame, which
// draws from visibleFaces, leaves it).
void CullAndLightFaceRange(int32_t begin, int32_t end, const float eye[4], bool lit, std::vector<int32_t>& visibleFaces);
void SetFogColor(int r, int g, int b);
void ComputeFog(Vertex* vertices, float fogStart, float fogEnd);
// ComputeFog for vertices begin .. end - 1.
void ComputeFogRange(Vertex* vertices, int32_t begin, int32_t end, float fogStart, float fogEnd);
