#include "formats/obj_reader.h"

#include "formats/reader_support.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <new>
#include <streambuf>
#include <vector>

// tinyobjloader's code is compiled here, once; its parser is not ours to warn about.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-declarations"
#pragma GCC diagnostic ignored "-Wnull-dereference"
#pragma GCC diagnostic ignored "-Wcast-qual"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#define TINYOBJLOADER_IMPLEMENTATION
#include <tiny_obj_loader.h>
#pragma GCC diagnostic pop

namespace {

// The README's limit: a face is a fan of at most 253 triangles. tinyobjloader keeps a face's
// corner count in a byte.
constexpr size_t OBJ_FACE_CORNER_LIMIT = 255;
const char* const OBJ_FACE_TOO_LARGE = "OBJ face with more than 255 corners";
const char* const OBJ_TOO_MANY_TRIANGLES = "OBJ polygons make more triangles than the file could hold";
const char* const OBJ_TOO_MANY_VERTICES = "OBJ with more positions than the file could hold";

// A read-only stream over bytes already in memory, so the file is not copied again.
class MemoryBuffer : public std::streambuf {
public:
    MemoryBuffer(const char* data, size_t size)
    {
        char* start = const_cast<char*>(data); // get area only: never written through
        setg(start, start, start + size);
    }
};

// What material libraries may cost. Each library is read once however many "mtllib" lines name
// it (by its joined path: "a.mtl", "./a.mtl" and "x/../a.mtl" are one), at most
// MATERIAL_LIBRARY_LIMIT of them, after at most MATERIAL_NAMES_TRIED names. A tinyobjloader
// material takes about 1.9 KB while its text ("newmtl m\nKd 1 1 1\n") can be 20 bytes, so a
// library may hold MATERIAL_ALLOWANCE materials and one more per MATERIAL_TEXT_BYTES of its text:
// its materials then take at most about 19 times its size beside 8 MB. A library holding more is
// not read (the model loads, without its materials).
constexpr size_t MATERIAL_LIBRARY_LIMIT = 16;
constexpr size_t MATERIAL_NAMES_TRIED = 64;
constexpr size_t MATERIAL_ALLOWANCE = 4096;
constexpr size_t MATERIAL_TEXT_BYTES = 100;

// The "newmtl" statements of a library: each starts a material.
size_t MaterialCount(const std::vector<char>& text)
{
    size_t count = 0;
    bool lineStart = true;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (lineStart && c == 'n' && text.size() - i > 6 && std::memcmp(&text[i], "newmtl", 6) == 0) {
            ++count;
        }
        lineStart = c == '\n' || c == '\r' || (lineStart && (c == ' ' || c == '\t'));
    }
    return count;
}

// Material libraries come only from the model's folder, each once, bounded as above.
class FolderMaterialReader : public tinyobj::MaterialReader {
public:
    explicit FolderMaterialReader(const std::string& folder) : folder_(folder) {}

    bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* materialMap, std::string* warn, std::string* err) override
    {
        std::string path;
        if (++namesTried_ > MATERIAL_NAMES_TRIED || JoinCompanion(folder_, name, &path) != COMPANION_INSIDE) {
            return false; // a model whose library is missing still loads, with no texture
        }
        if (std::find(read_.begin(), read_.end(), path) != read_.end()) {
            return true; // its materials are already in
        }
        std::vector<char> text;
        if (read_.size() >= MATERIAL_LIBRARY_LIMIT || !ReadFileInFolder(path.c_str(), folder_, text, nullptr) ||
            MaterialCount(text) > MATERIAL_ALLOWANCE + text.size() / MATERIAL_TEXT_BYTES) {
            return false;
        }
        read_.push_back(path);
        MemoryBuffer buffer(text.data(), text.size());
        std::istream stream(&buffer);
        tinyobj::LoadMtl(materialMap, materials, &stream, warn, err);
        return true;
    }

private:
    std::string folder_;
    std::vector<std::string> read_; // joined paths of the libraries read
    size_t namesTried_ = 0;
};

TexCoord TexCoordAt(const tinyobj::attrib_t& attrib, int index)
{
    if (index < 0 || static_cast<size_t>(index) >= attrib.texcoords.size() / 2) {
        return TexCoord{0.0f, 0.0f};
    }
    return TexCoord{attrib.texcoords[2 * static_cast<size_t>(index)], attrib.texcoords[2 * static_cast<size_t>(index) + 1]};
}

bool NormalAt(const tinyobj::attrib_t& attrib, int index, Vec3& normal)
{
    if (index < 0 || static_cast<size_t>(index) >= attrib.normals.size() / 3) {
        return false;
    }
    const float* n = &attrib.normals[3 * static_cast<size_t>(index)];
    normal = FromYUp(n[0], n[1], n[2]);
    return true;
}

