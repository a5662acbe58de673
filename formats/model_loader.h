// Opening a model file of any supported format: the reader is chosen by the file's content where
// the format has a signature (GLB magic, "ply" header line, ASE header), else by the extension
// (.obj, .stl, .ply, .gltf, .glb, .3mf, .off; anything else is read as ASE, as the viewer always
// has). OBJ, STL, PLY, glTF, 3MF and OFF models open framed (FrameModel) because their units run from millimetres to
// metres; an ASE model opens exactly as the ASE reader leaves it.
//
// The loader keeps one table with a row per format (its signature test, extensions, reader,
// whether it reads in blocks, opens framed, and how a refusal is worded for the user) and is
// the one place that installs a read in the scene: the mesh (CommitFiniteMesh), the model's
// texture, the framing and the normals record. The readers (model_read.h) never touch the
// scene. Adding a format is one reader file and one row in model_loader.cpp's table.
#pragma once

#include "formats/model_read.h"

#include <cstddef>
#include <string>

enum ModelFormat : int {
    MODEL_FORMAT_ASE,
    MODEL_FORMAT_OBJ,
    MODEL_FORMAT_STL,
    MODEL_FORMAT_PLY,
    MODEL_FORMAT_GLTF,
    MODEL_FORMAT_3MF,
    MODEL_FORMAT_OFF,
};

// Why a load failed.
enum ModelLoadResult : int {
    MODEL_LOADED,
    MODEL_CANNOT_OPEN, // the file cannot be opened or read
    MODEL_REFUSED,     // the reader refused its content: ModelLoadFailure() says why
    MODEL_CANCELLED,   // LoadProgress::cancel stopped the read: nothing to tell the user
};

// Reads the file into the scene, replacing the model and the texture it names
// (modelTextureFile, modelTextureBytes, modelTextureFolder). Returns 1 when it loaded; 0 leaves
// the scene as it was and LastModelLoad() tells why. progress (may be null) follows the read and
// can cancel it (MODEL_CANCELLED). It is ReadModelFile and InstallModelFile in turn.
int LoadModelFile(const char* path, LoadProgress* progress = nullptr);

// A file read and not yet installed.
struct ModelFileRead {
    ModelFormat format = MODEL_FORMAT_ASE;
    int loaded = 0; // what the reader returned
    ModelRead read;
    std::string folder;
};

// The reading half of LoadModelFile: touches neither the scene nor the last load's outcome, so it
// may run on any thread while frames draw the scene. progress->bytesTotal becomes the file's
// size. A cancel asked before it returns makes the read a cancelled one, even a finished read.
void ReadModelFile(const char* path, LoadProgress* progress, ModelFileRead& fileRead);

// The installing half, on the scene's thread with no frame running: the mesh, the texture, the
// framing and the outcome. 1, or 0 with the scene as it was. fileRead is emptied.
int InstallModelFile(ModelFileRead& fileRead);

// Installs a reader's read of a file of the given format as LoadModelFile does once the file is
// read, but without framing: the mesh (refused when a position, normal or texture coordinate is
// not finite, or memory runs out), the texture (modelTextureFolder becomes folder) and the
// outcome the functions below report. loaded is what the reader returned. Returns 1, or 0 with
// the scene as it was.
int InstallModelRead(ModelFormat format, int loaded, ModelRead& read, const std::string& folder);

// The reader of a format.
ModelReader ReaderOf(ModelFormat format);

// The outcome and format of the last load.
ModelLoadResult LastModelLoad();
ModelFormat LastModelFormat();

// The reason the last load was refused, one short phrase ("binary STL shorter than its facet
// count", "not a 3DS MAX ASE export"); "" after a successful load.
const char* ModelLoadFailure();

// Which sentence tells the user about the last failed load: the viewer's Error box and
// korvex-render word each of these their own way, and only these decide.
enum ModelFailureWording : int {
    MODEL_FAILURE_CANNOT_OPEN,   // missing, locked or unreadable: no reason given
    MODEL_FAILURE_NOT_A_FILE,    // cannot be opened for ModelLoadFailure()'s reason (a folder, FIFO, device)
    MODEL_FAILURE_NOT_AN_EXPORT, // refused, and the format shows one fixed sentence (ASE: not a 3DS MAX ASE export)
    MODEL_FAILURE_REFUSED,       // refused for ModelLoadFailure()'s reason
};
ModelFailureWording LastModelFailureWording();

// The format that LoadModelFile would choose for this content and path.
ModelFormat ChooseModelFormat(const char* data, size_t size, const char* path);

// 1 when the loaded model's normals are the file's at every face, 0 when any were computed.
int ModelNormalsFromFile();

// The mesh objects the loaded model was read from (ASE *MESH blocks; 0 for the other formats).
int ModelMeshObjects();

// What the loaded model's reader left out (ModelRead::note), or "".
const char* ModelLoadNote();

// 1 when models of this format open framed.
int FormatOpensFramed(ModelFormat format);
