#include "formats/ply_reader.h"

#include "formats/reader_support.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr size_t HEADER_WORD_LIMIT = 8;  // words read from a header line

enum PlyType { PLY_NONE, PLY_INT8, PLY_UINT8, PLY_INT16, PLY_UINT16, PLY_INT32, PLY_UINT32, PLY_FLOAT32, PLY_FLOAT64 };
enum PlyFormat { PLY_ASCII, PLY_LITTLE_ENDIAN, PLY_BIG_ENDIAN };

// Where a property goes: a vertex's x, y, z, nx, ny, nz, u, v, a vertex's or face's colour, or a
// face's index list; other properties are read and dropped. Colours are held on a 0..255 scale.
enum PropertyField {
    FIELD_X, FIELD_Y, FIELD_Z, FIELD_NX, FIELD_NY, FIELD_NZ, FIELD_U, FIELD_V,
    FIELD_RED, FIELD_GREEN, FIELD_BLUE, FIELD_ALPHA,
    FIELD_COUNT, // the vertex fields above index a record of this many values
    FIELD_NONE,
    FIELD_INDEX_LIST,
};

struct PlyProperty {
    PlyType type;      // the value's type, or a list's entry type
    PlyType countType; // PLY_NONE unless the property is a list
    int field;         // PropertyField
};

struct PlyElement {
    std::string name;
    uint64_t count;
    std::vector<PlyProperty> properties;
};

struct PlyHeader {
    PlyFormat format;
    std::vector<PlyElement> elements;
};

struct Cursor {
    const char* next;
    const char* end;
};

size_t TypeSize(PlyType type)
{
    switch (type) {
    case PLY_INT8:
    case PLY_UINT8:
        return 1;
    case PLY_INT16:
    case PLY_UINT16:
        return 2;
    case PLY_INT32:
    case PLY_UINT32:
    case PLY_FLOAT32:
        return 4;
    case PLY_FLOAT64:
        return 8;
    case PLY_NONE:
        break;
    }
    return 0;
}

PlyType TypeNamed(const std::string& name)
{
    static const struct {
        const char* name;
        PlyType type;
    } TYPES[] = {{"char", PLY_INT8},     {"int8", PLY_INT8},     {"uchar", PLY_UINT8},   {"uint8", PLY_UINT8},
                 {"short", PLY_INT16},   {"int16", PLY_INT16},   {"ushort", PLY_UINT16}, {"uint16", PLY_UINT16},
                 {"int", PLY_INT32},     {"int32", PLY_INT32},   {"uint", PLY_UINT32},   {"uint32", PLY_UINT32},
                 {"float", PLY_FLOAT32}, {"float32", PLY_FLOAT32}, {"double", PLY_FLOAT64}, {"float64", PLY_FLOAT64}};
    for (const auto& entry : TYPES) {
        if (name == entry.name) {
            return entry.type;
        }
    }
    return PLY_NONE;
}

int VertexFieldNamed(const std::string& name)
{
    static const struct {
        const char* name;
        int field;
    } FIELDS[] = {{"x", FIELD_X},   {"y", FIELD_Y},   {"z", FIELD_Z},         {"nx", FIELD_NX},
                  {"ny", FIELD_NY}, {"nz", FIELD_NZ}, {"s", FIELD_U},         {"t", FIELD_V},
                  {"u", FIELD_U},   {"v", FIELD_V},   {"texture_u", FIELD_U}, {"texture_v", FIELD_V},
                  {"texture_s", FIELD_U}, {"texture_t", FIELD_V}, {"red", FIELD_RED}, {"green", FIELD_GREEN},
                  {"blue", FIELD_BLUE}, {"alpha", FIELD_ALPHA}, {"diffuse_red", FIELD_RED},
                  {"diffuse_green", FIELD_GREEN}, {"diffuse_blue", FIELD_BLUE}};
    for (const auto& entry : FIELDS) {
        if (name == entry.name) {
            return entry.field;
        }
    }
    return FIELD_NONE;
}

bool IsColorField(int field)
{
    return field >= FIELD_RED && field <= FIELD_ALPHA;
}

// What a colour property's value is multiplied by to reach 0..255: floats run 0..1, 16-bit
// integers 0..65535, other integers 0..255; every other property keeps its value (1).
double FieldScale(const PlyProperty& property)
{
    if (!IsColorField(property.field)) {
        return 1.0;
    }
    switch (property.type) {
    case PLY_FLOAT32:
    case PLY_FLOAT64:
        return 255.0;
    case PLY_INT16:
    case PLY_UINT16:
        return 1.0 / 257.0;
    default:
        return 1.0;
    }
}

// Whether fields (0..255 colours) give a colour: red, green and blue, alpha when given.
bool HasColor(const bool given[])
{
    return given[FIELD_RED] && given[FIELD_GREEN] && given[FIELD_BLUE];
}

VertexColor ColorOf(const double fields[], bool alphaGiven)
{
    return VertexColor{ChannelFromByte(fields[FIELD_RED]), ChannelFromByte(fields[FIELD_GREEN]),
                       ChannelFromByte(fields[FIELD_BLUE]), alphaGiven ? ChannelFromByte(fields[FIELD_ALPHA]) : uint8_t{255}};
}

// How the header's lines end, as its first line ("ply") shows: LF, CR LF or CR alone. Binary data
// starts right after end_header's line end, so the style is settled once, not guessed per line.
enum LineEnd { LINE_END_LF, LINE_END_CRLF, LINE_END_CR };

LineEnd LineEndOf(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            return LINE_END_LF;
        }
        if (data[i] == '\r') {
            return i + 1 < size && data[i + 1] == '\n' ? LINE_END_CRLF : LINE_END_CR;
        }
    }
    return LINE_END_LF;
}

