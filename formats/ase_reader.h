// The ASE model reader: a line-oriented reader of 3DS MAX ASCII exports into a ModelRead. Axes are
// stored (X, Z, Y) and face corners A, B, C as 0, 2, 1.
#pragma once

#include "formats/model_read.h"

// Reads input.path when it is set, else input.bytes (8-bit text, or UTF-16 with a byte-order
// mark). A file is read in blocks, so its text is never held whole; one whose size cannot be
// told, or UTF-16 text, is read whole. An export without meshes gives an empty model.
// read.normalsFromFile tells whether a *MESH_NORMALS block gave the normals, read.meshObjects
// how many meshes were read, and read.textureFile names the first non-empty *BITMAP's last
// component in input.folder (the path as 3DS MAX wrote it names the artist's disk, or a server).
// Returns 1, or 0 with read.failure set: "not a 3DS MAX ASE export", memory that ran out, or the
// file cannot be read (read.opened false). The memory a read takes is bounded by the file's size:
// at most 9 times it plus 1 MB (counts a file announces beyond what its bytes could pay for are
// cut, see ase_reader.cpp). No exception leaves it.
int ReadAseModel(ModelInput& input, ModelRead& read);
