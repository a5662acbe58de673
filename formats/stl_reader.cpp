#include "formats/stl_reader.h"

#include "formats/reader_support.h"

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

constexpr size_t BINARY_HEADER_BYTES = 84; // 80-byte header, 32-bit facet count
constexpr size_t BINARY_FACET_BYTES = 50;  // normal, three corners (12 floats), 16-bit attribute

float LittleFloat(const unsigned char* bytes)
{
    const uint32_t bits = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
                          uint32_t{bytes[3]} << 24;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Many writers leave the facet normal zero; a NaN or infinite one is as good as none.
bool UsableNormal(const Vec3& normal)
{
    return std::isfinite(normal.x) && std::isfinite(normal.y) && std::isfinite(normal.z) &&
           (normal.x != 0.0f || normal.y != 0.0f || normal.z != 0.0f);
}

// Joins the corners of an STL's facets that lie at exactly the same place (the same 12 bytes of
// x, y, z; 0 and -0 stay apart) into one vertex, so a closed mesh keeps about one vertex for two
// facets instead of three. An open-addressing table of vertex indices, kept at most half full:
// 4 bytes a slot, at most four slots a vertex, growing with the vertices found.
struct CornerWelder {
    std::vector<int32_t> slots; // -1 empty, else an index into the build's vertices
    size_t used = 0;
};

constexpr size_t FIRST_WELD_SLOTS = 1024;

uint32_t PositionHash(const Vertex& vertex)
{
    uint32_t bits[3];
    std::memcpy(&bits[0], &vertex.x, 4);
    std::memcpy(&bits[1], &vertex.y, 4);
    std::memcpy(&bits[2], &vertex.z, 4);
    // FNV-1a over the three words, then a final mix so the low bits the mask keeps vary.
    uint32_t hash = 2166136261u;
    for (uint32_t word : bits) {
        hash = (hash ^ word) * 16777619u;
    }
    hash ^= hash >> 15;
    hash *= 0x2C1B3C6Du;
    hash ^= hash >> 12;
    return hash;
}

bool SamePosition(const Vertex& a, const Vertex& b)
{
    return std::memcmp(&a.x, &b.x, 3 * sizeof(float)) == 0;
}

void GrowWelder(CornerWelder& welder, const std::vector<Vertex>& vertices)
{
    const size_t size = welder.slots.empty() ? FIRST_WELD_SLOTS : 2 * welder.slots.size();
    std::vector<int32_t>(size, -1).swap(welder.slots);
    const size_t mask = size - 1;
    for (size_t index = 0; index < vertices.size(); ++index) {
        size_t slot = PositionHash(vertices[index]) & mask;
        while (welder.slots[slot] >= 0) {
            slot = (slot + 1) & mask;
        }
        welder.slots[slot] = static_cast<int32_t>(index);
    }
}

// The index of the vertex at point, added to build when no earlier corner lies there.
int32_t WeldedVertex(CornerWelder& welder, MeshBuild& build, const Vec3& point)
{
    if (2 * (welder.used + 1) > welder.slots.size()) {
        GrowWelder(welder, build.vertices);
    }
    const Vertex vertex = ModelVertex(point);
    const size_t mask = welder.slots.size() - 1;
    size_t slot = PositionHash(vertex) & mask;
    while (welder.slots[slot] >= 0) {
        const int32_t index = welder.slots[slot];
        if (SamePosition(build.vertices[static_cast<size_t>(index)], vertex)) {
            return index;
        }
        slot = (slot + 1) & mask;
    }
    const auto index = static_cast<int32_t>(build.vertices.size());
    build.vertices.push_back(vertex);
    welder.slots[slot] = index;
    ++welder.used;
    return index;
}

// One facet: three corners as the file gives them and its normal (file axes). The normal is the
// triangle's, at each of its corners, so welded corners still light as the facet they belong to;
// once a facet has none usable, no triangle keeps one (the normals are computed for all).
void AddFacet(MeshBuild& build, CornerWelder& welder, const Vec3 corners[3], const Vec3& fileNormal,
              bool& everyNormalGiven)
{
    everyNormalGiven = everyNormalGiven && UsableNormal(fileNormal);
    FaceCorners& triangle = build.triangles.emplace_back();
    for (int fileCorner = 0; fileCorner < 3; ++fileCorner) {
        triangle.vertex[FACE_CORNER_OF_FILE_CORNER[fileCorner]] = WeldedVertex(welder, build, corners[fileCorner]);
    }
    if (everyNormalGiven) {
        build.triangleNormals.push_back(FromZUp(fileNormal.x, fileNormal.y, fileNormal.z));
    } else if (!build.triangleNormals.empty()) {
        std::vector<Vec3>().swap(build.triangleNormals);
    }
}

constexpr size_t FACETS_PER_BLOCK = (size_t{1} << 20) / BINARY_FACET_BYTES;

// count records of 50 bytes.
void AddBinaryFacets(const unsigned char* records, size_t count, MeshBuild& build, CornerWelder& welder,
                     bool& everyNormalGiven)
{
    for (size_t facet = 0; facet < count; ++facet) {
        const unsigned char* record = records + facet * BINARY_FACET_BYTES;
        float values[12];
        for (int i = 0; i < 12; ++i) {
            values[i] = LittleFloat(record + 4 * i);
        }
        const Vec3 normal{values[0], values[1], values[2]};
        Vec3 corners[3];
        for (int i = 0; i < 3; ++i) {
            corners[i] = FromZUp(values[3 + 3 * i], values[4 + 3 * i], values[5 + 3 * i]);
        }
        AddFacet(build, welder, corners, normal, everyNormalGiven);
    }
}

// facetCount has been checked against the file's size, so it may size the arrays. A closed
// mesh's facets weld to about half as many vertices; the vertex array grows past that if need be.
void ReserveBinary(size_t facetCount, MeshBuild& build)
{
    ReserveLarge(build.vertices, facetCount / 2 + 3);
    ReserveLarge(build.triangles, facetCount);
    ReserveLarge(build.triangleNormals, facetCount);
}

// False when the load is cancelled.
bool ReadBinary(const unsigned char* data, size_t facetCount, const ParseProgress& parse, MeshBuild& build)
{
    ReserveBinary(facetCount, build);
    bool everyNormalGiven = true;
    CornerWelder welder;
    for (size_t done = 0; done < facetCount;) {
        const size_t count = std::min(facetCount - done, FACETS_PER_BLOCK);
        const unsigned char* records = data + BINARY_HEADER_BYTES + done * BINARY_FACET_BYTES;
        if (!ReportParsedAt(parse, reinterpret_cast<const char*>(records))) {
            return false;
        }
        AddBinaryFacets(records, count, build, welder, everyNormalGiven);
        done += count;
    }
    return true;
}

struct Token {
    const char* start;
    size_t length;
};

struct TextCursor {
    const char* next;
    const char* end;
};

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

bool NextToken(TextCursor& cursor, Token& token)
{
    while (cursor.next < cursor.end && IsSpace(*cursor.next)) {
        ++cursor.next;
    }
    token.start = cursor.next;
    while (cursor.next < cursor.end && !IsSpace(*cursor.next)) {
        ++cursor.next;
    }
    token.length = static_cast<size_t>(cursor.next - token.start);
    return token.length > 0;
}

void SkipLine(TextCursor& cursor)
{
    while (cursor.next < cursor.end && *cursor.next != '\n') {
        ++cursor.next;
    }
}

bool Is(const Token& token, const char* word)
{
    const size_t length = std::strlen(word);
    if (token.length != length) {
        return false;
    }
    for (size_t i = 0; i < length; ++i) {
        char c = token.start[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[i]) {
            return false;
        }
    }
    return true;
}

bool ReadNumber(TextCursor& cursor, float& value)
{
    Token token{};
    if (!NextToken(cursor, token) || token.length > NUMBER_TEXT_LIMIT) {
        return false;
    }
    return ParseFloatText(token.start, token.length, value);
}

bool ReadTriple(TextCursor& cursor, Vec3& point)
{
    return ReadNumber(cursor, point.x) && ReadNumber(cursor, point.y) && ReadNumber(cursor, point.z);
}

// "solid name / facet normal n n n / outer loop / vertex x y z (3) / endloop / endfacet / endsolid".
// Several solids may follow each other. A facet is a triangle: a loop of more than three vertices
// is refused as soon as its fourth is read, so a facet never holds more than three. The mesh is
// checked against the file's cap (MeshFitsFile) as each facet is added, so a file of more facets
// than its size could hold is refused before the arrays outgrow the cap.
int ReadAscii(const char* data, size_t size, const ParseProgress& parse, MeshBuild& build, ModelRead& read)
{
    TextCursor cursor{data, data + size};
    Token token{};
    Vec3 normal{0.0f, 0.0f, 0.0f};
    std::vector<Vec3> loop;
    bool everyNormalGiven = true;
    CornerWelder welder;
    bool inFacet = false;
    while (NextToken(cursor, token)) {
        if (Is(token, "solid") || Is(token, "endsolid")) {
            SkipLine(cursor); // the solid's name
        } else if (Is(token, "facet")) {
            Token normalWord{};
            if (!NextToken(cursor, normalWord) || !Is(normalWord, "normal") || !ReadTriple(cursor, normal)) {
                return ReadRefused(read, "ASCII STL facet without its normal");
            }
            loop.clear();
            inFacet = true;
        } else if (Is(token, "vertex")) {
            Vec3 point{};
            if (!ReadTriple(cursor, point)) {
                return ReadRefused(read, "ASCII STL vertex without three numbers");
            }
            if (loop.size() == 3) {
                return ReadRefused(read, "ASCII STL facet with more than three vertices");
            }
            loop.push_back(point);
        } else if (Is(token, "endfacet")) {
            if (loop.size() < 3) {
                return ReadRefused(read, "ASCII STL facet with fewer than three vertices");
            }
            if ((build.triangles.size() & (PROGRESS_RECORDS - 1)) == 0 && !ReportParsedAt(parse, cursor.next)) {
                return ReadRefused(read, READ_CANCELLED);
            }
            if (!MeshFitsFile(build.vertices.size() + 3, build.triangles.size() + 1, size)) {
                return ReadRefused(read, "ASCII STL with more facets than the file could hold");
            }
            const Vec3 corners[3] = {FromZUp(loop[0].x, loop[0].y, loop[0].z), FromZUp(loop[1].x, loop[1].y, loop[1].z),
                                     FromZUp(loop[2].x, loop[2].y, loop[2].z)};
            AddFacet(build, welder, corners, normal, everyNormalGiven);
            loop.clear();
            inFacet = false;
        } else if (!Is(token, "outer") && !Is(token, "loop") && !Is(token, "endloop")) {
            return ReadRefused(read, "ASCII STL with a word that is not STL");
        }
    }
    if (inFacet) {
        return ReadRefused(read, "ASCII STL cut off inside a facet");
    }
    return 1;
}

bool StartsWithSolid(const char* data, size_t size)
{
    size_t i = 0;
    while (i < size && IsSpace(data[i])) {
        ++i;
    }
    // "solid" in any case, as every keyword is read.
    return size - i >= 5 && Is(Token{data + i, 5}, "solid");
}

} // namespace