// The words of the next header line (at most HEADER_WORD_LIMIT). False at the end of the data.
bool ReadHeaderLine(Cursor& cursor, LineEnd lineEndStyle, std::vector<std::string>& words)
{
    if (cursor.next >= cursor.end) {
        return false;
    }
    const char endChar = lineEndStyle == LINE_END_LF ? '\n' : '\r';
    const char* lineEnd = static_cast<const char*>(std::memchr(cursor.next, endChar, static_cast<size_t>(cursor.end - cursor.next)));
    const char* stop = lineEnd != nullptr ? lineEnd : cursor.end;
    words.clear();
    const char* p = cursor.next;
    while (p < stop && words.size() < HEADER_WORD_LIMIT) {
        while (p < stop && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) {
            ++p;
        }
        const char* start = p;
        while (p < stop && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') {
            ++p;
        }
        if (p > start) {
            words.emplace_back(start, p);
        }
    }
    if (lineEnd == nullptr) {
        cursor.next = cursor.end;
        return true;
    }
    cursor.next = lineEnd + 1;
    if (lineEndStyle == LINE_END_CRLF && cursor.next < cursor.end && *cursor.next == '\n') {
        ++cursor.next;
    }
    return true;
}

bool ParseCount(const std::string& text, uint64_t& count)
{
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    count = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// Reads the header up to end_header; cursor is left at the first byte of the data.
int ReadHeader(Cursor& cursor, LineEnd lineEnd, PlyHeader& header, ModelRead& read)
{
    std::vector<std::string> words;
    bool formatRead = false;
    while (ReadHeaderLine(cursor, lineEnd, words)) {
        if (words.empty()) {
            continue;
        }
        const std::string& keyword = words[0];
        if (keyword == "end_header") {
            return formatRead ? 1 : ReadRefused(read, "PLY header without its format");
        }
        if (keyword == "format") {
            if (words.size() < 2) {
                return ReadRefused(read, "PLY format line without a format");
            }
            formatRead = true;
            if (words[1] == "ascii") {
                header.format = PLY_ASCII;
            } else if (words[1] == "binary_little_endian") {
                header.format = PLY_LITTLE_ENDIAN;
            } else if (words[1] == "binary_big_endian") {
                header.format = PLY_BIG_ENDIAN;
            } else {
                return ReadRefused(read, "PLY format that is not ascii or binary");
            }
        } else if (keyword == "element") {
            PlyElement element{};
            if (words.size() < 3 || !ParseCount(words[2], element.count)) {
                return ReadRefused(read, "PLY element without a count");
            }
            element.name = words[1];
            // The vertex arrays (positions, normals, texture coordinates) are kept in step by
            // one vertex element; a second one could give some of them and not the others.
            for (const PlyElement& earlier : header.elements) {
                if (element.name == "vertex" && earlier.name == "vertex") {
                    return ReadRefused(read, "PLY with more than one vertex element");
                }
            }
            header.elements.push_back(element);
        } else if (keyword == "property") {
            if (header.elements.empty()) {
                return ReadRefused(read, "PLY property before any element");
            }
            PlyElement& element = header.elements.back();
            PlyProperty property{PLY_NONE, PLY_NONE, FIELD_NONE};
            const bool list = words.size() >= 5 && words[1] == "list";
            if (list) {
                property.countType = TypeNamed(words[2]);
                property.type = TypeNamed(words[3]);
                const bool indexList = element.name == "face" && (words[4] == "vertex_indices" || words[4] == "vertex_index");
                property.field = indexList ? FIELD_INDEX_LIST : FIELD_NONE;
                if (property.countType == PLY_NONE || property.countType == PLY_FLOAT32 || property.countType == PLY_FLOAT64) {
                    return ReadRefused(read, "PLY list with a count that is not an integer type");
                }
            } else if (words.size() >= 3) {
                property.type = TypeNamed(words[1]);
                const int field = VertexFieldNamed(words[2]);
                property.field = element.name == "vertex" || (element.name == "face" && IsColorField(field)) ? field : FIELD_NONE;
            }
            if (property.type == PLY_NONE) {
                return ReadRefused(read, "PLY property of an unknown type");
            }
            element.properties.push_back(property);
        }
        // comment, obj_info and lines without a keyword (old Blender exports) are passed over.
    }
    return ReadRefused(read, "PLY header without end_header");
}

// The 2, 4 or 8 bytes at data as an unsigned number in the file's byte order, written out per size so
// the compiler makes each a single load.
inline uint16_t Bits16(const unsigned char* b, bool bigEndian)
{
    return static_cast<uint16_t>(bigEndian ? b[0] << 8 | b[1] : b[1] << 8 | b[0]);
}

inline uint32_t Bits32(const unsigned char* b, bool bigEndian)
{
    return bigEndian ? uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]}
                     : uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | uint32_t{b[0]};
}

inline uint64_t Bits64(const unsigned char* b, bool bigEndian)
{
    const uint64_t first = Bits32(b, bigEndian);
    const uint64_t second = Bits32(b + 4, bigEndian);
    return bigEndian ? first << 32 | second : second << 32 | first;
}

