// libFuzzer target for the PLY reader: any input must load or be refused without a read or write
// outside an array, and leave a scene whose faces name only vertices of the model. The same bytes
// read from a file in blocks of 1 to 64 bytes (the first byte picks the size) must give the read
// they give from memory.
#include "formats/ply_reader.h"
#include "formats/model_loader.h"

#include "scene_consistency.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

template <typename T>
bool SameArray(const std::vector<T>& a, const std::vector<T>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

bool SameRead(const ModelRead& a, const ModelRead& b, int loadedA, int loadedB)
{
    return loadedA == loadedB && std::strcmp(a.failure, b.failure) == 0 && SameArray(a.mesh.vertices, b.mesh.vertices) &&
           SameArray(a.mesh.triangles, b.mesh.triangles) && SameArray(a.mesh.vertexNormals, b.mesh.vertexNormals) &&
           SameArray(a.mesh.vertexTexCoords, b.mesh.vertexTexCoords) &&
           SameArray(a.mesh.vertexColors, b.mesh.vertexColors) && SameArray(a.mesh.pointNormals, b.mesh.pointNormals);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ModelInput input;
    input.bytes.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    ModelRead read;
    const int loaded = ReadPlyModel(input, read);

    static const std::string path = "/tmp/korvex_ply_fuzz_" + std::to_string(getpid()) + ".ply";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out != nullptr) {
        const bool written = std::fwrite(data, 1, size, out) == size;
        std::fclose(out);
        ModelInput fileInput;
        fileInput.path = path.c_str();
        ModelRead blocks;
        const int blocksLoaded = ReadPlyModelInBlocks(fileInput, blocks, size > 0 ? data[0] % 64 + 1 : 1);
        std::remove(path.c_str());
        if (written && !SameRead(read, blocks, loaded, blocksLoaded)) {
            __builtin_trap();
        }
    }

    InstallModelRead(MODEL_FORMAT_PLY, loaded, read, input.folder);
    if (!SceneIsConsistent()) {
        __builtin_trap();
    }
    return 0;
}
