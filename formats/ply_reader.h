// The PLY reader: Stanford polygon files in ASCII and binary little- and big-endian. Vertex x, y,
// z with the optional nx, ny, nz and texture coordinates (s, t / u, v / texture_u, texture_v);
// faces from a vertex_indices or vertex_index list of any count and index type, polygons as fans;
// every other element and property is passed over by its declared type. Y-up like the scanned
// models PLY is known for: stored (X, Y, -Z), corners 0, 2, 1.
#pragma once

#include "formats/model_read.h"

// Reads input.bytes. Returns 1, or 0 with read.failure set.
int ReadPlyModel(ModelInput& input, ModelRead& read);