// The value of type at data (TypeSize(type) bytes, which the caller has checked are there).
inline double BinaryValueAt(const char* data, PlyType type, bool bigEndian)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    switch (type) {
    case PLY_INT8:
        return static_cast<int8_t>(bytes[0]);
    case PLY_UINT8:
        return bytes[0];
    case PLY_INT16:
        return static_cast<int16_t>(Bits16(bytes, bigEndian));
    case PLY_UINT16:
        return Bits16(bytes, bigEndian);
    case PLY_INT32:
        return static_cast<int32_t>(Bits32(bytes, bigEndian));
    case PLY_UINT32:
        return Bits32(bytes, bigEndian);
    case PLY_FLOAT32: {
        const uint32_t word = Bits32(bytes, bigEndian);
        float number = 0.0f;
        std::memcpy(&number, &word, sizeof number);
        return number;
    }
    case PLY_FLOAT64: {
        const uint64_t word = Bits64(bytes, bigEndian);
        double number = 0.0;
        std::memcpy(&number, &word, sizeof number);
        return number;
    }
    case PLY_NONE:
        break;
    }
    return 0.0;
}

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// A value is the characters up to the next white space or NUL byte.
bool ReadAsciiValue(Cursor& cursor, double& value)
{
    while (cursor.next < cursor.end && IsAsciiSpace(*cursor.next)) {
        ++cursor.next;
    }
    const char* start = cursor.next;
    while (cursor.next < cursor.end && !IsAsciiSpace(*cursor.next) && *cursor.next != '\0') {
        ++cursor.next;
    }
    const size_t length = static_cast<size_t>(cursor.next - start);
    if (length == 0 || length > NUMBER_TEXT_LIMIT) {
        return false;
    }
    return ParseDoubleText(start, length, value);
}

// What ASCII data gives, before faces are built: per-vertex values and the faces' index lists.
// This value-by-value reading stands beside the binary one below on purpose;
// PlyReaderTest.BinaryReadInPlaceGivesTheAsciiMesh holds them equal.
struct PlyData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<TexCoord> texCoords;
    std::vector<int32_t> indices;        // every face's corners, one list after another
    std::vector<uint32_t> cornerCounts;  // corners of each face
    std::vector<VertexColor> vertexColors; // one per vertex, or empty
    std::vector<VertexColor> faceColors;   // one per entry of cornerCounts, or empty
};

int32_t IndexOf(double value)
{
    return value >= 0.0 && value <= static_cast<double>(INT32_MAX) ? static_cast<int32_t>(value) : -1;
}

// One instance of an element: its properties in order. Vertex and colour fields go to fields; a
// face's index list goes to data.indices.
int ReadInstance(Cursor& cursor, const PlyElement& element, PlyData& data, double fields[FIELD_COUNT], ModelRead& read)
{
    for (const PlyProperty& property : element.properties) {
        double value = 0.0;
        if (property.countType == PLY_NONE) {
            if (!ReadAsciiValue(cursor, value)) {
                return ReadRefused(read, "PLY data shorter than its header announces");
            }
            if (property.field < FIELD_COUNT) {
                fields[property.field] = value * FieldScale(property);
            }
            continue;
        }
        double countValue = 0.0;
        if (!ReadAsciiValue(cursor, countValue)) {
            return ReadRefused(read, "PLY data shorter than its header announces");
        }
        // A list can hold no more entries than the bytes left (a byte or a character each).
        const double left = static_cast<double>(cursor.end - cursor.next);
        if (!(countValue >= 0.0) || countValue > left || countValue != std::floor(countValue)) {
            return ReadRefused(read, "PLY list longer than the data left");
        }
        const auto count = static_cast<size_t>(countValue);
        const bool indexList = property.field == FIELD_INDEX_LIST;
        for (size_t i = 0; i < count; ++i) {
            if (!ReadAsciiValue(cursor, value)) {
                return ReadRefused(read, "PLY data shorter than its header announces");
            }
            if (indexList) {
                data.indices.push_back(IndexOf(value));
            }
        }
        if (indexList) {
            data.cornerCounts.push_back(static_cast<uint32_t>(count));
        }
    }
    return 1;
}

// The fewest bytes one instance of element takes in the data: a binary value its type's size, an
// ASCII one a character and the blank after it (the file's last value may go without: the
// arrays then grow by one).
size_t LeastInstanceBytes(const PlyElement& element, PlyFormat format)
{
    size_t bytes = 0;
    for (const PlyProperty& property : element.properties) {
        bytes += format == PLY_ASCII ? 2 : TypeSize(property.countType != PLY_NONE ? property.countType : property.type);
    }
    return bytes > 0 ? bytes : 1;
}

// Sizes the arrays an element fills once, from its count as far as the bytes left could hold it
// (a header may announce any count): a triangle mesh's arrays then never move while they grow.
void ReserveFor(const PlyElement& element, PlyFormat format, size_t bytesLeft, bool isVertex, bool hasNormals,
                bool hasTexCoords, PlyData& data)
{
    const uint64_t fits = bytesLeft / LeastInstanceBytes(element, format);
    const auto count = static_cast<size_t>(element.count < fits ? element.count : fits);
    if (isVertex) {
        ReserveLarge(data.positions, count);
        ReserveLarge(data.normals, hasNormals ? count : 0);
        ReserveLarge(data.texCoords, hasTexCoords ? count : 0);
        return;
    }
    for (const PlyProperty& property : element.properties) {
        if (property.field == FIELD_INDEX_LIST && property.countType != PLY_NONE) { // a face's index list: triangles, mostly
            const size_t indexBytes = format == PLY_ASCII ? 2 : TypeSize(property.type);
            const size_t indices = std::min<size_t>(3 * count, bytesLeft / indexBytes);
            ReserveLarge(data.indices, data.indices.size() + indices);
            ReserveLarge(data.cornerCounts, data.cornerCounts.size() + count);
        }
    }
}