namespace {

int ReadStl(const char* data, size_t size, std::vector<char>* file, LoadProgress* progress, ModelRead& read)
{
    const ParseProgress parse{progress, data};
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t facetCount = 0;
    bool sizeFitsBinary = false;
    if (size >= BINARY_HEADER_BYTES) {
        facetCount = uint32_t{bytes[80]} | uint32_t{bytes[81]} << 8 | uint32_t{bytes[82]} << 16 |
                     uint32_t{bytes[83]} << 24;
        sizeFitsBinary = (size - BINARY_HEADER_BYTES) / BINARY_FACET_BYTES == facetCount &&
                         (size - BINARY_HEADER_BYTES) % BINARY_FACET_BYTES == 0;
    }
    MeshBuild build;
    try {
        if (sizeFitsBinary) {
            if (!ReadBinary(bytes, facetCount, parse, build)) {
                return ReadRefused(read, READ_CANCELLED);
            }
        } else if (StartsWithSolid(data, size)) {
            if (ReadAscii(data, size, parse, build, read) == 0) {
                return 0;
            }
        } else if (size < BINARY_HEADER_BYTES) {
            return ReadRefused(read, "STL file shorter than its header");
        } else if ((size - BINARY_HEADER_BYTES) / BINARY_FACET_BYTES < facetCount) {
            return ReadRefused(read, "binary STL shorter than its facet count");
        } else if (!ReadBinary(bytes, facetCount, parse, build)) { // bytes after the last facet are passed over
            return ReadRefused(read, READ_CANCELLED);
        }
    } catch (const std::bad_alloc&) {
        return ReadRefused(read, "not enough memory for the model");
    }
    ReleaseBytes(file);
    ReportParsed(progress, size);
    return FinishRead(build, read);
}

// A binary STL of its file's size read in blocks of about 1 MiB into build; -1 when the file is
// not one (its size does not fit its facet count, or cannot be told).
int ReadBinaryFile(std::FILE* file, LoadProgress* progress, MeshBuild& build, ModelRead& read)
{
    const uint64_t fileBytes = OpenFileBytes(file);
    unsigned char header[BINARY_HEADER_BYTES];
    if (fileBytes < BINARY_HEADER_BYTES || std::fread(header, 1, sizeof header, file) != sizeof header) {
        return -1;
    }
    const uint64_t facetCount = uint32_t{header[80]} | uint32_t{header[81]} << 8 | uint32_t{header[82]} << 16 |
                                uint32_t{header[83]} << 24;
    if ((fileBytes - BINARY_HEADER_BYTES) / BINARY_FACET_BYTES != facetCount ||
        (fileBytes - BINARY_HEADER_BYTES) % BINARY_FACET_BYTES != 0) {
        return -1;
    }
    ReserveBinary(static_cast<size_t>(facetCount), build);
    std::vector<unsigned char> block(std::min<size_t>(static_cast<size_t>(facetCount), FACETS_PER_BLOCK) * BINARY_FACET_BYTES);
    bool everyNormalGiven = true;
    CornerWelder welder;
    for (uint64_t done = 0; done < facetCount;) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(facetCount - done, FACETS_PER_BLOCK));
        if (std::fread(block.data(), BINARY_FACET_BYTES, count, file) != count) {
            return ReadRefused(read, "binary STL shorter than its facet count"); // it shrank while read
        }
        AddBinaryFacets(block.data(), count, build, welder, everyNormalGiven);
        done += count;
        const uint64_t position = BINARY_HEADER_BYTES + done * BINARY_FACET_BYTES;
        if (!ReportFileBytes(progress, position) || !ReportParsed(progress, position)) {
            return ReadRefused(read, READ_CANCELLED);
        }
    }
    return 1;
}

