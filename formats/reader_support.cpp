#include "formats/reader_support.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <new>
#include <system_error>

#if defined(__linux__)
#include <sys/mman.h>
#endif

const char* readFailure = "";
int readNormalsFromFile = 0;

int ReadFailed(const char* reason)
{
    readFailure = reason;
    return 0;
}

namespace {

// The whole of an open file in one block of its own size, so a large model costs its size once.
// The size the file reports is trusted only after a first byte was read: a folder opens on some
// systems and reports a size it cannot give. A file whose size cannot be told, or that grew while
// read, is read in pieces.
bool ReadOpenFile(std::FILE* file, std::vector<char>& data)
{
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        length = std::ftell(file);
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        length = -1;
    }
    const int first = std::fgetc(file);
    if (first == EOF) {
        return std::ferror(file) == 0; // empty, or unreadable
    }
    if (length > 0) {
        ReserveLarge(data, static_cast<size_t>(length));
        data.resize(static_cast<size_t>(length));
        data[0] = static_cast<char>(first);
        const size_t got = std::fread(data.data() + 1, 1, data.size() - 1, file);
        data.resize(1 + got);
        const int next = std::fgetc(file);
        if (next == EOF) {
            return std::ferror(file) == 0;
        }
        data.push_back(static_cast<char>(next));
    } else {
        data.push_back(static_cast<char>(first));
    }
    char chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        data.insert(data.end(), chunk, chunk + got);
    }
    return std::ferror(file) == 0;
}

} // namespace

bool ReadWholeFile(const char* path, std::vector<char>& data)
{
    data.clear();
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    bool read = false;
    try {
        read = ReadOpenFile(file, data);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    std::fclose(file);
    if (!read) {
        std::vector<char>().swap(data);
    }
    return read;
}

uint64_t OpenFileBytes(std::FILE* file)
{
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        length = std::ftell(file);
    }
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return 0;
    }
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

bool ReadFileHead(const char* path, size_t limit, std::vector<char>& head)
{
    head.assign(limit, '\0');
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        head.clear();
        return false;
    }
    const size_t got = std::fread(head.data(), 1, limit, file);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    head.resize(read ? got : 0);
    return read;
}

std::string FolderOf(const char* path)
{
    const std::string text(path);
    const size_t separator = text.find_last_of("/\\");
    return separator == std::string::npos ? std::string("./") : text.substr(0, separator + 1);
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool DecodeEscapes(const std::string& text, std::string* decoded)
{
    decoded->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded->push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size() || HexValue(text[i + 1]) < 0 || HexValue(text[i + 2]) < 0) {
            return false;
        }
        decoded->push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
        i += 2;
    }
    return true;
}

} // namespace

bool FileInsideFolder(const std::string& folder, const std::string& name, bool decodeEscapes, std::string* path)
{
    std::string relative = name;
    if (decodeEscapes && !DecodeEscapes(name, &relative)) {
        return false;
    }
    // ".\name" is how some Windows exporters write a file beside the model.
    while (relative.size() >= 2 && relative[0] == '.' && (relative[1] == '/' || relative[1] == '\\')) {
        relative.erase(0, 2);
    }
    if (folder.empty() || relative.empty() || relative.find('\0') != std::string::npos ||
        relative.find(':') != std::string::npos || relative[0] == '/' || relative[0] == '\\') {
        return false;
    }
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = relative.size();
        }
        if (relative.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    for (char& c : relative) {
        c = c == '\\' ? '/' : c; // both systems take '/'
    }
    *path = folder + relative;
    return true;
}

int CommitModel(MeshBuild& build)
{
    if (build.vertices.empty()) {
        return ReadFailed("no vertices in the file");
    }
    const int normalsFromFile = !build.faces.empty() && build.normalsGiven.size() == build.faces.size() ? 1 : 0;
    const MeshCommit commit = CommitFiniteMesh(build);
    if (commit == MESH_NOT_FINITE) {
        return ReadFailed("a position, normal or texture coordinate is not a finite number");
    }
    if (commit != MESH_COMMITTED) {
        return ReadFailed("not enough memory for the model");
    }
    readNormalsFromFile = normalsFromFile;
    readFailure = "";
    return 1;
}