int ReadElements(Cursor& cursor, const PlyHeader& header, PlyData& data, bool& hasNormals, bool& hasTexCoords,
                 const ParseProgress& parse, ModelRead& read)
{
    for (const PlyElement& element : header.elements) {
        const bool isVertex = element.name == "vertex";
        bool given[FIELD_COUNT] = {};
        bool indexList = false;
        for (const PlyProperty& property : element.properties) {
            if (property.countType == PLY_NONE && property.field < FIELD_COUNT) {
                given[property.field] = true;
            }
            indexList = indexList || property.field == FIELD_INDEX_LIST;
        }
        const bool colored = HasColor(given);
        if (isVertex) {
            if (!given[FIELD_X] || !given[FIELD_Y] || !given[FIELD_Z]) {
                return ReadRefused(read, "PLY vertex without x, y and z");
            }
            hasNormals = given[FIELD_NX] && given[FIELD_NY] && given[FIELD_NZ];
            hasTexCoords = given[FIELD_U] && given[FIELD_V];
        }
        if (element.properties.empty()) {
            continue; // no bytes to read however many instances the header announces
        }
        ReserveFor(element, header.format, static_cast<size_t>(cursor.end - cursor.next), isVertex, hasNormals,
                   hasTexCoords, data);
        for (uint64_t instance = 0; instance < element.count; ++instance) {
            if ((instance & (PROGRESS_RECORDS - 1)) == 0 && !ReportParsedAt(parse, cursor.next)) {
                return ReadRefused(read, READ_CANCELLED);
            }
            double fields[FIELD_COUNT] = {};
            if (ReadInstance(cursor, element, data, fields, read) == 0) {
                return 0;
            }
            if (isVertex) {
                data.positions.push_back(Vec3{static_cast<float>(fields[FIELD_X]), static_cast<float>(fields[FIELD_Y]),
                                              static_cast<float>(fields[FIELD_Z])});
                if (hasNormals) {
                    data.normals.push_back(Vec3{static_cast<float>(fields[FIELD_NX]), static_cast<float>(fields[FIELD_NY]),
                                                static_cast<float>(fields[FIELD_NZ])});
                }
                if (hasTexCoords) {
                    data.texCoords.push_back(TexCoord{static_cast<float>(fields[FIELD_U]), static_cast<float>(fields[FIELD_V])});
                }
                if (colored) {
                    data.vertexColors.push_back(ColorOf(fields, given[FIELD_ALPHA]));
                }
            } else if (colored && indexList) {
                data.faceColors.resize(data.cornerCounts.size() - 1, WHITE_VERTEX); // faces of elements before
                data.faceColors.push_back(ColorOf(fields, given[FIELD_ALPHA]));
            }
        }
    }
    if (!data.faceColors.empty()) {
        data.faceColors.resize(data.cornerCounts.size(), WHITE_VERTEX);
    }
    return 1;
}

// Gives build its colours: the vertices' as they are, each face's by SplitCornerColors. False
// when the split corners would outgrow the file's allowance.
bool ColorMesh(std::vector<VertexColor>& vertexColors, const std::vector<VertexColor>& cornerColors, size_t fileBytes,
               MeshBuild& build)
{
    build.vertexColors.swap(vertexColors);
    if (cornerColors.empty()) {
        return true;
    }
    if (build.vertexColors.size() != build.vertices.size()) {
        build.vertexColors.assign(build.vertices.size(), WHITE_VERTEX);
    }
    return SplitCornerColors(build, cornerColors, fileBytes);
}

// A point cloud's normals (model space, in build.vertexNormals) become its point normals.
void PointNormals(MeshBuild& build)
{
    if (build.triangles.empty()) {
        build.pointNormals.swap(build.vertexNormals);
        std::vector<Vec3>().swap(build.vertexNormals);
    }
}

// A face's colour for each corner of the triangles it made.
void AddCornerColors(const VertexColor& color, size_t triangles, std::vector<VertexColor>& cornerColors)
{
    cornerColors.insert(cornerColors.end(), 3 * triangles, color);
}

// Returns 0 with read.failure set when the triangles would outgrow the file's mesh allowance.
// The positions, normals and texture coordinates are let go of once the mesh holds them.
int BuildMesh(PlyData& data, bool hasNormals, bool hasTexCoords, size_t fileBytes, MeshBuild& build, ModelRead& read)
{
    uint64_t triangles = 0; // counted from the lists read, so the arrays are sized once
    for (uint32_t count : data.cornerCounts) {
        triangles += count > 2 ? count - 2 : 0;
    }
    const size_t vertexTotal = data.positions.size();
    if (!MeshFitsFile(vertexTotal, triangles, fileBytes)) {
        return ReadRefused(read, "PLY polygons make more triangles than the file could hold");
    }
    ReserveLarge(build.vertices, vertexTotal);
    for (const Vec3& p : data.positions) {
        build.vertices.push_back(ModelVertex(FromYUp(p.x, p.y, p.z)));
    }
    std::vector<Vec3>().swap(data.positions);
    if (hasNormals) {
        ReserveLarge(build.vertexNormals, vertexTotal);
        for (const Vec3& n : data.normals) {
            build.vertexNormals.push_back(FromYUp(n.x, n.y, n.z));
        }
        std::vector<Vec3>().swap(data.normals);
    }
    if (hasTexCoords) {
        build.vertexTexCoords.swap(data.texCoords);
    }
    ReserveLarge(build.triangles, triangles);
    std::vector<VertexColor> cornerColors;
    cornerColors.reserve(data.faceColors.empty() ? 0 : 3 * triangles);
    size_t next = 0;
    for (size_t face = 0; face < data.cornerCounts.size(); ++face) {
        const uint32_t count = data.cornerCounts[face];
        const size_t before = build.triangles.size();
        AddTriangleFan(build, data.indices.data() + next, count);
        next += count;
        if (!data.faceColors.empty()) {
            AddCornerColors(data.faceColors[face], build.triangles.size() - before, cornerColors);
        }
    }
    if (!ColorMesh(data.vertexColors, cornerColors, fileBytes, build)) {
        return ReadRefused(read, "PLY polygons make more triangles than the file could hold");
    }
    PointNormals(build);
    return 1;
}

