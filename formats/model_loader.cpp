#include "formats/model_loader.h"

#include "files/file_open.h"
#include "files/file_paths.h"
#include "formats/ase_reader.h"
#include "formats/gltf_reader.h"
#include "formats/mesh_builder.h"
#include "formats/obj_reader.h"
#include "formats/off_reader.h"
#include "formats/ply_reader.h"
#include "formats/reader_support.h"
#include "formats/stl_reader.h"
#include "formats/threemf_reader.h"
#include "geometry/framing.h"
#include "scene/scene.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

bool StartsWithGlb(const char* data, size_t size)
{
    return size >= 4 && std::memcmp(data, "glTF", 4) == 0;
}

// "ply" alone on the first line, ended by LF, CR LF or CR alone.
bool StartsWithPly(const char* data, size_t size)
{
    return size >= 4 && std::memcmp(data, "ply", 3) == 0 && (data[3] == '\n' || data[3] == '\r');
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

// One row per format. A file goes to the row whose signature its content has, else to the row
// of its extension, else to the first row (ASE, as the viewer always has).
struct FormatRow {
    ModelFormat format;
    bool (*signature)(const char* data, size_t size); // null: the format has none
    const char* extensions[3];                        // lower case, with the dot; null-ended
    ModelReader read;
    bool readsInBlocks;   // given the file's path (ModelInput::path) when the file's head settles its format
    bool opensFramed;     // FrameModel after the load
    bool refusalWithReason; // false: a refusal is told as one fixed sentence (MODEL_FAILURE_NOT_AN_EXPORT)
};

const FormatRow FORMATS[] = {
    {MODEL_FORMAT_ASE, StartsWithAse, {".ase", nullptr}, ReadAseModel, true, false, false},
    {MODEL_FORMAT_OBJ, nullptr, {".obj", nullptr}, ReadObjModel, false, true, true},
    {MODEL_FORMAT_STL, nullptr, {".stl", nullptr}, ReadStlModel, true, true, true},
    {MODEL_FORMAT_PLY, StartsWithPly, {".ply", nullptr}, ReadPlyModel, true, true, true},
    {MODEL_FORMAT_GLTF, StartsWithGlb, {".gltf", ".glb", nullptr}, ReadGltfModel, false, true, true},
    {MODEL_FORMAT_3MF, nullptr, {".3mf", nullptr}, ReadThreeMfModel, false, true, true},
    {MODEL_FORMAT_OFF, nullptr, {".off", nullptr}, ReadOffModel, false, true, true},
};

const FormatRow& RowOf(ModelFormat format)
{
    for (const FormatRow& row : FORMATS) {
        if (row.format == format) {
            return row;
        }
    }
    return FORMATS[0];
}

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

// What the last load came to.
struct LoadOutcome {
    ModelLoadResult result = MODEL_LOADED;
    ModelFormat format = MODEL_FORMAT_ASE;
    const char* failure = "";
    std::string failureText; // the phrase instead of failure when not empty
    ModelFailureWording wording = MODEL_FAILURE_REFUSED;
    // The model in the scene, from its last successful load.
    bool normalsFromFile = false;
    int32_t meshObjects = 0;
    std::string note;
};

LoadOutcome outcome;

constexpr const char* CANNOT_OPEN = "the file cannot be opened";

int CannotOpen(const char* reason)
{
    outcome.result = MODEL_CANNOT_OPEN;
    outcome.failure = reason;
    outcome.failureText.clear();
    outcome.wording = std::strcmp(reason, CANNOT_OPEN) != 0 ? MODEL_FAILURE_NOT_A_FILE : MODEL_FAILURE_CANNOT_OPEN;
    return 0;
}

// Nothing here allocates: a refusal for want of memory must not throw.
int Refused(ModelFormat format, const char* reason, std::string& reasonText)
{
    outcome.result = MODEL_REFUSED;
    outcome.failure = reason;
    outcome.failureText.swap(reasonText);
    reasonText.clear();
    outcome.wording = RowOf(format).refusalWithReason ? MODEL_FAILURE_REFUSED : MODEL_FAILURE_NOT_AN_EXPORT;
    return 0;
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

ModelFormat ChooseModelFormat(const char* data, size_t size, const char* path)
{
    for (const FormatRow& row : FORMATS) {
        if (row.signature != nullptr && row.signature(data, size)) {
            return row.format;
        }
    }
    for (const FormatRow& row : FORMATS) {
        for (const char* const* extension = row.extensions; *extension != nullptr; ++extension) {
            if (ExtensionIs(path, *extension)) {
                return row.format;
            }
        }
    }
    return FORMATS[0].format;
}

int FormatOpensFramed(ModelFormat format)
{
    return RowOf(format).opensFramed ? 1 : 0;
}

ModelReader ReaderOf(ModelFormat format)
{
    return RowOf(format).read;
}

int InstallModelRead(ModelFormat format, int loaded, ModelRead& read, const std::string& folder)
{
    outcome.format = format;
    if (loaded == 0 && std::strcmp(read.failure, READ_CANCELLED) == 0) {
        outcome.result = MODEL_CANCELLED;
        outcome.failure = READ_CANCELLED;
        outcome.failureText.clear();
        outcome.wording = MODEL_FAILURE_REFUSED;
        return 0;
    }
    if (loaded == 0) {
        return read.opened ? Refused(format, read.failure, read.failureText) : CannotOpen(read.failure);
    }
    const MeshCommit commit = CommitFiniteMesh(read.mesh);
    if (commit != MESH_COMMITTED) {
        std::string noText;
        return Refused(format,
                       commit == MESH_NOT_FINITE ? "a position, normal or texture coordinate is not a finite number"
                                                 : "not enough memory for the model",
                       noText);
    }
    // The old texture goes with read.
    modelTextureFile.swap(read.textureFile);
    modelTextureBytes.swap(read.textureBytes);
    modelTextureFolder = folder;
    outcome.normalsFromFile = read.normalsFromFile;
    outcome.meshObjects = read.meshObjects;
    outcome.note.swap(read.note);
    outcome.result = MODEL_LOADED;
    outcome.failure = "";
    outcome.failureText.clear();
    return 1;
}

namespace {

// The read half of a load up to the reader's result; read.opened false when the file cannot be
// opened or read (read.failure then says so, as CannotOpen words it).
int ReadChosenFormat(const char* path, LoadProgress* progress, ModelFileRead& fileRead)
{
    ModelRead& read = fileRead.read;
    ModelInput input;
    input.progress = progress;
    FileAccess access = FILE_OPENED;
    uint64_t fileBytes = 0;
    if (!ReadFileHead(path, FILE_HEAD_BYTES, input.bytes, &access, &fileBytes)) {
        // A folder, FIFO or device says so; a missing or locked file keeps the plain phrase.
        read.opened = false;
        return ReadRefused(read, access == FILE_NOT_REGULAR || access == FILE_DEVICE_NAME ? FileAccessProblem(access) : CANNOT_OPEN);
    }
    if (progress != nullptr) {
        progress->bytesTotal.store(fileBytes, std::memory_order_relaxed);
    }
    input.folder = FolderOf(path);
    fileRead.folder = input.folder;
    // ASE, STL and PLY files are not read whole here when the head settles their format: their
    // readers read them in blocks (ASCII STL and PLY they read whole themselves). A head that
    // reads as ASE reads so whole (its header is in it, or no other format claims it).
    ModelFormat format = ChooseModelFormat(input.bytes.data(), input.bytes.size(), path);
    fileRead.format = format;
    if (RowOf(format).readsInBlocks && (format == FORMATS[0].format || HeadSettlesFormat(input.bytes))) {
        std::vector<char>().swap(input.bytes);
        input.path = path;
    } else {
        if (!ReadWholeFile(path, input.bytes, nullptr, progress)) {
            if (progress != nullptr && progress->cancel.load(std::memory_order_relaxed)) {
                return ReadRefused(read, READ_CANCELLED);
            }
            read.opened = false;
            return ReadRefused(read, CANNOT_OPEN);
        }
        format = ChooseModelFormat(input.bytes.data(), input.bytes.size(), path);
        fileRead.format = format;
    }
    const int loaded = RowOf(format).read(input, read);
    std::vector<char>().swap(input.bytes); // a reader that failed may still hold them
    return loaded;
}

} // namespace

void ReadModelFile(const char* path, LoadProgress* progress, ModelFileRead& fileRead)
{
    fileRead = ModelFileRead();
    fileRead.loaded = ReadChosenFormat(path, progress, fileRead);
    if (progress != nullptr && progress->cancel.load(std::memory_order_relaxed)) {
        fileRead.read = ModelRead(); // asked to stop: nothing of this file is installed
        fileRead.loaded = ReadRefused(fileRead.read, READ_CANCELLED);
    }
}

int InstallModelFile(ModelFileRead& fileRead)
{
    const int installed = InstallModelRead(fileRead.format, fileRead.loaded, fileRead.read, fileRead.folder);
    fileRead.read = ModelRead();
    if (installed == 0) {
        return 0;
    }
    if (RowOf(fileRead.format).opensFramed) {
        FrameModel();
    }
    return 1;
}

int LoadModelFile(const char* path, LoadProgress* progress)
{
    ModelFileRead fileRead;
    ReadModelFile(path, progress, fileRead);
    return InstallModelFile(fileRead);
}

int ModelNormalsFromFile()
{
    return outcome.normalsFromFile ? 1 : 0;
}

int ModelMeshObjects()
{
    return outcome.meshObjects;
}

const char* ModelLoadNote()
{
    return outcome.note.c_str();
}

ModelLoadResult LastModelLoad()
{
    return outcome.result;
}

ModelFormat LastModelFormat()
{
    return outcome.format;
}

const char* ModelLoadFailure()
{
    return outcome.failureText.empty() ? outcome.failure : outcome.failureText.c_str();
}

ModelFailureWording LastModelFailureWording()
{
    return outcome.wording;
}
