// libFuzzer target for the ASE reader: any input must load or be refused without a read or write
// outside an array, and leave a scene whose faces name only vertices of the model and whose mesh
// the file's bytes pay for (8 bytes of mesh per byte of file, plus 64 KiB).
#include "formats/ase_reader.h"
#include "formats/model_loader.h"

#include "scene/scene.h"
#include "scene_consistency.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (lights.empty()) {
        InitScene();
    }
    ModelInput input;
    input.bytes.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    ModelRead read;
    int loaded = InstallModelRead(MODEL_FORMAT_ASE, ReadAseModel(input, read), read, input.folder);
    bool consistent = SceneIsConsistent();
    uint64_t meshBytes = static_cast<uint64_t>(vertexCount) * 3 * sizeof(Vertex) +
                         static_cast<uint64_t>(faceCount) * (sizeof(Face) + 1);
    if (loaded == 1 && meshBytes > 8 * static_cast<uint64_t>(size) + 64 * 1024) {
        consistent = false;
    }
    if (!consistent) {
        __builtin_trap();
    }
    return 0;
}