// Binary data read in one pass, element after element in the file's order, through a window on
// the bytes: all of them when the file is in memory, else a block of the file refilled as the
// reading moves on, so a large file's bytes and its mesh are never held together. Both go through
// the same code; PlyReaderTest.BlockReadGivesTheWholeReadMesh holds them equal across every block
// boundary. This stands beside the value-by-value reader above on purpose;
// PlyReaderTest.BinaryReadInPlaceGivesTheAsciiMesh holds them equal.
struct ByteWindow {
    const char* next;   // first byte not read yet
    const char* end;    // end of the bytes at hand
    uint64_t endAt;     // the file's offset of end
    uint64_t dataBytes; // the file's size as opened (less when it shrank while read)
    std::FILE* file;    // null: every byte is at hand
    std::vector<char> buffer;
    size_t blockBytes;  // read from the file at a time
    LoadProgress* progress;
    bool failed;        // the file could not be read
    bool cancelled;
};

uint64_t WindowOffset(const ByteWindow& window)
{
    return window.endAt - static_cast<uint64_t>(window.end - window.next);
}

uint64_t BytesLeft(const ByteWindow& window)
{
    return window.dataBytes - WindowOffset(window);
}

// Moves the bytes not read yet to the buffer's front and reads blocks after them until want bytes
// are at hand (at least one block when want is 0). False when the data ends first, the file cannot
// be read (failed) or the load is cancelled (cancelled). The buffer grows only for a want larger
// than it: one record, or a header.
bool RefillWindow(ByteWindow& window, size_t want)
{
    if (window.file == nullptr || window.failed || window.cancelled) {
        return false;
    }
    const size_t kept = static_cast<size_t>(window.end - window.next);
    const size_t least = std::max({want, kept + 1, window.blockBytes});
    if (window.buffer.size() < least) {
        std::vector<char> larger(std::max(least, 2 * window.buffer.size()));
        std::memcpy(larger.data(), window.next, kept);
        window.buffer.swap(larger);
    } else {
        std::memmove(window.buffer.data(), window.next, kept);
    }
    size_t filled = kept;
    while (filled < want || filled == kept) {
        const uint64_t unread = window.dataBytes - window.endAt;
        const size_t room = static_cast<size_t>(std::min<uint64_t>(
            {window.buffer.size() - filled, unread, std::max(window.blockBytes, want - std::min(want, filled))}));
        if (room == 0) {
            break;
        }
        const size_t got = std::fread(window.buffer.data() + filled, 1, room, window.file);
        filled += got;
        window.endAt += got;
        if (got < room) {
            window.failed = std::ferror(window.file) != 0;
            window.dataBytes = window.endAt; // it shrank while read: its data ends here
            break;
        }
        if (!ReportFileBytes(window.progress, window.endAt)) {
            window.cancelled = true;
            break;
        }
    }
    window.next = window.buffer.data();
    window.end = window.next + filled;
    return filled >= want && filled > kept && !window.failed && !window.cancelled;
}

// Whether bytes bytes are at hand, refilling the window when they are not.
inline bool Have(ByteWindow& window, size_t bytes)
{
    return static_cast<size_t>(window.end - window.next) >= bytes || RefillWindow(window, bytes);
}

bool SkipBytes(ByteWindow& window, uint64_t bytes)
{
    if (bytes > BytesLeft(window)) {
        return false;
    }
    for (;;) {
        const auto take = static_cast<size_t>(std::min<uint64_t>(bytes, static_cast<uint64_t>(window.end - window.next)));
        window.next += take;
        bytes -= take;
        if (bytes == 0) {
            return true;
        }
        if (!RefillWindow(window, 0)) {
            return false;
        }
    }
}

// Why the data ran out: a cancel, a file that cannot be read, or data shorter than announced.
int DataRefused(const ByteWindow& window, ModelRead& read)
{
    if (window.cancelled) {
        return ReadRefused(read, READ_CANCELLED);
    }
    if (window.failed) {
        read.opened = false;
        return ReadRefused(read, "the file cannot be opened");
    }
    return ReadRefused(read, "PLY data shorter than its header announces");
}

constexpr const char* OUTGROWN = "PLY polygons make more triangles than the file could hold";

// One binary read under way: the mesh and the colours that go with it until ColorMesh.
struct BinaryRead {
    bool bigEndian;
    ByteWindow& window;
    MeshBuild& build;
    std::vector<VertexColor> vertexColors;
    // Three per triangle once a face of a coloured face element is read (faceColored), white for
    // the triangles before it, as the value reader colours them.
    std::vector<VertexColor> cornerColors;
    bool faceColored;
    uint64_t triangleCap;                  // MeshCapFor the data's size
    uint64_t records;                      // instances read, for the progress reports
};

// Reports the place read once every PROGRESS_RECORDS instances; false when the load is to stop.
inline bool CountRecord(BinaryRead& reading)
{
    return (reading.records++ & (PROGRESS_RECORDS - 1)) != 0 ||
           ReportParsed(reading.window.progress, WindowOffset(reading.window));
}

// The corners of an index list of count entries as a fan, triangle by triangle as its corners
// come: the triangles of AddTriangleFan. Refused before it starts when its triangles would
// outgrow the file's allowance.
int ReadIndexList(BinaryRead& reading, size_t count, PlyType type, ModelRead& read)
{
    std::vector<FaceCorners>& triangles = reading.build.triangles;
    if (count > 2 && count - 2 > reading.triangleCap - std::min<uint64_t>(reading.triangleCap, triangles.size())) {
        return ReadRefused(read, OUTGROWN);
    }
    ByteWindow& window = reading.window;
    const size_t size = TypeSize(type);
    int32_t first = -1;
    int32_t previous = -1;
    for (size_t i = 0; i < count; ++i) {
        if (!Have(window, size)) {
            return DataRefused(window, read);
        }
        const int32_t corner = IndexOf(BinaryValueAt(window.next, type, reading.bigEndian));
        window.next += size;
        if (i == 0) {
            first = corner;
        } else if (i >= 2) {
            // file corners 0, i - 1, i as face corners 0, 2, 1 (FACE_CORNER_OF_FILE_CORNER)
            triangles.push_back(FaceCorners{{first, corner, previous}});
        }
        previous = corner;
    }
    return 1;
}

