// Loads every file named on the command line through LoadModelFile and prints, per file, the
// outcome and a hash of every scene array a load sets, the faces as GatherFace gives them (corners,
// corner normals, face normal, texture coordinates): the check that a change to the readers, the
// loader or the mesh's storage leaves every loaded scene as it was (run it on both builds and
// compare the output).
#include "formats/model_loader.h"
#include "scene/scene.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

uint64_t Hash(const void* data, size_t bytes)
{
    uint64_t hash = 1469598103934665603ull; // FNV-1a
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < bytes; ++i) {
        hash = (hash ^ p[i]) * 1099511628211ull;
    }
    return hash;
}

template <typename T>
uint64_t HashArray(const std::vector<T>& array)
{
    return Hash(array.data(), array.size() * sizeof(T));
}

// The faces' fields a load sets, in record order, one face after another.
uint64_t HashFaces()
{
    std::vector<unsigned char> bytes;
    Face face;
    for (int32_t f = 0; f < faceCount; ++f) {
        GatherFace(f, face);
        const unsigned char* fields[] = {
            reinterpret_cast<const unsigned char*>(face.vertex), reinterpret_cast<const unsigned char*>(face.normal),
            reinterpret_cast<const unsigned char*>(&face.faceNormal), reinterpret_cast<const unsigned char*>(face.texCoord)};
        const size_t sizes[] = {sizeof face.vertex, sizeof face.normal, sizeof face.faceNormal, sizeof face.texCoord};
        for (int i = 0; i < 4; ++i) {
            bytes.insert(bytes.end(), fields[i], fields[i] + sizes[i]);
        }
    }
    return Hash(bytes.data(), bytes.size());
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const int loaded = LoadModelFile(argv[i]);
        std::printf("%s loaded=%d result=%d format=%d failure=\"%s\"", argv[i], loaded, static_cast<int>(LastModelLoad()),
                    static_cast<int>(LastModelFormat()), ModelLoadFailure());
        std::printf(" normals=%d vertices=%d faces=%d vhash=%016llx fhash=%016llx", ModelNormalsFromFile(), vertexCount, faceCount,
                    static_cast<unsigned long long>(HashArray(modelVertices)), static_cast<unsigned long long>(HashFaces()));
        std::printf(" frame=%a,%a,%a,%a texture=\"%s\" folder=\"%s\" tbytes=%016llx/%zu\n", frameScale, frameCenter.x, frameCenter.y,
                    frameCenter.z, modelTextureFile.c_str(), modelTextureFolder.c_str(),
                    static_cast<unsigned long long>(HashArray(modelTextureBytes)), modelTextureBytes.size());
    }
    return 0;
}