// OBJ indexes positions, texture coordinates and normals apart, so a file's faces go to the
// compact form only where it stands for them exactly: every corner names a vertex of the file,
// each vertex's corners give it one texture coordinate and one normal (an exporter's
// `f v/vt/vn` with vt and vn following v, or no vt and vn at all), and every corner has a normal
// or none does. Any other file keeps face records, each corner with its own (no vertex is split,
// so the scene's vertices stay the file's). ObjReaderTest.CompactAndFaceRecordsGiveOneScene
// holds the two equal.
struct CompactCheck {
    std::vector<uint8_t> seen; // per vertex: a corner has given its texture coordinate and normal
    bool anyNormal;
    bool everyNormal;
    bool anyTexCoord;
    bool exact;
};

void StartCompact(size_t vertexTotal, MeshBuild& build, CompactCheck& check)
{
    check.seen.assign(vertexTotal, 0);
    check.anyNormal = false;
    check.everyNormal = true;
    check.anyTexCoord = false;
    check.exact = true;
    build.vertexNormals.assign(vertexTotal, Vec3{0.0f, 0.0f, 0.0f});
    build.vertexTexCoords.assign(vertexTotal, TexCoord{0.0f, 0.0f});
}

void CheckCorner(const tinyobj::attrib_t& attrib, const tinyobj::index_t& corner, MeshBuild& build, CompactCheck& check)
{
    const int vertex = corner.vertex_index;
    if (vertex < 0 || static_cast<size_t>(vertex) >= check.seen.size()) {
        check.exact = false;
        return;
    }
    const auto at = static_cast<size_t>(vertex);
    const TexCoord texCoord = TexCoordAt(attrib, corner.texcoord_index);
    Vec3 normal{0.0f, 0.0f, 0.0f};
    const bool hasNormal = NormalAt(attrib, corner.normal_index, normal);
    check.anyNormal = check.anyNormal || hasNormal;
    check.everyNormal = check.everyNormal && hasNormal;
    check.anyTexCoord = check.anyTexCoord || corner.texcoord_index >= 0;
    if (check.seen[at] == 0) {
        check.seen[at] = 1;
        build.vertexNormals[at] = normal;
        build.vertexTexCoords[at] = texCoord;
        return;
    }
    check.exact = check.exact && std::memcmp(&build.vertexNormals[at], &normal, sizeof normal) == 0 &&
                  std::memcmp(&build.vertexTexCoords[at], &texCoord, sizeof texCoord) == 0;
}

// True when the corners checked allow the compact form (build's per-vertex arrays then hold
// what the corners gave, or are empty when none gave any); false with both emptied otherwise.
bool FinishCompact(MeshBuild& build, CompactCheck& check)
{
    std::vector<uint8_t>().swap(check.seen);
    const bool exact = check.exact && (check.everyNormal || !check.anyNormal);
    if (!exact || !check.anyNormal) {
        std::vector<Vec3>().swap(build.vertexNormals);
    }
    if (!exact || !check.anyTexCoord) {
        std::vector<TexCoord>().swap(build.vertexTexCoords);
    }
    return exact;
}

// The faces of one shape; false when tinyobjloader's face sizes do not add up to its corners.
bool AddShape(const tinyobj::attrib_t& attrib, const tinyobj::mesh_t& mesh, MeshBuild& build)
{
    std::vector<int32_t> corners;
    std::vector<TexCoord> texCoords;
    std::vector<Vec3> normals;
    size_t next = 0;
    for (unsigned char count : mesh.num_face_vertices) {
        if (mesh.indices.size() - next < count) {
            return false;
        }
        corners.clear();
        texCoords.clear();
        normals.clear();
        bool normalsGiven = true;
        for (size_t i = next; i < next + count; ++i) {
            const tinyobj::index_t& index = mesh.indices[i];
            corners.push_back(index.vertex_index); // out of range: CommitMesh makes the face empty
            texCoords.push_back(TexCoordAt(attrib, index.texcoord_index));
            Vec3 normal{};
            normalsGiven = normalsGiven && NormalAt(attrib, index.normal_index, normal);
            normals.push_back(normal);
        }
        if (!normalsGiven) {
            normals.clear();
        }
        AddPolygon(build, corners, texCoords, normals);
        next += count;
    }
    return next == mesh.indices.size();
}

