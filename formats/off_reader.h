// The OFF reader: geomview's ASCII Object File Format. An optional [ST][C][N]OFF keyword (in any
// order), the vertex and face counts, one vertex a line (position, then the normal with N, the
// colour with C, the texture coordinate with ST) and one face a line (its corner count, the
// indices, then optionally a colour: one colour-map index, drawn uncoloured, or RGB(A) as 0..1
// floats or 0..255 integers). Polygons become fans; `#` starts a comment, blank lines and LF, CR LF
// or CR line ends are all read. 4OFF, nOFF of other than 3 dimensions and binary OFF are refused.
// Y-up like PLY: stored (X, Y, -Z), corners 0, 2, 1.
#pragma once

#include "formats/model_read.h"

// Reads input.bytes. Returns 1, or 0 with read.failure set.
int ReadOffModel(ModelInput& input, ModelRead& read);
