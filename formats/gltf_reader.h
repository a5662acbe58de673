// The glTF 2.0 reader, through tinygltf: .gltf with external or base64 buffers, and .glb. Every
// TRIANGLES, TRIANGLE_STRIP and TRIANGLE_FAN primitive of the default scene's nodes, with the node
// transforms applied; POSITION, NORMAL and TEXCOORD_0, indexed or not. glTF is Y-up and
// right-handed: stored (X, Y, -Z), corners 0, 2, 1, texture v turned to the OBJ and ASE way up.
// Files are read only from the model's folder (files/file_paths.h JoinCompanion): URIs with a
// scheme, a root or ".." parts that leave the folder are refused, and only regular files are read.
#pragma once

#include "formats/model_read.h"

// Reads input.bytes (JSON text, or a GLB container); buffers and images it names are read from
// input.folder (with its trailing separator; "" reads none). read.textureFile or
// read.textureBytes is the base-colour texture of the first drawn material that has one.
// Returns 1, or 0 with read.failure set.
int ReadGltfModel(ModelInput& input, ModelRead& read);