// The diffuse texture of the first material a face uses, else of the first material naming one.
std::string TextureName(const std::vector<tinyobj::shape_t>& shapes, const std::vector<tinyobj::material_t>& materials)
{
    for (const tinyobj::shape_t& shape : shapes) {
        for (int id : shape.mesh.material_ids) {
            if (id >= 0 && static_cast<size_t>(id) < materials.size() && !materials[static_cast<size_t>(id)].diffuse_texname.empty()) {
                return materials[static_cast<size_t>(id)].diffuse_texname;
            }
        }
    }
    for (const tinyobj::material_t& material : materials) {
        if (!material.diffuse_texname.empty()) {
            return material.diffuse_texname;
        }
    }
    return std::string();
}

// Some writers end a corner with "//" and no normal ("f 1// 2// 3//"), which tinyobjloader
// refuses. The copy drops those empty "//"; false when there is none to drop.
bool DropEmptyNormalSlots(const char* data, size_t size, std::vector<char>& copy)
{
    bool dropped = false;
    copy.clear();
    for (size_t i = 0; i < size; ++i) {
        const bool ending = i + 2 >= size || data[i + 2] == ' ' || data[i + 2] == '\t' || data[i + 2] == '\r' || data[i + 2] == '\n';
        if (data[i] == '/' && i + 1 < size && data[i + 1] == '/' && i > 0 && data[i - 1] >= '0' && data[i - 1] <= '9' && ending) {
            dropped = true;
            ++i;
            continue;
        }
        copy.push_back(data[i]);
    }
    return dropped;
}

// tinyobjloader's reading, beside the plain fast path below on purpose; ObjReaderTest.PlainFilesLoadAsTinyobjloaderLoadsThem holds them equal.
bool ParseObj(const char* data, size_t size, const std::string& folder, tinyobj::attrib_t& attrib,
              std::vector<tinyobj::shape_t>& shapes, std::vector<tinyobj::material_t>& materials)
{
    std::string warn;
    std::string err;
    MemoryBuffer buffer(data, size);
    std::istream stream(&buffer);
    FolderMaterialReader materialReader(folder);
    return tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &stream, &materialReader, false, false);
}

// The plain files most large models are (v, vn, vt, f, and o, g, s, which leave the faces in
// file order), read straight into the mesh in one pass over the lines: tinyobjloader's way
// keeps a block per face and copies every face twice. Every number and index is the one
// tinyobjloader gives: positions go through its own number parser, and a corner that is not the
// plain digits this file reads itself goes to tinyobjloader's functions, on a copy of the line as
// it reads it. Anything else (materials, lines, points, an index it refuses, a face of more than
// 255 corners) leaves the file to tinyobjloader.
// This fast path stands beside tinyobjloader on purpose; ObjReaderTest.PlainFilesLoadAsTinyobjloaderLoadsThem holds them equal.

// One line's text as tinyobjloader reads it (up to the line's end or a NUL byte inside it), from
// its first character that is not a blank. atEnd is false when the byte at end lies in the data
// (the line's ending, or the NUL): tinyobjloader's number parser may look at the byte after a
// number, which must then be a byte of the file and not one past it.
struct ObjText {
    const char* token;
    const char* end;
    bool atEnd;
};

// Calls take(text) with each line of data that is not blank or a comment; stops when take returns
// false. Lines end at LF, CR LF or CR, as tinyobjloader splits them.
template <typename Take>
bool ForEachObjLine(const char* data, size_t size, Take take)
{
    const char* next = data;
    const char* end = data + size;
    while (next < end) {
        const char* stop = static_cast<const char*>(std::memchr(next, '\n', static_cast<size_t>(end - next)));
        stop = stop != nullptr ? stop : end;
        const char* carriage = static_cast<const char*>(std::memchr(next, '\r', static_cast<size_t>(stop - next)));
        stop = carriage != nullptr ? carriage : stop;
        const char* nul = static_cast<const char*>(std::memchr(next, '\0', static_cast<size_t>(stop - next)));
        ObjText text{next, nul != nullptr ? nul : stop, false};
        text.atEnd = text.end == end;
        next = stop;
        if (next < end && *next++ == '\r' && next < end && *next == '\n') {
            ++next;
        }
        while (text.token < text.end && (*text.token == ' ' || *text.token == '\t')) {
            ++text.token;
        }
        if (text.token < text.end && *text.token != '#' && !take(text)) {
            return false;
        }
    }
    return true;
}

// The line as a C string in line, as tinyobjloader's functions want it.
const char* LineCopy(const ObjText& text, std::vector<char>& line)
{
    line.assign(text.token, text.end);
    line.push_back('\0');
    return line.data();
}

enum ObjLine { OBJ_VERTEX, OBJ_NORMAL, OBJ_TEXCOORD, OBJ_FACE, OBJ_PASSED, OBJ_OTHER };