// A binary STL of its file's size read in blocks; anything else whole, as from bytes.
int ReadStlFile(const char* path, LoadProgress* progress, ModelRead& read)
{
    std::FILE* file = nullptr;
    uint64_t fileBytes = 0;
    if (OpenRegularFile(path, nullptr, &file, &fileBytes) != FILE_OPENED) {
        read.opened = false;
        return ReadRefused(read, "the file cannot be opened");
    }
    MeshBuild build;
    int result = 0;
    try {
        result = ReadBinaryFile(file, progress, build, read);
    } catch (const std::bad_alloc&) {
        result = ReadRefused(read, "not enough memory for the model");
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (result >= 0 && !failed) {
        return result == 1 ? FinishRead(build, read) : 0;
    }
    // ASCII, a binary file whose size does not fit its count, or a read that failed: whole.
    read.failure = "";
    std::vector<char> bytes;
    if (!ReadWholeFile(path, bytes, nullptr, progress)) {
        if (progress != nullptr && progress->cancel.load(std::memory_order_relaxed)) {
            return ReadRefused(read, READ_CANCELLED);
        }
        read.opened = false;
        return ReadRefused(read, "the file cannot be opened");
    }
    return ReadStl(bytes.data(), bytes.size(), &bytes, progress, read);
}

} // namespace

int ReadStlModel(ModelInput& input, ModelRead& read)
{
    if (input.path != nullptr) {
        return ReadStlFile(input.path, input.progress, read);
    }
    return ReadStl(input.bytes.data(), input.bytes.size(), &input.bytes, input.progress, read);
}
