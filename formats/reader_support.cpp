/*
 * Shared reader helpers: refusing or finishing a read, reporting progress into a LoadProgress and
 * checking its cancel flag, reading regular files whole or in part, bounding a mesh by its file's
 * size, fanning polygons into triangles with their corners reversed, turning corner colours into
 * vertex colours, and parsing number text. A whole-file read goes from ReadWholeFile or
 * ReadFileInFolder through ReadChecked to OpenRegularFile and ReadOpenFile, which fills a reserved
 * array block by block and reports each block. A reader fills a MeshBuild with AddTriangleFan or
 * AddPolygon, may bound it with MeshFitsFile or MeshCapFor, and ends with FinishRead, which moves
 * the build into the ModelRead.
 */
#include "formats/reader_support.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <new>
#include <system_error>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

int ReadRefused(ModelRead& read, const char* reason)
{
    read.failure = reason;
    return 0;
}

const char* const READ_CANCELLED = "the load was cancelled";

namespace {

// One thread writes each counter, so a plain load and store keep it growing.
void StoreLarger(std::atomic<uint64_t>& counter, uint64_t value)
{
    // A smaller position, such as a report of an earlier place, leaves the counter unchanged.
    if (value > counter.load(std::memory_order_relaxed)) {
        counter.store(value, std::memory_order_relaxed);
    }
}

} // namespace

bool ReportParsed(LoadProgress* progress, uint64_t position)
{
    if (progress == nullptr) {
        return true;
    }
    // The position is stored before cancel is checked, so the last place reached is recorded even
    // when the load stops.
    StoreLarger(progress->bytesParsed, position);
    return !progress->cancel.load(std::memory_order_relaxed);
}

bool ReportFileBytes(LoadProgress* progress, uint64_t position)
{
    if (progress == nullptr) {
        return true;
    }
    StoreLarger(progress->bytesRead, position);
    return !progress->cancel.load(std::memory_order_relaxed);
}

namespace {

// Reads of a whole file go in blocks of this size, each reported to the load's progress.
constexpr size_t READ_BLOCK_BYTES = size_t{4} << 20;

// The whole of an open regular file of the given size into one array, so a large model costs its
// size once; what the file holds past that size (it grew while read) is left unread. False on a
// read error or a cancel.
bool ReadOpenFile(std::FILE* file, uint64_t bytes, std::vector<char>& data, LoadProgress* progress)
{
    // Sizes over half the address space are refused before the cast to size_t, so a 64-bit size
    // cannot wrap on a 32-bit build.
    if (bytes > SIZE_MAX / 2) {
        return false;
    }
    const auto size = static_cast<size_t>(bytes);
    // The whole size is reserved up front, so each resize below stays inside this block and never
    // moves the bytes already read.
    ReserveLarge(data, size);
    if (progress != nullptr) {
        progress->bytesTotal.store(bytes, std::memory_order_relaxed);
    }
    size_t got = 0;
    while (got < size) {
        // Grown a block at a time inside the reserved array: the first block is read (and
        // reported) before the rest of the array is touched.
        const size_t want = std::min(size - got, READ_BLOCK_BYTES);
        // Only this block is resized (and zeroed) before fread fills it.
        data.resize(got + want);
        const size_t block = std::fread(data.data() + got, 1, want, file);
        got += block;
        if (!ReportFileBytes(progress, got)) {
            return false;
        }
        // A short read ends the loop; ferror below tells a failure from an early end.
        if (block < want) {
            break; // the file ended (it shrank) or failed
        }
    }
    // Trims data to the bytes actually read: a 10 MiB file that shrank to 9 MiB reads blocks of 4
    // and 4 MiB, then gets 1 MiB of the 2 it asks for, leaving 9 MiB.
    data.resize(got);
    return std::ferror(file) == 0;
}

bool ReadChecked(const char* path, const char* folder, std::vector<char>& data, FileAccess* access,
                 LoadProgress* progress = nullptr)
{
    data.clear();
    std::FILE* file = nullptr;
    uint64_t bytes = 0;
    const FileAccess opened = OpenRegularFile(path, folder, &file, &bytes);
    if (access != nullptr) {
        *access = opened;
    }
    if (opened != FILE_OPENED) {
        return false;
    }
    bool read = false;
    // bad_alloc from the reserve or a resize is caught here so the file is still closed.
    try {
        read = ReadOpenFile(file, bytes, data, progress);
    } catch (const std::bad_alloc&) {
        read = false;
    }
    std::fclose(file);
    if (!read) {
        // Swapping with an empty vector gives the capacity back, which clear would keep; a read
        // error or a cancel is reported as FILE_CANNOT_OPEN.
        std::vector<char>().swap(data);
        if (access != nullptr) {
            *access = FILE_CANNOT_OPEN;
        }
    }
    return read;
}

} // namespace