// One instance of element property by property: scalar fields into fields (colours scaled to
// 0..255), an index list's triangles into the build, other lists passed over.
int ReadBinaryInstance(BinaryRead& reading, const PlyElement& element, double fields[FIELD_COUNT], ModelRead& read)
{
    ByteWindow& window = reading.window;
    for (const PlyProperty& property : element.properties) {
        if (property.countType == PLY_NONE) {
            const size_t size = TypeSize(property.type);
            if (!Have(window, size)) {
                return DataRefused(window, read);
            }
            if (property.field < FIELD_COUNT) {
                fields[property.field] = BinaryValueAt(window.next, property.type, reading.bigEndian) * FieldScale(property);
            }
            window.next += size;
            continue;
        }
        const size_t countSize = TypeSize(property.countType);
        if (!Have(window, countSize)) {
            return DataRefused(window, read);
        }
        const double count = BinaryValueAt(window.next, property.countType, reading.bigEndian);
        window.next += countSize;
        // A list can hold no more entries than the bytes left (a byte each at the least).
        if (!(count >= 0.0) || count > static_cast<double>(BytesLeft(window))) {
            return ReadRefused(read, "PLY list longer than the data left");
        }
        const auto entries = static_cast<size_t>(count);
        if (property.field == FIELD_INDEX_LIST) {
            if (ReadIndexList(reading, entries, property.type, read) == 0) {
                return 0;
            }
        } else if (!SkipBytes(window, uint64_t{entries} * TypeSize(property.type))) {
            return DataRefused(window, read);
        }
    }
    return 1;
}

// Which fields element's scalar properties give, and the bytes of one instance when it holds no
// list (0 when it does).
size_t FieldsGiven(const PlyElement& element, bool given[FIELD_COUNT])
{
    size_t stride = 0;
    bool fixed = true;
    for (const PlyProperty& property : element.properties) {
        fixed = fixed && property.countType == PLY_NONE;
        stride += TypeSize(property.type);
        if (property.countType == PLY_NONE && property.field < FIELD_COUNT) {
            given[property.field] = true;
        }
    }
    return fixed ? stride : 0;
}

// The vertex element into the build's per-vertex arrays and reading.vertexColors.
int ReadVertices(BinaryRead& reading, const PlyElement& element, ModelRead& read)
{
    bool given[FIELD_COUNT] = {};
    const size_t stride = FieldsGiven(element, given);
    if (!given[FIELD_X] || !given[FIELD_Y] || !given[FIELD_Z]) {
        return ReadRefused(read, "PLY vertex without x, y and z");
    }
    const bool hasNormals = given[FIELD_NX] && given[FIELD_NY] && given[FIELD_NZ];
    const bool hasTexCoords = given[FIELD_U] && given[FIELD_V];
    const bool hasColors = HasColor(given);
    ByteWindow& window = reading.window;
    MeshBuild& build = reading.build;
    // Sized once, for as many vertices as the bytes left could hold.
    const uint64_t fits = BytesLeft(window) / LeastInstanceBytes(element, PLY_LITTLE_ENDIAN);
    const auto count = static_cast<size_t>(std::min(element.count, fits));
    ReserveLarge(build.vertices, count);
    ReserveLarge(build.vertexNormals, hasNormals ? count : 0);
    ReserveLarge(build.vertexTexCoords, hasTexCoords ? count : 0);
    ReserveLarge(reading.vertexColors, hasColors ? count : 0);
    std::vector<size_t> offsets; // of a fixed record's properties
    size_t offset = 0;
    for (const PlyProperty& property : element.properties) {
        offsets.push_back(offset);
        offset += TypeSize(property.type);
    }
    for (uint64_t instance = 0; instance < element.count; ++instance) {
        if (!CountRecord(reading)) {
            return ReadRefused(read, READ_CANCELLED);
        }
        double fields[FIELD_COUNT] = {};
        if (stride == 0) {
            if (ReadBinaryInstance(reading, element, fields, read) == 0) {
                return 0;
            }
        } else {
            if (!Have(window, stride)) {
                return DataRefused(window, read);
            }
            for (size_t p = 0; p < offsets.size(); ++p) {
                const PlyProperty& property = element.properties[p];
                if (property.field < FIELD_COUNT) {
                    fields[property.field] =
                        BinaryValueAt(window.next + offsets[p], property.type, reading.bigEndian) * FieldScale(property);
                }
            }
            window.next += stride;
        }
        build.vertices.push_back(ModelVertex(FromYUp(static_cast<float>(fields[FIELD_X]),
                                                     static_cast<float>(fields[FIELD_Y]),
                                                     static_cast<float>(fields[FIELD_Z]))));
        if (hasNormals) {
            build.vertexNormals.push_back(FromYUp(static_cast<float>(fields[FIELD_NX]), static_cast<float>(fields[FIELD_NY]),
                                                  static_cast<float>(fields[FIELD_NZ])));
        }
        if (hasTexCoords) {
            build.vertexTexCoords.push_back(TexCoord{static_cast<float>(fields[FIELD_U]), static_cast<float>(fields[FIELD_V])});
        }
        if (hasColors) {
            reading.vertexColors.push_back(ColorOf(fields, given[FIELD_ALPHA]));
        }
    }
    return 1;
}

