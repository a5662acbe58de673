// The Wavefront OBJ reader, through tinyobjloader: v, vt and vn, polygons of up to 255 corners as
// fans, negative (relative) indices, several objects and groups, and the material library for
// the texture (map_Kd of the first material a face uses). Y-up by convention: stored (X, Y, -Z),
// corners 0, 2, 1, so the object stands as its 3DS MAX export does.
#pragma once

#include "formats/mesh_builder.h"
#include "formats/model_read.h"

#include <cstddef>

// Reads input.bytes; material libraries are read from input.folder (with its trailing separator;
// "" reads none) and must stay inside it, each once and at most 16 of them. read.textureFile is
// the texture's path inside the folder, or "" when the model names none. Returns 1, or 0 with
// read.failure set.
int ReadObjModel(ModelInput& input, ModelRead& read);

// The way the reader above takes a plain file (only v, vn, vt, f, o, g, s lines and comments):
// straight into build in one pass over the lines, every number and index as tinyobjloader reads
// it. Returns 1 when the file was plain (build holds its mesh), 0 when it is not (build is left
// empty; the reader then goes through tinyobjloader), -1 with read.failure set when the mesh
// would outgrow the file's allowance.
int ReadPlainObj(const char* data, size_t size, MeshBuild& build, ModelRead& read);