bool ReadWholeFile(const char* path, std::vector<char>& data, FileAccess* access, LoadProgress* progress)
{
    return ReadChecked(path, nullptr, data, access, progress);
}

bool ReadFileInFolder(const char* path, const std::string& folder, std::vector<char>& data, FileAccess* access)
{
    // An empty folder is refused as outside the folder before any file is opened.
    if (folder.empty()) {
        if (access != nullptr) {
            *access = FILE_OUTSIDE_FOLDER;
        }
        data.clear();
        return false;
    }
    return ReadChecked(path, folder.c_str(), data, access);
}

uint64_t OpenFileBytes(std::FILE* file)
{
    // When the seek to the end or ftell fails, length stays at or below 0 and the result is 0.
    long length = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        length = std::ftell(file);
    }
    // The rewind is tried even when the seek to the end failed; if it fails, 0 is returned.
    if (std::fseek(file, 0, SEEK_SET) != 0) {
        return 0;
    }
    return length > 0 ? static_cast<uint64_t>(length) : 0;
}

bool ReadFileHead(const char* path, size_t limit, std::vector<char>& head, FileAccess* access, uint64_t* fileBytes)
{
    head.clear();
    std::FILE* file = nullptr;
    uint64_t bytes = 0;
    const FileAccess opened = OpenRegularFile(path, nullptr, &file, &bytes);
    if (access != nullptr) {
        *access = opened;
    }
    if (opened != FILE_OPENED) {
        return false;
    }
    if (fileBytes != nullptr) {
        *fileBytes = bytes;
    }
    // The size at open bounds the read, so a file that grew since gives no more than min(size,
    // limit) bytes.
    head.assign(static_cast<size_t>(bytes < limit ? bytes : limit), '\0');
    const size_t got = std::fread(head.data(), 1, head.size(), file);
    const bool read = std::ferror(file) == 0;
    std::fclose(file);
    // On a read error head is emptied, not left partly filled.
    head.resize(read ? got : 0);
    return read;
}

int FinishRead(MeshBuild& build, ModelRead& read)
{
    if (build.vertices.empty()) {
        return ReadRefused(read, "no vertices in the file");
    }
    // The compact form counts as having normals only when it has triangles and a normal for every
    // vertex or for every triangle.
    const bool compactNormals = !build.triangles.empty() && (build.vertexNormals.size() == build.vertices.size() ||
                                                             build.triangleNormals.size() == build.triangles.size());
    // Face records count only when each face has its normalsGiven entry.
    read.normalsFromFile =
        (!build.faces.empty() && build.normalsGiven.size() == build.faces.size()) || compactNormals;
    read.mesh = std::move(build);
    // Assigning a fresh MeshBuild leaves build empty whatever the move left in it.
    build = MeshBuild();
    return 1;
}