// Whether element is a scan's face list alone: one index list of 8-bit counts and 32-bit indices.
bool IsPlainIndexList(const PlyElement& element)
{
    if (element.properties.size() != 1) {
        return false;
    }
    const PlyProperty& list = element.properties[0];
    return list.field == FIELD_INDEX_LIST && (list.countType == PLY_UINT8 || list.countType == PLY_INT8) &&
           (list.type == PLY_INT32 || list.type == PLY_UINT32);
}

// A 32-bit index as IndexOf reads it: past INT32_MAX (uint) or negative (int), the top bit set
// either way, it names no vertex.
inline int32_t IndexBits(const char* data, bool bigEndian)
{
    const uint32_t bits = Bits32(reinterpret_cast<const unsigned char*>(data), bigEndian);
    return (bits & 0x80000000u) != 0 ? -1 : static_cast<int32_t>(bits);
}

// An element with an index list: its triangles, and their corners' colours once any face element
// is coloured. A plain index list's triangles are read without the property loop for speed, the
// same triangles; PlyReaderTest.BinaryReadInPlaceGivesTheAsciiMesh holds them equal.
int ReadFaces(BinaryRead& reading, const PlyElement& element, ModelRead& read)
{
    bool given[FIELD_COUNT] = {};
    FieldsGiven(element, given);
    const bool colored = HasColor(given);
    MeshBuild& build = reading.build;
    ByteWindow& window = reading.window;
    // Sized for one triangle an instance, as many as the bytes left could hold; polygons of more
    // corners grow the array.
    size_t triangleBytes = 0;
    for (const PlyProperty& property : element.properties) {
        const bool list = property.countType != PLY_NONE;
        triangleBytes += list ? TypeSize(property.countType) + (property.field == FIELD_INDEX_LIST ? 3 : 0) * TypeSize(property.type)
                              : TypeSize(property.type);
    }
    const uint64_t fits = std::min(BytesLeft(window) / triangleBytes, reading.triangleCap);
    ReserveLarge(build.triangles, build.triangles.size() + static_cast<size_t>(std::min(element.count, fits)));
    const bool plain = !reading.faceColored && IsPlainIndexList(element);
    const bool signedCount = element.properties[0].countType == PLY_INT8;
    for (uint64_t instance = 0; instance < element.count; ++instance) {
        if (!CountRecord(reading)) {
            return ReadRefused(read, READ_CANCELLED);
        }
        if (plain && Have(window, 13) && static_cast<uint8_t>(window.next[0]) == 3 &&
            build.triangles.size() < reading.triangleCap) {
            const char* corners = window.next + 1;
            // file corners 0, 1, 2 as face corners 0, 2, 1 (FACE_CORNER_OF_FILE_CORNER)
            build.triangles.push_back(FaceCorners{{IndexBits(corners, reading.bigEndian),
                                                   IndexBits(corners + 8, reading.bigEndian),
                                                   IndexBits(corners + 4, reading.bigEndian)}});
            window.next += 13;
            continue;
        }
        if (plain) { // another count, or the last bytes of short data
            if (!Have(window, 1)) {
                return DataRefused(window, read);
            }
            const int count = signedCount ? static_cast<int8_t>(window.next[0]) : static_cast<uint8_t>(window.next[0]);
            ++window.next;
            if (count < 0 || static_cast<uint64_t>(count) > BytesLeft(window)) {
                return ReadRefused(read, "PLY list longer than the data left");
            }
            if (ReadIndexList(reading, static_cast<size_t>(count), element.properties[0].type, read) == 0) {
                return 0;
            }
            continue;
        }
        if (colored && !reading.faceColored) {
            reading.cornerColors.assign(3 * build.triangles.size(), WHITE_VERTEX);
            reading.faceColored = true;
        }
        double fields[FIELD_COUNT] = {};
        const size_t before = build.triangles.size();
        if (ReadBinaryInstance(reading, element, fields, read) == 0) {
            return 0;
        }
        if (reading.faceColored) {
            AddCornerColors(colored ? ColorOf(fields, given[FIELD_ALPHA]) : WHITE_VERTEX, build.triangles.size() - before,
                            reading.cornerColors);
        }
    }
    return 1;
}

// Every element of binary data from window on, then the colours and a point cloud's normals;
// bytes (the data in memory, or null) is let go of once the elements are read. Returns 1, or 0
// with read.failure set.
int ReadBinaryElements(const PlyHeader& header, ByteWindow& window, std::vector<char>* bytes, MeshBuild& build,
                       ModelRead& read)
{
    BinaryRead reading{header.format == PLY_BIG_ENDIAN, window, build, {}, {}, false, MeshCapFor(window.dataBytes).triangles, 0};
    for (const PlyElement& element : header.elements) {
        const bool indexList = std::any_of(element.properties.begin(), element.properties.end(), [](const PlyProperty& property) {
            return property.field == FIELD_INDEX_LIST && property.countType != PLY_NONE;
        });
        int result = 1;
        if (element.name == "vertex") {
            result = ReadVertices(reading, element, read);
        } else if (indexList) {
            result = ReadFaces(reading, element, read);
        } else if (element.properties.empty()) {
            continue; // no bytes to read however many instances the header announces
        } else {
            bool given[FIELD_COUNT] = {};
            const size_t stride = FieldsGiven(element, given);
            if (stride != 0) {
                if (element.count > BytesLeft(window) / stride || !SkipBytes(window, element.count * stride)) {
                    return DataRefused(window, read);
                }
                continue;
            }
            for (uint64_t instance = 0; instance < element.count && result != 0; ++instance) {
                double fields[FIELD_COUNT] = {};
                result = CountRecord(reading) ? ReadBinaryInstance(reading, element, fields, read) : ReadRefused(read, READ_CANCELLED);
            }
        }
        if (result == 0) {
            return 0;
        }
    }
    ReleaseBytes(bytes);
    if (!MeshFitsFile(build.vertices.size(), build.triangles.size(), window.dataBytes) ||
        !ColorMesh(reading.vertexColors, reading.cornerColors, window.dataBytes, build)) {
        return ReadRefused(read, OUTGROWN);
    }
    PointNormals(build);
    return 1;
}

