#include "formats/model_loader.h"

#include "geometry/framing.h"
#include "formats/ase_reader.h"
#include "formats/gltf_reader.h"
#include "scene/model_texture.h"
#include "formats/obj_reader.h"
#include "formats/ply_reader.h"
#include "formats/reader_support.h"
#include "formats/stl_reader.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

ModelLoadResult lastResult = MODEL_LOADED;
ModelFormat lastFormat = MODEL_FORMAT_ASE;
ModelFormat lastLoadedFormat = MODEL_FORMAT_ASE; // the format of the model in the scene

bool ExtensionIs(const char* path, const char* extension)
{
    const size_t pathLength = std::strlen(path);
    const size_t length = std::strlen(extension);
    if (pathLength < length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = path[pathLength - length + i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != extension[i]) {
            return false;
        }
    }
    return true;
}

// "ply" alone on the first line, ended by LF or CR LF.
bool StartsWithPly(const char* data, size_t size)
{
    return size >= 4 && std::memcmp(data, "ply", 3) == 0 && (data[3] == '\n' || (size >= 5 && data[3] == '\r' && data[4] == '\n'));
}

// The ASE header after a UTF-8 byte-order mark and blanks (UTF-16 ASE files go by extension or
// default to ASE anyway).
bool StartsWithAse(const char* data, size_t size)
{
    size_t i = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (i < size && (data[i] == ' ' || data[i] == '\t' || data[i] == '\r' || data[i] == '\n')) {
        ++i;
    }
    const char header[] = "*3DSMAX_ASCIIEXPORT";
    return size - i >= sizeof header - 1 && std::memcmp(data + i, header, sizeof header - 1) == 0;
}

int LoadAse(const char* data, size_t size)
{
    // LoadModelFile's *BITMAP scan sets what an ASE model names after a load; a failed load keeps the old.
    std::string fileBefore;
    std::vector<uint8_t> bytesBefore;
    fileBefore.swap(modelTextureFile);
    bytesBefore.swap(modelTextureBytes);
    if (LoadAseModelFromMemory(data, size) == 0) {
        modelTextureFile.swap(fileBefore);
        modelTextureBytes.swap(bytesBefore);
        return ReadFailed(aseRefusal != nullptr ? aseRefusal : "not a 3DS MAX ASE export");
    }
    return 1;
}

// The OBJ, STL and PLY readers take the file's bytes over and let go of them once parsed.
int LoadOtherFormat(ModelFormat format, std::vector<char>& bytes, const std::string& folder)
{
    const char* data = bytes.data();
    const size_t size = bytes.size();
    switch (format) {
    case MODEL_FORMAT_OBJ:
        return LoadObjModelFromBytes(std::move(bytes), folder);
    case MODEL_FORMAT_GLTF:
        return LoadGltfModelFromMemory(data, size, folder);
    case MODEL_FORMAT_STL:
    case MODEL_FORMAT_PLY:
        if (format == MODEL_FORMAT_STL ? LoadStlModelFromBytes(std::move(bytes)) == 0
                                       : LoadPlyModelFromBytes(std::move(bytes)) == 0) {
            return 0;
        }
        modelTextureFile.clear();
        std::vector<uint8_t>().swap(modelTextureBytes);
        return 1;
    case MODEL_FORMAT_ASE:
        break;
    }
    return LoadAse(data, size);
}

} // namespace

ModelFormat ChooseModelFormat(const char* data, size_t size, const char* path)
{
    if (size >= 4 && std::memcmp(data, "glTF", 4) == 0) {
        return MODEL_FORMAT_GLTF;
    }
    if (StartsWithPly(data, size)) {
        return MODEL_FORMAT_PLY;
    }
    if (StartsWithAse(data, size)) {
        return MODEL_FORMAT_ASE;
    }
    if (ExtensionIs(path, ".obj")) {
        return MODEL_FORMAT_OBJ;
    }
    if (ExtensionIs(path, ".stl")) {
        return MODEL_FORMAT_STL;
    }
    if (ExtensionIs(path, ".ply")) {
        return MODEL_FORMAT_PLY;
    }
    if (ExtensionIs(path, ".gltf") || ExtensionIs(path, ".glb")) {
        return MODEL_FORMAT_GLTF;
    }
    return MODEL_FORMAT_ASE;
}

int FormatOpensFramed(ModelFormat format)
{
    return format != MODEL_FORMAT_ASE ? 1 : 0;
}