bool MeshFitsFile(uint64_t vertexTotal, uint64_t triangleTotal, uint64_t inputBytes, uint64_t triangleBytes)
{
    // A 1 MiB file gives 10 × 1,048,576 + 104,857,600 = 115,343,360 bytes of mesh.
    const uint64_t limit = MESH_BYTES_PER_FILE_BYTE * inputBytes + MESH_BYTES_ALLOWANCE;
    // Each count is checked against limit divided by its price first, so the products in the sum
    // cannot overflow.
    return vertexTotal <= limit / VERTEX_BYTES && triangleTotal <= limit / triangleBytes &&
           vertexTotal * VERTEX_BYTES + triangleTotal * triangleBytes <= limit;
}

MeshCap MeshCapFor(uint64_t inputBytes, uint64_t triangleBytes)
{
    const uint64_t limit = MESH_BYTES_PER_FILE_BYTE * inputBytes + MESH_BYTES_ALLOWANCE;
    return MeshCap{limit / VERTEX_BYTES, limit / triangleBytes};
}

void AddTriangleFan(MeshBuild& build, const int32_t* corners, size_t count)
{
    // Fewer than three corners add nothing; five corners give file triangles (0, 1, 2), (0, 2, 3),
    // (0, 3, 4), stored as (0, 2, 1), (0, 3, 2), (0, 4, 3).
    for (size_t i = 1; i + 1 < count; ++i) {
        // file corners 0, i, i + 1 as face corners 0, 2, 1 (FACE_CORNER_OF_FILE_CORNER)
        build.triangles.push_back(FaceCorners{{corners[0], corners[i + 1], corners[i]}});
    }
}

void AddPolygon(MeshBuild& build, const std::vector<int32_t>& corners, const std::vector<TexCoord>& texCoords,
                const std::vector<Vec3>& normals)
{
    AddPolygon(build, corners.data(), corners.size(), texCoords.size() == corners.size() ? texCoords.data() : nullptr,
               normals.size() == corners.size() ? normals.data() : nullptr);
}

void AddPolygon(MeshBuild& build, const int32_t* corners, size_t count, const TexCoord* texCoords, const Vec3* normals)
{
    // One face per fan triangle; for i = 1 the file corners 0, 1, 2 land in face corners 0, 2, 1,
    // so face.vertex[2] takes corners[1].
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
        // Exactly one normalsGiven entry is added per face when normals are given, which
        // FinishRead's count relies on.
        if (normals != nullptr) {
            build.normalsGiven.push_back(CORNER_NORMALS_GIVEN);
        }
    }
}

namespace {

uint32_t ColorKey(const VertexColor& color)
{
    // Packs r, g, b, a into one number, so two colours share a key only when all four channels
    // match.
    return uint32_t{color.r} << 24 | uint32_t{color.g} << 16 | uint32_t{color.b} << 8 | color.a;
}

} // namespace

namespace {

// A triangle's corner vertex in whichever form build holds.
int32_t& CornerVertex(MeshBuild& build, bool compact, uint64_t corner)
{
    return compact ? build.triangles[corner / 3].vertex[corner % 3] : build.faces[corner / 3].vertex[corner % 3];
}

} // namespace

