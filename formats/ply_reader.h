// The PLY reader: Stanford polygon files in ASCII and binary little- and big-endian. Vertex x, y,
// z with the optional nx, ny, nz and texture coordinates (s, t / u, v / texture_u, texture_v);
// faces from a vertex_indices or vertex_index list of any count and index type, polygons as fans;
// every other element and property is passed over by its declared type. Y-up like the scanned
// models PLY is known for: stored (X, Y, -Z), corners 0, 2, 1.
#pragma once

#include "formats/model_read.h"

#include <cstddef>

// Binary data is read from a file in blocks of this size, never whole.
constexpr size_t PLY_BLOCK_BYTES = size_t{1} << 20;

// Reads input.bytes, or the file input.path names when it is set: binary data in blocks of
// PLY_BLOCK_BYTES, an ASCII file (or one whose header runs past a megabyte) whole. Returns 1, or 0
// with read.failure set.
int ReadPlyModel(ModelInput& input, ModelRead& read);

// The file input.path names as ReadPlyModel reads it, in blocks of blockBytes (tests read across
// every block boundary with blocks of a few bytes).
int ReadPlyModelInBlocks(ModelInput& input, ModelRead& read, size_t blockBytes);