ObjLine KindOf(const ObjText& text)
{
    const size_t length = static_cast<size_t>(text.end - text.token);
    const char* token = text.token;
    const bool spaced1 = length > 1 && (token[1] == ' ' || token[1] == '\t');
    const bool spaced2 = length > 2 && (token[2] == ' ' || token[2] == '\t');
    if (token[0] == 'v' && spaced1) {
        return OBJ_VERTEX;
    }
    if (token[0] == 'v' && length > 1 && token[1] == 'n' && spaced2) {
        return OBJ_NORMAL;
    }
    if (token[0] == 'v' && length > 1 && token[1] == 't' && spaced2) {
        return OBJ_TEXCOORD;
    }
    if (token[0] == 'f' && spaced1) {
        return OBJ_FACE;
    }
    if ((token[0] == 'o' || token[0] == 'g' || token[0] == 's') && spaced1) {
        return OBJ_PASSED;
    }
    return OBJ_OTHER;
}

bool IsObjBlank(char c)
{
    return c == ' ' || c == '\t';
}

// tinyobjloader's parseReal over text (number, default 0) when the byte after the text is in the
// data: blanks passed over, the number up to the next blank, CR or the end.
float ParseRealIn(const char*& token, const char* end)
{
    while (token < end && IsObjBlank(*token)) {
        ++token;
    }
    const char* stop = token;
    while (stop < end && !IsObjBlank(*stop) && *stop != '\r') {
        ++stop;
    }
    double value = 0.0;
    tinyobj::tryParseDouble(token, stop, &value);
    token = stop;
    return static_cast<tinyobj::real_t>(value);
}

// n numbers of a v, vn or vt line after its keyword (skip characters), each as tinyobjloader's
// parseReal reads it (a missing number is 0; a v line's colour is not taken).
void ParseReals(const ObjText& text, size_t skip, int n, tinyobj::real_t* values, std::vector<char>& line)
{
    if (!text.atEnd) {
        const char* token = text.token + skip;
        for (int i = 0; i < n; ++i) {
            values[i] = ParseRealIn(token, text.end);
        }
        return;
    }
    const char* token = LineCopy(text, line) + skip;
    for (int i = 0; i < n; ++i) {
        values[i] = tinyobj::parseReal(&token, 0.0);
    }
}

// The colour after a v line's position (3 numbers, 0..1), as tinyobjloader's parseVertexWithColor
// finds it: true when all three are there, values then set.
bool ParseVertexColor(const ObjText& text, std::vector<char>& line, VertexColor& color)
{
    tinyobj::real_t values[6] = {};
    bool found = true;
    if (!text.atEnd) {
        const char* token = text.token + 2;
        for (int i = 0; i < 6; ++i) {
            while (token < text.end && IsObjBlank(*token)) {
                ++token;
            }
            const char* stop = token;
            while (stop < text.end && !IsObjBlank(*stop) && *stop != '\r') {
                ++stop;
            }
            double value = 0.0;
            const bool parsed = tinyobj::tryParseDouble(token, stop, &value);
            values[i] = static_cast<tinyobj::real_t>(value);
            found = found && (i < 3 || parsed);
            token = stop;
        }
    } else {
        const char* token = LineCopy(text, line) + 2;
        for (int i = 0; i < 6; ++i) {
            const bool parsed = tinyobj::parseReal(&token, &values[i]);
            found = found && (i < 3 || parsed);
        }
    }
    color = VertexColor{ChannelFromUnit(values[3]), ChannelFromUnit(values[4]), ChannelFromUnit(values[5]), 255};
    return found;
}

struct ObjCounts {
    int vertices;
    int normals;
    int texCoords;
};

// An index of plain digits (at most 9, a '-' before them for a relative one) ending at '/', a
// blank or the text's end: the value atoi gives, token moved past it as parseTriple moves it.
// False for anything else, which goes to tinyobjloader's parseTriple.
bool PlainIndex(const char*& token, const char* end, int& value)
{
    const char* p = token;
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    const char* digits = p;
    int number = 0;
    while (p < end && *p >= '0' && *p <= '9' && p - digits < 9) {
        number = number * 10 + (*p - '0');
        ++p;
    }
    if (p == digits || (p < end && *p != '/' && !IsObjBlank(*p))) {
        return false;
    }
    value = negative ? -number : number;
    token = p;
    return true;
}

// tinyobjloader's fixIndex: 1-based, or relative to the n entries read so far when negative.
bool FixIndex(int index, int n, int& fixed)
{
    if (index == 0) {
        return false;
    }
    fixed = index > 0 ? index - 1 : n + index;
    return true;
}

enum TripleRead { TRIPLE_READ, TRIPLE_REFUSED, TRIPLE_NOT_PLAIN };