bool SplitCornerColors(MeshBuild& build, const std::vector<VertexColor>& cornerColors, uint64_t inputBytes)
{
    const size_t vertexTotal = build.vertices.size();
    const bool compact = build.faces.empty();
    const size_t triangleTotal = compact ? build.triangles.size() : build.faces.size();
    // Refused with build untouched unless there is a colour for every triangle corner and one per
    // vertex.
    if (cornerColors.size() != 3 * triangleTotal || build.vertexColors.size() != vertexTotal) {
        return false;
    }
    const auto vertexOf = [&build, compact](uint64_t corner) { return CornerVertex(build, compact, corner); };
    // The corners in order of their vertex and colour: each run of one vertex's corners with one
    // colour is one vertex of the result. Corners naming no vertex are left to CommitMesh.
    std::vector<uint64_t> order;
    order.reserve(cornerColors.size());
    for (size_t corner = 0; corner < cornerColors.size(); ++corner) {
        const int32_t vertex = vertexOf(corner);
        if (vertex >= 0 && static_cast<size_t>(vertex) < vertexTotal) {
            order.push_back(corner);
        }
    }
    // Sorting by vertex, then colour key, puts each vertex's corners together with equal colours
    // next to each other.
    std::sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) {
        const int32_t va = vertexOf(a);
        const int32_t vb = vertexOf(b);
        return va != vb ? va < vb : ColorKey(cornerColors[a]) < ColorKey(cornerColors[b]);
    });
    // One copy per change of colour inside a vertex's run: corners of vertex 5 coloured red, red,
    // blue, green make three runs and two copies.
    uint64_t copies = 0;
    for (size_t i = 1; i < order.size(); ++i) {
        copies += vertexOf(order[i]) == vertexOf(order[i - 1]) &&
                  ColorKey(cornerColors[order[i]]) != ColorKey(cornerColors[order[i - 1]]);
    }
    if (!MeshFitsFile(vertexTotal + copies, triangleTotal, inputBytes, compact ? TRIANGLE_BYTES : FACE_RECORD_BYTES)) {
        return false;
    }
    // Per-vertex arrays of the compact form follow their vertices.
    const bool normals = compact && build.vertexNormals.size() == vertexTotal;
    const bool texCoords = compact && build.vertexTexCoords.size() == vertexTotal;
    // Space for every copy is reserved before any is made, so each array grows at most once.
    build.vertices.reserve(vertexTotal + copies);
    build.vertexColors.reserve(vertexTotal + copies);
    build.vertexNormals.reserve(normals ? vertexTotal + copies : 0);
    build.vertexTexCoords.reserve(texCoords ? vertexTotal + copies : 0);
    // The previous corner's vertex and colour are kept aside: its face already names the result.
    int32_t current = -1;
    int32_t previousVertex = -1;
    uint32_t previousKey = 0;
    for (uint64_t corner : order) {
        const int32_t vertex = vertexOf(corner);
        const VertexColor color = cornerColors[corner];
        const uint32_t key = ColorKey(color);
        const auto at = static_cast<size_t>(vertex);
        // The first run of a vertex keeps its index and sets its colour (the lowest key of its
        // corners).
        if (vertex != previousVertex) {
            current = vertex;
            build.vertexColors[at] = color;
        } else if (key != previousKey) {
            current = static_cast<int32_t>(build.vertices.size());
            build.vertices.push_back(build.vertices[at]);
            build.vertexColors.push_back(color);
            if (normals) {
                build.vertexNormals.push_back(build.vertexNormals[at]);
            }
            if (texCoords) {
                build.vertexTexCoords.push_back(build.vertexTexCoords[at]);
            }
        }
        previousVertex = vertex;
        previousKey = key;
        // Every sorted corner is rewritten, including those that keep their vertex.
        CornerVertex(build, compact, corner) = current;
    }
    return true;
}

namespace {

template <typename T, typename Convert>
bool ParseNumberText(const char* text, size_t length, T& value, Convert convert)
{
    T result{};
    const std::from_chars_result parsed = std::from_chars(text, text + length, result);
    // from_chars must take every character to be used; otherwise the strtof or strtod path
    // decides.
    if (parsed.ec == std::errc() && parsed.ptr == text + length) {
        value = result;
        return true;
    }
    // The copy holds NUMBER_TEXT_LIMIT characters and a terminator, so length must not exceed that
    // limit.
    char copy[NUMBER_TEXT_LIMIT + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    char* after = nullptr;
    value = convert(copy, &after);
    // value has already been assigned, even when this returns false.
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
    // Large pages of 2 MiB; blocks under 4 MiB are skipped.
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
        // Swapping with an empty vector frees the memory, which clear would keep.
        std::vector<char>().swap(*bytes);
    }
}
