// Opening a model file of any supported format: the reader is chosen by the file's content where
// the format has a signature (GLB magic, "ply" header line, ASE header), else by the extension
// (.obj, .stl, .gltf; anything else is read as ASE, as the viewer always has). OBJ, STL, PLY and
// glTF models open framed (FrameModel) because their units run from millimetres to metres; an ASE
// model opens exactly as the ASE reader leaves it.
#pragma once

#include <cstddef>

enum ModelFormat : int {
    MODEL_FORMAT_ASE,
    MODEL_FORMAT_OBJ,
    MODEL_FORMAT_STL,
    MODEL_FORMAT_PLY,
    MODEL_FORMAT_GLTF,
};

// Why a load failed.
enum ModelLoadResult : int {
    MODEL_LOADED,
    MODEL_CANNOT_OPEN, // the file cannot be opened or read
    MODEL_REFUSED,     // the reader refused its content: ModelLoadFailure() says why
};

// Reads the file into the scene, replacing the model and the texture it names
// (modelTextureFile, modelTextureBytes). Returns 1 when it loaded; 0 leaves the scene as it was
// and LastModelLoad() tells why.
int LoadModelFile(const char* path);

// The outcome and format of the last LoadModelFile call.
ModelLoadResult LastModelLoad();
ModelFormat LastModelFormat();

// The reason the last load was refused, one short phrase ("binary STL shorter than its facet
// count"); for an ASE file "not a 3DS MAX ASE export"; "" after a successful load.
const char* ModelLoadFailure();

// The format that LoadModelFile would choose for this content and path.
ModelFormat ChooseModelFormat(const char* data, size_t size, const char* path);

// 1 when the loaded model's normals are the file's at every face, 0 when any were computed.
int ModelNormalsFromFile();

// 1 when models of this format open framed.
int FormatOpensFramed(ModelFormat format);
