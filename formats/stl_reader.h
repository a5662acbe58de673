// The STL reader: binary and ASCII stereolithography files, told apart by size arithmetic (a
// binary file is 84 + 50 x its facet count bytes long; many start with "solid" too). Z-up like
// ASE: stored (X, Z, Y), corners 0, 2, 1. Three vertices per facet, as the file lists them.
#pragma once

#include "formats/model_read.h"

// Reads input.path when it is set (a binary STL of its file's size in blocks of about 1 MiB, so
// the file is never held whole; anything else whole), else input.bytes. Facet normals are the
// corners' normals when every facet has a finite, non-zero one; otherwise all are computed.
// Returns 1, or 0 with read.failure set (read.opened false when the file cannot be read).
int ReadStlModel(ModelInput& input, ModelRead& read);
