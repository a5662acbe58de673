// The 3MF reader: a zip package (formats/zip_package.h) whose root relationships (_rels/.rels)
// name the model part, an XML document read with rapidxml. Mesh objects, components to any
// depth and build items, each with its 3 x 4 transform, scaled from the model's unit to
// millimetres; base material and colour group colours per triangle or per corner become vertex
// colours (alpha dropped). Z-up like STL: stored (X, Z, Y), corners 0, 2, 1.
#pragma once

#include "formats/model_read.h"

// Reads input.bytes. Extensions the model requires beyond the materials extension are named in
// read.note and the core model is read. Returns 1, or 0 with read.failure set.
int ReadThreeMfModel(ModelInput& input, ModelRead& read);