namespace {

// An ASE file read in blocks (ase_reader.h), its *BITMAP scan riding along: the text is never held
// whole. Returns 1, or 0 with lastResult set.
int LoadAseFile(const char* path)
{
    std::string fileBefore;
    std::vector<uint8_t> bytesBefore;
    fileBefore.swap(modelTextureFile);
    bytesBefore.swap(modelTextureBytes);
    AseBitmapScan scan{};
    const TextWatch watch = [&scan](const char* data, size_t size, bool fileEnds) {
        return ScanAseBitmapName(scan, data, size, fileEnds);
    };
    bool opened = false;
    if (LoadAseModelFile(path, watch, &opened) == 0) {
        modelTextureFile.swap(fileBefore);
        modelTextureBytes.swap(bytesBefore);
        lastResult = opened ? MODEL_REFUSED : MODEL_CANNOT_OPEN;
        readFailure = !opened ? "the file cannot be opened" : aseRefusal != nullptr ? aseRefusal : "not a 3DS MAX ASE export";
        return 0;
    }
    ApplyAseBitmapName(scan.found ? scan.name : std::string(), path); // the texture Render > Model Texture shows
    return 1;
}

// An STL file, a binary one read in blocks (stl_reader.h). Returns 1, or 0 with lastResult set.
int LoadStlFile(const char* path)
{
    bool opened = false;
    if (LoadStlModelFile(path, &opened) == 0) {
        lastResult = opened ? MODEL_REFUSED : MODEL_CANNOT_OPEN;
        if (!opened) {
            readFailure = "the file cannot be opened";
        }
        return 0;
    }
    modelTextureFile.clear();
    std::vector<uint8_t>().swap(modelTextureBytes);
    return 1;
}

// The first bytes of the file: enough for ChooseModelFormat to tell an ASE export by its header.
constexpr size_t FILE_HEAD_BYTES = 4096;

// Whether the head chooses the format the whole file would: it is the whole file, or its first
// character that is not blank lies far enough inside it to show whether the ASE header follows.
bool HeadSettlesFormat(const std::vector<char>& head)
{
    if (head.size() < FILE_HEAD_BYTES) {
        return true;
    }
    size_t i = std::memcmp(head.data(), "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\t' || head[i] == '\r' || head[i] == '\n')) {
        ++i;
    }
    return i + sizeof "*3DSMAX_ASCIIEXPORT" <= head.size();
}

} // namespace

int LoadModelFile(const char* path)
{
    std::vector<char> data;
    FileAccess access = FILE_OPENED;
    if (!ReadFileHead(path, FILE_HEAD_BYTES, data, &access)) {
        lastResult = MODEL_CANNOT_OPEN;
        // A folder, FIFO or device says so; a missing or locked file keeps the plain phrase.
        readFailure = access == FILE_NOT_REGULAR || access == FILE_DEVICE_NAME ? FileAccessProblem(access)
                                                                               : "the file cannot be opened";
        return 0;
    }
    // ASE and binary STL files are read in blocks, never whole. A head that reads as ASE reads so
    // whole (its header is in it, or no other format claims it).
    const ModelFormat headFormat = ChooseModelFormat(data.data(), data.size(), path);
    if (headFormat == MODEL_FORMAT_ASE || (headFormat == MODEL_FORMAT_STL && HeadSettlesFormat(data))) {
        lastFormat = headFormat;
        std::vector<char>().swap(data);
        if ((headFormat == MODEL_FORMAT_ASE ? LoadAseFile(path) : LoadStlFile(path)) == 0) {
            return 0;
        }
    } else {
        if (!ReadWholeFile(path, data)) {
            lastResult = MODEL_CANNOT_OPEN;
            readFailure = "the file cannot be opened";
            return 0;
        }
        lastFormat = ChooseModelFormat(data.data(), data.size(), path);
        if (LoadOtherFormat(lastFormat, data, FolderOf(path)) == 0) {
            lastResult = MODEL_REFUSED;
            return 0;
        }
        if (lastFormat == MODEL_FORMAT_ASE) {
            FindAseBitmapName(data.data(), data.size(), path); // the texture Render > Model Texture shows
        }
    }
    if (FormatOpensFramed(lastFormat)) {
        FrameModel();
    }
    readFailure = "";
    lastResult = MODEL_LOADED;
    lastLoadedFormat = lastFormat;
    return 1;
}

int ModelNormalsFromFile()
{
    return lastLoadedFormat == MODEL_FORMAT_ASE ? normalsSupplied : readNormalsFromFile;
}

ModelLoadResult LastModelLoad()
{
    return lastResult;
}

ModelFormat LastModelFormat()
{
    return lastFormat;
}

const char* ModelLoadFailure()
{
    return readFailure;
}