// parseTriple for a corner of plain indices: v, v/t, v//n or v/t/n.
TripleRead ParsePlainTriple(const char*& token, const char* end, const ObjCounts& counts, tinyobj::index_t& corner)
{
    const char* p = token;
    int value = 0;
    corner.vertex_index = corner.normal_index = corner.texcoord_index = -1;
    if (!PlainIndex(p, end, value)) {
        return TRIPLE_NOT_PLAIN;
    }
    if (!FixIndex(value, counts.vertices, corner.vertex_index)) {
        return TRIPLE_REFUSED;
    }
    if (p < end && *p == '/') {
        ++p;
        const bool normalOnly = p < end && *p == '/';
        p += normalOnly ? 1 : 0;
        if (!PlainIndex(p, end, value)) {
            return TRIPLE_NOT_PLAIN;
        }
        if (!FixIndex(value, normalOnly ? counts.normals : counts.texCoords,
                      normalOnly ? corner.normal_index : corner.texcoord_index)) {
            return TRIPLE_REFUSED;
        }
        if (!normalOnly && p < end && *p == '/') {
            ++p;
            if (!PlainIndex(p, end, value)) {
                return TRIPLE_NOT_PLAIN;
            }
            if (!FixIndex(value, counts.normals, corner.normal_index)) {
                return TRIPLE_REFUSED;
            }
        }
    }
    token = p;
    return TRIPLE_READ;
}

// A face line's corners as tinyobjloader resolves them against the entries read so far, through
// its parseTriple on a copy of the line.
bool ParseFaceCopy(const ObjText& text, const ObjCounts& counts, std::vector<tinyobj::index_t>& corners,
                   std::vector<char>& line)
{
    const char* token = LineCopy(text, line) + 2;
    token += std::strspn(token, " \t");
    corners.clear();
    while (token[0] != '\r' && token[0] != '\n' && token[0] != '\0') {
        tinyobj::vertex_index_t vi;
        if (!tinyobj::parseTriple(&token, counts.vertices, counts.normals, counts.texCoords, &vi)) {
            return false;
        }
        tinyobj::index_t index;
        index.vertex_index = vi.v_idx;
        index.normal_index = vi.vn_idx;
        index.texcoord_index = vi.vt_idx;
        corners.push_back(index);
        if (corners.size() > OBJ_FACE_CORNER_LIMIT) {
            return true; // the caller refuses the face; the rest of the line is not read
        }
        token += std::strspn(token, " \t\r");
    }
    return true;
}

// The same, read here while every corner is plain; false when tinyobjloader would refuse the line.
bool ParseFace(const ObjText& text, const ObjCounts& counts, std::vector<tinyobj::index_t>& corners,
               std::vector<char>& line)
{
    const char* token = text.token + 2;
    corners.clear();
    while (token < text.end && IsObjBlank(*token)) {
        ++token;
    }
    while (token < text.end) {
        tinyobj::index_t corner;
        const TripleRead read = ParsePlainTriple(token, text.end, counts, corner);
        if (read == TRIPLE_NOT_PLAIN) {
            return ParseFaceCopy(text, counts, corners, line);
        }
        if (read == TRIPLE_REFUSED) {
            return false;
        }
        corners.push_back(corner);
        if (corners.size() > OBJ_FACE_CORNER_LIMIT) {
            return true; // the caller refuses the face; the rest of the line is not read
        }
        while (token < text.end && IsObjBlank(*token)) {
            ++token;
        }
    }
    return true;
}

// The faces of at least 3 corners as the first pass resolves them, for the second to build
// without reading the file again.
struct PlainFaces {
    std::vector<int32_t> vertices;      // every face's corners, one list after another
    std::vector<int32_t> texCoords;     // empty until a corner names a texture coordinate, then one per corner
    std::vector<int32_t> normals;       // the same for normals
    std::vector<uint8_t> cornerCounts;  // per face
    size_t triangles;
};

void KeepFace(const std::vector<tinyobj::index_t>& corners, PlainFaces& kept)
{
    const bool texCoords = !kept.texCoords.empty() || std::any_of(corners.begin(), corners.end(), [](const tinyobj::index_t& c) {
        return c.texcoord_index != -1;
    });
    const bool normals = !kept.normals.empty() || std::any_of(corners.begin(), corners.end(), [](const tinyobj::index_t& c) {
        return c.normal_index != -1;
    });
    if (texCoords && kept.texCoords.empty()) {
        kept.texCoords.assign(kept.vertices.size(), -1);
    }
    if (normals && kept.normals.empty()) {
        kept.normals.assign(kept.vertices.size(), -1);
    }
    for (const tinyobj::index_t& corner : corners) {
        kept.vertices.push_back(corner.vertex_index);
        if (texCoords) {
            kept.texCoords.push_back(corner.texcoord_index);
        }
        if (normals) {
            kept.normals.push_back(corner.normal_index);
        }
    }
    kept.cornerCounts.push_back(static_cast<uint8_t>(corners.size()));
    kept.triangles += corners.size() - 2;
}

