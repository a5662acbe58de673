// What every model reader takes and gives. A reader reads one ModelInput into one ModelRead and
// never touches the scene: the loader (model_loader.h) installs the mesh, the texture and the
// normals record, so a read that fails leaves the model on screen as it was.
#pragma once

#include "formats/mesh_builder.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// How far a load has come, shared between the thread that reads and any thread that watches:
// the file's size, the bytes read from it and the bytes of it parsed (each only ever grows), and
// the watcher's request to stop. A reader updates it every block or every few thousand records,
// never per byte, and a cancelled read is refused with READ_CANCELLED (reader_support.h).
struct LoadProgress {
    std::atomic<uint64_t> bytesTotal{0};
    std::atomic<uint64_t> bytesRead{0};
    std::atomic<uint64_t> bytesParsed{0};
    std::atomic<bool> cancel{false};
};

struct ModelInput {
    // The file's bytes. A reader lets go of them (reader_support.h ReleaseBytes) as soon as it
    // has parsed them, before the mesh is installed, so the two are never held at once.
    std::vector<char> bytes;
    // The file itself, for the readers that read a file in blocks (ASE, binary STL and PLY) when
    // bytes is empty; null for a file already in bytes.
    const char* path = nullptr;
    // The model's folder with its trailing separator: companion files (material libraries,
    // buffers, textures) are read and named only inside it. "" reads none.
    std::string folder;
    // Where the reader reports its progress and looks for a cancel; null: nobody watches.
    LoadProgress* progress = nullptr;
};

struct ModelRead {
    MeshBuild mesh;
    // Why the file was refused, one short phrase; "" after a successful read. A phrase made for
    // this file (naming a glTF buffer, say) is failureText instead, when that is not empty. A
    // refusal for want of memory allocates nothing.
    const char* failure = "";
    std::string failureText;
    // False when the file could not be opened or read at all (failure says so).
    bool opened = true;
    // Whether the model's normals are the file's at every face.
    bool normalsFromFile = false;
    // The texture the model names: a file inside the model's folder, or image bytes held in the
    // model file (glTF). Both empty when it names none.
    std::string textureFile;
    std::vector<uint8_t> textureBytes;
    // The mesh objects read (an ASE *MESH inside a *GEOMOBJECT); 0 for the other formats.
    int32_t meshObjects = 0;
    // What the viewer leaves out of a model it read, one short phrase (a 3MF extension it does
    // not read); "" when nothing.
    std::string note;
};

// A reader: 1 when it read the file into read, 0 when it refused it (read.failure says why; the
// rest of read is then to be dropped).
using ModelReader = int (*)(ModelInput& input, ModelRead& read);
