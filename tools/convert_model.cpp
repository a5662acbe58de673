// korvex-convert: writes the model a file loads as (any format the viewer reads) as binary PLY,
// binary STL or OBJ, for the reader benchmarks (bench/formats_vs_assimp.sh). The axes and the
// corner order are mapped back to each format's convention, so the written file loads as the same
// mesh: OBJ and PLY Y-up, STL Z-up.
//   korvex-convert IN OUT.ply|OUT.stl|OUT.obj
#include "formats/model_loader.h"
#include "scene/scene.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The file's corner order of face corners 0, 1, 2: the readers store file corners 0, 1, 2 as 0, 2, 1.
constexpr int FILE_CORNER_ORDER[3] = {0, 2, 1};

bool EndsWith(const std::string& text, const char* ending)
{
    const size_t length = std::strlen(ending);
    return text.size() >= length && text.compare(text.size() - length, length, ending) == 0;
}

void YUp(const Vertex& v, float out[3])
{
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

bool WritePly(std::FILE* file)
{
    std::fprintf(file, "ply\nformat binary_little_endian 1.0\ncomment written by korvex-convert\n"
                       "element vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
                       "element face %d\nproperty list uchar int vertex_indices\nend_header\n",
                 vertexCount, faceCount);
    for (const Vertex& vertex : modelVertices) {
        float p[3];
        YUp(vertex, p);
        std::fwrite(p, sizeof p, 1, file); // the machines we run on are little-endian
    }
    for (const FaceCorners& face : faceCorners) {
        const uint8_t count = 3;
        std::fwrite(&count, 1, 1, file);
        for (int corner : FILE_CORNER_ORDER) {
            std::fwrite(&face.vertex[corner], sizeof(int32_t), 1, file);
        }
    }
    return true;
}

bool WriteStl(std::FILE* file)
{
    char header[80] = "binary STL written by korvex-convert";
    std::fwrite(header, sizeof header, 1, file);
    const uint32_t count = static_cast<uint32_t>(faceCount);
    std::fwrite(&count, sizeof count, 1, file);
    for (int32_t f = 0; f < faceCount; ++f) {
        const FaceCorners& face = faceCorners[static_cast<size_t>(f)];
        const Vec3& n = facePlanes[static_cast<size_t>(f)].normal; // NaN for a face of no area: written as none
        const bool finite = std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z);
        float values[12] = {finite ? n.x : 0.0f, finite ? n.z : 0.0f, finite ? n.y : 0.0f};
        for (int i = 0; i < 3; ++i) {
            const Vertex& v = modelVertices[static_cast<size_t>(face.vertex[FILE_CORNER_ORDER[i]])];
            values[3 + 3 * i] = v.x;
            values[4 + 3 * i] = v.z;
            values[5 + 3 * i] = v.y;
        }
        const uint16_t attribute = 0;
        std::fwrite(values, sizeof values, 1, file);
        std::fwrite(&attribute, sizeof attribute, 1, file);
    }
    return true;
}

bool WriteObj(std::FILE* file)
{
    std::fprintf(file, "# written by korvex-convert\n");
    for (const Vertex& vertex : modelVertices) {
        float p[3];
        YUp(vertex, p);
        std::fprintf(file, "v %.7g %.7g %.7g\n", p[0], p[1], p[2]);
    }
    for (const FaceCorners& face : faceCorners) {
        std::fprintf(file, "f %d %d %d\n", face.vertex[FILE_CORNER_ORDER[0]] + 1, face.vertex[FILE_CORNER_ORDER[1]] + 1,
                     face.vertex[FILE_CORNER_ORDER[2]] + 1);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: korvex-convert IN OUT.ply|OUT.stl|OUT.obj\n");
        return 1;
    }
    const std::string out = argv[2];
    if (!EndsWith(out, ".ply") && !EndsWith(out, ".stl") && !EndsWith(out, ".obj")) {
        std::fprintf(stderr, "korvex-convert: %s is not .ply, .stl or .obj\n", argv[2]);
        return 1;
    }
    InitScene();
    if (LoadModelFile(argv[1]) == 0) {
        std::fprintf(stderr, "korvex-convert: cannot read %s: %s\n", argv[1], ModelLoadFailure());
        return 2;
    }
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "korvex-convert: cannot write %s\n", argv[2]);
        return 2;
    }
    const bool written = EndsWith(out, ".ply") ? WritePly(file) : EndsWith(out, ".stl") ? WriteStl(file) : WriteObj(file);
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::fprintf(stderr, "korvex-convert: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
