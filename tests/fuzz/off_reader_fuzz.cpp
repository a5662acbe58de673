// libFuzzer target for the OFF reader: any input must load or be refused without a read or write
// outside an array, and leave a scene whose faces name only vertices of the model.
#include "formats/off_reader.h"
#include "formats/model_loader.h"

#include "scene_consistency.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelInput input;
    input.bytes.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    ModelRead read;
    InstallModelRead(MODEL_FORMAT_OFF, ReadOffModel(input, read), read, input.folder);
    if (!SceneIsConsistent()) {
        __builtin_trap();
    }
    return 0;
}