// The first pass: the positions (into build), normals and texture coordinates, and the faces.
// False when the file is not plain, or (refusal set) when a face has more than
// OBJ_FACE_CORNER_LIMIT corners or the positions and triangles read outgrow the file's mesh cap:
// they are checked as they are read, so a refused file never holds more than the cap allows.
bool ReadPlainEntries(const char* data, size_t size, const ParseProgress& parse, tinyobj::attrib_t& attrib,
                      MeshBuild& build, PlainFaces& kept, const char*& refusal)
{
    uint64_t lines = 0;
    std::vector<char> line;
    std::vector<tinyobj::index_t> corners;
    ObjCounts counts{0, 0, 0};
    kept.triangles = 0;
    refusal = nullptr;
    const MeshCap cap = MeshCapFor(size);
    // Colours are kept while every v line so far has one, as tinyobjloader keeps them.
    bool everyColor = true;
    return ForEachObjLine(data, size, [&](const ObjText& text) {
        if ((lines++ & (PROGRESS_RECORDS - 1)) == 0 && !ReportParsedAt(parse, text.token)) {
            refusal = READ_CANCELLED;
            return false;
        }
        tinyobj::real_t values[3] = {0.0f, 0.0f, 0.0f};
        switch (KindOf(text)) {
        case OBJ_VERTEX:
            if (static_cast<uint64_t>(counts.vertices) >= cap.vertices) {
                refusal = OBJ_TOO_MANY_VERTICES;
                return false;
            }
            ParseReals(text, 2, 3, values, line);
            build.vertices.push_back(ModelVertex(FromYUp(values[0], values[1], values[2])));
            ++counts.vertices;
            if (everyColor) {
                VertexColor color{};
                everyColor = ParseVertexColor(text, line, color);
                if (everyColor) {
                    build.vertexColors.push_back(color);
                } else {
                    std::vector<VertexColor>().swap(build.vertexColors);
                }
            }
            return true;
        case OBJ_NORMAL:
            ParseReals(text, 3, 3, values, line);
            attrib.normals.insert(attrib.normals.end(), values, values + 3);
            ++counts.normals;
            return true;
        case OBJ_TEXCOORD:
            ParseReals(text, 3, 2, values, line);
            attrib.texcoords.insert(attrib.texcoords.end(), values, values + 2);
            ++counts.texCoords;
            return true;
        case OBJ_FACE:
            if (!ParseFace(text, counts, corners, line)) {
                return false;
            }
            if (corners.size() > OBJ_FACE_CORNER_LIMIT) {
                refusal = OBJ_FACE_TOO_LARGE;
                return false;
            }
            if (corners.size() >= 3) { // fewer: passed over
                if (kept.triangles + corners.size() - 2 > cap.triangles) {
                    refusal = OBJ_TOO_MANY_TRIANGLES;
                    return false;
                }
                KeepFace(corners, kept);
            }
            return true;
        case OBJ_PASSED:
            return true;
        case OBJ_OTHER:
            break;
        }
        return false;
    });
}

// What tinyobjloader would be asked to read, counted from the text before it reads a byte: its
// lists take about 12 bytes per corner and more per face, so a face of millions of corners, or
// more positions and triangles than the file's mesh cap, is refused here first. The reason, or
// null when the file may go to tinyobjloader.
const char* CheckObjText(const char* data, size_t size)
{
    const MeshCap cap = MeshCapFor(size);
    uint64_t vertices = 0;
    uint64_t triangles = 0;
    const char* refusal = nullptr;
    ForEachObjLine(data, size, [&](const ObjText& text) {
        const ObjLine kind = KindOf(text);
        if (kind == OBJ_VERTEX && ++vertices > cap.vertices) {
            refusal = OBJ_TOO_MANY_VERTICES;
        } else if (kind == OBJ_FACE) {
            uint64_t corners = 0;
            for (const char* p = text.token + 1; p < text.end;) {
                while (p < text.end && IsObjBlank(*p)) {
                    ++p;
                }
                if (p < text.end) {
                    ++corners;
                }
                while (p < text.end && !IsObjBlank(*p)) {
                    ++p;
                }
            }
            if (corners > OBJ_FACE_CORNER_LIMIT) {
                refusal = OBJ_FACE_TOO_LARGE;
            } else if (corners >= 3 && (triangles += corners - 2) > cap.triangles) {
                refusal = OBJ_TOO_MANY_TRIANGLES;
            }
        }
        return refusal == nullptr;
    });
    return refusal;
}