// The "ply" line and the header from data, cursor left at the first byte of the data (or after
// the line refused). Returns 1, or 0 with read.failure set.
int ReadPlyHeader(const char* data, size_t size, Cursor& cursor, PlyHeader& header, ModelRead& read)
{
    cursor = Cursor{data, data + size};
    std::vector<std::string> words;
    const LineEnd lineEnd = LineEndOf(data, size);
    if (!ReadHeaderLine(cursor, lineEnd, words) || words.size() != 1 || words[0] != "ply") {
        return ReadRefused(read, "not a PLY file");
    }
    return ReadHeader(cursor, lineEnd, header, read);
}

int ReadPly(const char* data, size_t size, std::vector<char>* bytes, LoadProgress* progress, ModelRead& read)
{
    const ParseProgress parse{progress, data};
    Cursor cursor{};
    MeshBuild build;
    try {
        PlyHeader header{};
        if (ReadPlyHeader(data, size, cursor, header, read) == 0) {
            return 0;
        }
        if (header.format != PLY_ASCII) {
            ByteWindow window{cursor.next, cursor.end, size, size, nullptr, {}, 0, progress, false, false};
            if (ReadBinaryElements(header, window, bytes, build, read) == 0) {
                return 0;
            }
            return FinishRead(build, read);
        }
        PlyData plyData;
        bool hasNormals = false;
        bool hasTexCoords = false;
        if (ReadElements(cursor, header, plyData, hasNormals, hasTexCoords, parse, read) == 0) {
            return 0;
        }
        ReleaseBytes(bytes);
        if (BuildMesh(plyData, hasNormals, hasTexCoords, size, build, read) == 0) {
            return 0;
        }
    } catch (const std::bad_alloc&) {
        return ReadRefused(read, "not enough memory for the model");
    }
    return FinishRead(build, read);
}

// A header longer than this is read with its file whole.
constexpr size_t HEADER_BYTES_IN_BLOCKS = size_t{1} << 20;

// An open binary PLY file read in blocks into build: 1 read, 0 refused, -1 to be read whole
// (ASCII data, or a header longer than HEADER_BYTES_IN_BLOCKS).
int ReadPlyBlocks(ByteWindow& window, MeshBuild& build, ModelRead& read)
{
    // Read on until the header is settled: it ended, or was refused, before the last byte read (a
    // line cut where the bytes end may read otherwise once it is whole). The bytes held double
    // each time, so a long header is parsed a few times, not once a block.
    PlyHeader header{};
    Cursor cursor{};
    size_t want = 0;
    for (;;) {
        RefillWindow(window, want);
        if (window.failed || window.cancelled) {
            return DataRefused(window, read);
        }
        header = PlyHeader{};
        read.failure = "";
        const size_t held = static_cast<size_t>(window.end - window.next);
        const int headerRead = ReadPlyHeader(window.next, held, cursor, header, read);
        if (cursor.next < cursor.end || window.endAt >= window.dataBytes) {
            if (headerRead == 0) {
                return 0;
            }
            break;
        }
        if (window.endAt >= HEADER_BYTES_IN_BLOCKS) {
            return -1;
        }
        want = held + std::max(held, window.blockBytes);
    }
    if (header.format == PLY_ASCII) {
        return -1;
    }
    window.next = cursor.next;
    return ReadBinaryElements(header, window, nullptr, build, read);
}

} // namespace

int ReadPlyModelInBlocks(ModelInput& input, ModelRead& read, size_t blockBytes)
{
    std::FILE* file = nullptr;
    uint64_t fileBytes = 0;
    if (OpenRegularFile(input.path, nullptr, &file, &fileBytes) != FILE_OPENED) {
        read.opened = false;
        return ReadRefused(read, "the file cannot be opened");
    }
    MeshBuild build;
    int result = -1;
    try {
        ByteWindow window{nullptr, nullptr, 0, fileBytes, file, {}, std::max<size_t>(blockBytes, 1), input.progress, false, false};
        window.buffer.resize(static_cast<size_t>(std::min<uint64_t>(fileBytes, window.blockBytes)) + 1);
        window.next = window.end = window.buffer.data();
        result = ReadPlyBlocks(window, build, read);
    } catch (const std::bad_alloc&) {
        result = ReadRefused(read, "not enough memory for the model");
    }
    std::fclose(file);
    if (result == 1) {
        ReportParsed(input.progress, fileBytes);
        return FinishRead(build, read);
    }
    if (result == 0) {
        return 0;
    }
    // ASCII, or a header too long for blocks: whole, as from bytes.
    read.failure = "";
    if (!ReadWholeFile(input.path, input.bytes, nullptr, input.progress)) {
        if (input.progress != nullptr && input.progress->cancel.load(std::memory_order_relaxed)) {
            return ReadRefused(read, READ_CANCELLED);
        }
        read.opened = false;
        return ReadRefused(read, "the file cannot be opened");
    }
    input.path = nullptr;
    return ReadPlyModel(input, read);
}

int ReadPlyModel(ModelInput& input, ModelRead& read)
{
    if (input.path != nullptr) {
        return ReadPlyModelInBlocks(input, read, PLY_BLOCK_BYTES);
    }
    const uint64_t size = input.bytes.size();
    const int loaded = ReadPly(input.bytes.data(), size, &input.bytes, input.progress, read);
    if (loaded != 0) {
        ReportParsed(input.progress, size); // the tail after the last record reported
    }
    return loaded;
}