bool MeshFitsFile(uint64_t vertexTotal, uint64_t triangleTotal, uint64_t inputBytes)
{
    const uint64_t limit = MESH_BYTES_PER_FILE_BYTE * inputBytes + MESH_BYTES_ALLOWANCE;
    const uint64_t vertexBytes = 3 * sizeof(Vertex);
    const uint64_t faceBytes = sizeof(Face) + 1;
    return vertexTotal <= limit / vertexBytes && triangleTotal <= limit / faceBytes &&
           vertexTotal * vertexBytes + triangleTotal * faceBytes <= limit;
}

MeshCap MeshCapFor(uint64_t inputBytes)
{
    const uint64_t limit = MESH_BYTES_PER_FILE_BYTE * inputBytes + MESH_BYTES_ALLOWANCE;
    return MeshCap{limit / (3 * sizeof(Vertex)), limit / (sizeof(Face) + 1)};
}

void AddPolygon(MeshBuild& build, const std::vector<int32_t>& corners, const std::vector<TexCoord>& texCoords,
                const std::vector<Vec3>& normals)
{
    AddPolygon(build, corners.data(), corners.size(), texCoords.size() == corners.size() ? texCoords.data() : nullptr,
               normals.size() == corners.size() ? normals.data() : nullptr);
}

void AddPolygon(MeshBuild& build, const int32_t* corners, size_t count, const TexCoord* texCoords, const Vec3* normals)
{
    for (size_t i = 1; i + 1 < count; ++i) {
        const size_t fileCorners[3] = {0, i, i + 1};
        Face& face = build.faces.emplace_back(); // zero, written in place
        for (int fileCorner = 0; fileCorner < 3; ++fileCorner) {
            const int corner = FACE_CORNER_OF_FILE_CORNER[fileCorner];
            const size_t source = fileCorners[fileCorner];
            face.vertex[corner] = corners[source];
            if (texCoords != nullptr) {
                face.texCoord[corner] = texCoords[source];
            }
            if (normals != nullptr) {
                face.normal[corner] = normals[source];
            }
        }
        if (normals != nullptr) {
            build.normalsGiven.push_back(CORNER_NORMALS_GIVEN);
        }
    }
}

namespace {

template <typename T, typename Convert>
bool ParseNumberText(const char* text, size_t length, T& value, Convert convert)
{
    T result{};
    const std::from_chars_result parsed = std::from_chars(text, text + length, result);
    if (parsed.ec == std::errc() && parsed.ptr == text + length) {
        value = result;
        return true;
    }
    char copy[NUMBER_TEXT_LIMIT + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    char* after = nullptr;
    value = convert(copy, &after);
    return after == copy + length;
}

} // namespace

bool ParseFloatText(const char* text, size_t length, float& value)
{
    return ParseNumberText(text, length, value, [](const char* copy, char** after) { return std::strtof(copy, after); });
}

bool ParseDoubleText(const char* text, size_t length, double& value)
{
    return ParseNumberText(text, length, value, [](const char* copy, char** after) { return std::strtod(copy, after); });
}

void AdviseLargePages(const void* data, size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t LARGE_PAGE = uintptr_t{2} << 20;
    if (bytes < 2 * LARGE_PAGE) {
        return;
    }
    // The whole large pages inside the block; the advice is a hint, so its result is not needed.
    const uintptr_t start = (reinterpret_cast<uintptr_t>(data) + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(LARGE_PAGE - 1);
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#else
    (void)data;
    (void)bytes;
#endif
}

void ReleaseBytes(std::vector<char>* bytes)
{
    if (bytes != nullptr) {
        std::vector<char>().swap(*bytes);
    }
}