// The second pass: the faces kept, straight into build.
void BuildPlainFaces(const tinyobj::attrib_t& attrib, const PlainFaces& kept, MeshBuild& build)
{
    std::vector<TexCoord> texCoords;
    std::vector<Vec3> normals;
    size_t next = 0;
    for (uint8_t count : kept.cornerCounts) {
        texCoords.clear();
        normals.clear();
        bool normalsGiven = true;
        for (size_t i = next; i < next + count; ++i) {
            texCoords.push_back(TexCoordAt(attrib, kept.texCoords.empty() ? -1 : kept.texCoords[i]));
            Vec3 normal{};
            normalsGiven = normalsGiven && NormalAt(attrib, kept.normals.empty() ? -1 : kept.normals[i], normal);
            normals.push_back(normal);
        }
        // a corner out of range: CommitMesh makes the face empty
        AddPolygon(build, kept.vertices.data() + next, count, texCoords.data(), normalsGiven ? normals.data() : nullptr);
        next += count;
    }
}

// ReadPlainObj, letting go of bytes (when not null) once the lines have been read.
int ReadPlain(const char* data, size_t size, std::vector<char>* bytes, LoadProgress* progress, MeshBuild& build,
              ModelRead& read)
{
    tinyobj::attrib_t attrib;
    PlainFaces kept{};
    // The positions take a vertex record each as they are read: a plain file holds a position
    // in 3 bytes at the least, so the array stays well inside the file's mesh allowance. The
    // first guess suits a closed mesh of about two faces a vertex.
    ReserveLarge(build.vertices, size / 64);
    ReserveLarge(kept.vertices, size / 8);
    const char* refusal = nullptr;
    if (!ReadPlainEntries(data, size, ParseProgress{progress, data}, attrib, build, kept, refusal)) {
        build = MeshBuild();
        if (refusal != nullptr) {
            ReadRefused(read, refusal);
            return -1;
        }
        return 0;
    }
    ReleaseBytes(bytes);
    if (!MeshFitsFile(build.vertices.size(), kept.triangles, size)) {
        build = MeshBuild();
        ReadRefused(read, OBJ_TOO_MANY_TRIANGLES);
        return -1;
    }
    CompactCheck check{};
    StartCompact(build.vertices.size(), build, check);
    for (size_t i = 0; i < kept.vertices.size(); ++i) {
        const tinyobj::index_t corner{kept.vertices[i], kept.normals.empty() ? -1 : kept.normals[i],
                                      kept.texCoords.empty() ? -1 : kept.texCoords[i]};
        CheckCorner(attrib, corner, build, check);
    }
    if (FinishCompact(build, check)) {
        ReserveLarge(build.triangles, kept.triangles);
        size_t next = 0;
        for (uint8_t count : kept.cornerCounts) {
            AddTriangleFan(build, kept.vertices.data() + next, count);
            next += count;
        }
        return 1;
    }
    if (!MeshFitsFile(build.vertices.size(), kept.triangles, size, FACE_RECORD_BYTES)) {
        build = MeshBuild();
        ReadRefused(read, OBJ_TOO_MANY_TRIANGLES);
        return -1;
    }
    ReserveLarge(build.faces, kept.triangles);
    BuildPlainFaces(attrib, kept, build);
    return 1;
}

} // namespace

int ReadPlainObj(const char* data, size_t size, MeshBuild& build, ModelRead& read)
{
    return ReadPlain(data, size, nullptr, nullptr, build, read);
}

