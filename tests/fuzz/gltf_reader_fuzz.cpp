// libFuzzer target for the glTF reader: any input must load or be refused without a read or write
// outside an array, and leave a scene whose faces name only vertices of the model.
// No folder: only embedded buffers are read.
#include "formats/gltf_reader.h"

#include "scene_consistency.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LoadGltfModelFromMemory(reinterpret_cast<const char*>(data), size, std::string());
    if (!SceneIsConsistent()) {
        __builtin_trap();
    }
    return 0;
}
