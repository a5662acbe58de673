// libFuzzer target for the 3MF reader. An input starting "PK" is read as a package (the zip
// directory, entry sizes, inflate, CRC-32); any other as the model part's XML (nesting, the
// resources, components and build walk, colours), which a mutated package could rarely reach
// past its CRC. Either must load or be refused without a read or write outside an array, and
// leave a scene whose faces name only vertices of the model.
#include "formats/model_loader.h"
#include "formats/threemf_model.h"
#include "formats/threemf_reader.h"

#include "scene_consistency.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    ModelRead read;
    int loaded = 0;
    if (size >= 2 && bytes[0] == 'P' && bytes[1] == 'K') {
        ModelInput input;
        input.bytes.assign(bytes, bytes + size);
        loaded = ReadThreeMfModel(input, read);
    } else {
        std::vector<char> text(bytes, bytes + size);
        text.push_back('\0');
        loaded = ReadModelText(text, size, read);
    }
    InstallModelRead(MODEL_FORMAT_3MF, loaded, read, std::string());
    if (!SceneIsConsistent()) {
        __builtin_trap();
    }
    return 0;
}