namespace {

int FinishObj(MeshBuild& build, std::string& texturePath, ModelRead& read)
{
    if (FinishRead(build, read) == 0) {
        return 0;
    }
    read.textureFile.swap(texturePath);
    return 1;
}

int ReadObj(const char* data, size_t size, const std::string& folder, std::vector<char>* bytes, LoadProgress* progress,
            ModelRead& read)
{
    MeshBuild build;
    std::string texturePath;
    try {
        const int plain = ReadPlain(data, size, bytes, progress, build, read);
        if (plain < 0) {
            return 0;
        }
        if (plain > 0) {
            return FinishObj(build, texturePath, read);
        }
        if (const char* refusal = CheckObjText(data, size)) {
            return ReadRefused(read, refusal);
        }
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        if (!ParseObj(data, size, folder, attrib, shapes, materials)) {
            std::vector<char> copy;
            attrib = tinyobj::attrib_t();
            shapes.clear();
            materials.clear();
            if (!DropEmptyNormalSlots(data, size, copy) || !ParseObj(copy.data(), copy.size(), folder, attrib, shapes, materials)) {
                return ReadRefused(read, "OBJ face with an index of 0 or a corner tinyobjloader cannot read");
            }
        }
        if (!ReportParsed(progress, size)) { // tinyobjloader reads in one call: reported when it returns
            return ReadRefused(read, READ_CANCELLED);
        }
        ReleaseBytes(bytes);
        size_t triangles = 0; // from the faces read, so the array is sized once
        for (const tinyobj::shape_t& shape : shapes) {
            for (unsigned char count : shape.mesh.num_face_vertices) {
                triangles += count > 2 ? count - 2u : 0u;
            }
        }
        if (!MeshFitsFile(attrib.vertices.size() / 3, triangles, size)) {
            return ReadRefused(read, OBJ_TOO_MANY_TRIANGLES);
        }
        const std::string textureName = TextureName(shapes, materials);
        if (!textureName.empty() && JoinCompanion(folder, textureName, &texturePath) != COMPANION_INSIDE) {
            texturePath.clear();
        }
        // What the mesh does not take is let go of before it is built.
        if (attrib.colors.size() == attrib.vertices.size()) {
            ReserveLarge(build.vertexColors, attrib.colors.size() / 3);
            for (size_t i = 0; i + 2 < attrib.colors.size(); i += 3) {
                build.vertexColors.push_back(VertexColor{ChannelFromUnit(attrib.colors[i]), ChannelFromUnit(attrib.colors[i + 1]),
                                                         ChannelFromUnit(attrib.colors[i + 2]), 255});
            }
        }
        std::vector<float>().swap(attrib.colors);
        for (tinyobj::shape_t& shape : shapes) {
            std::vector<int>().swap(shape.mesh.material_ids);
            std::vector<unsigned int>().swap(shape.mesh.smoothing_group_ids);
        }
        ReserveLarge(build.vertices, attrib.vertices.size() / 3);
        for (size_t i = 0; i + 2 < attrib.vertices.size(); i += 3) {
            build.vertices.push_back(ModelVertex(FromYUp(attrib.vertices[i], attrib.vertices[i + 1], attrib.vertices[i + 2])));
        }
        std::vector<tinyobj::real_t>().swap(attrib.vertices);
        CompactCheck check{};
        StartCompact(build.vertices.size(), build, check);
        for (const tinyobj::shape_t& shape : shapes) {
            size_t corners = 0;
            for (unsigned char count : shape.mesh.num_face_vertices) {
                corners += count;
            }
            if (corners != shape.mesh.indices.size()) {
                return ReadRefused(read, OBJ_FACE_TOO_LARGE);
            }
            for (const tinyobj::index_t& corner : shape.mesh.indices) {
                CheckCorner(attrib, corner, build, check);
            }
        }
        if (FinishCompact(build, check)) {
            ReserveLarge(build.triangles, triangles);
            std::vector<int32_t> corners;
            for (tinyobj::shape_t& shape : shapes) {
                size_t next = 0;
                for (unsigned char count : shape.mesh.num_face_vertices) {
                    corners.clear();
                    for (size_t i = next; i < next + count; ++i) {
                        corners.push_back(shape.mesh.indices[i].vertex_index);
                    }
                    AddTriangleFan(build, corners.data(), corners.size());
                    next += count;
                }
                shape.mesh = tinyobj::mesh_t();
            }
            return FinishObj(build, texturePath, read);
        }
        if (!MeshFitsFile(build.vertices.size(), triangles, size, FACE_RECORD_BYTES)) {
            return ReadRefused(read, OBJ_TOO_MANY_TRIANGLES);
        }
        ReserveLarge(build.faces, triangles);
        for (tinyobj::shape_t& shape : shapes) {
            if (!AddShape(attrib, shape.mesh, build)) {
                return ReadRefused(read, OBJ_FACE_TOO_LARGE);
            }
            shape.mesh = tinyobj::mesh_t();
        }
    } catch (const std::bad_alloc&) {
        return ReadRefused(read, "not enough memory for the model");
    } catch (const std::exception&) {
        return ReadRefused(read, "OBJ file tinyobjloader cannot read");
    }
    return FinishObj(build, texturePath, read);
}

} // namespace

int ReadObjModel(ModelInput& input, ModelRead& read)
{
    const uint64_t size = input.bytes.size();
    const int loaded = ReadObj(input.bytes.data(), size, input.folder, &input.bytes, input.progress, read);
    if (loaded != 0) {
        ReportParsed(input.progress, size); // the tail after the last line reported
    }
    return loaded;
}
