// The ASE model reader. It reads line by line and acts on the first token of a line, compared
// without letter case. Blocks and lists end at their own closing "}", so node blocks of any length,
// files without a *SCENE block, colour lists, mapping channels and animation read alike.
#include "formats/ase_reader.h"

#include "files/system_text.h"
#include "formats/ase_text.h"
#include "formats/mesh_builder.h"
#include "formats/reader_support.h"
#include "scene/model_texture.h"
#include "scene/scene.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

namespace {

// Memory. Every count the file announces is paid from one budget of ASE_BUDGET_BYTES_PER_TEXT_BYTE
// bytes per byte of (decoded) text plus MESH_BUDGET_SLACK, priced at what the entries will cost
// once the model is installed: a vertex three times (model space, and twice over for the frame's
// corner records and the OpenGL mode's eye positions), a face
// once with its byte of normal flags and what the commit makes of it beside the record
// (COMMIT_BYTES_PER_FACE_RECORD), a texture vertex while its mesh is read. Growing an array
// holds its old and new blocks at once, so the new block must fit beside everything already held.
// A count the budget cannot pay is cut, and list entries past the cut are passed over; the
// entries a file announces but does not give stay zero as far as the budget goes. An exporter
// writes 30 bytes and more per entry, so only a file that announces far more entries than its
// bytes could give reads fewer than it names. The peak of a load from memory is the text, the
// budget and a few small blocks: at most 9 times the file's size plus 1 MB (README, "Memory"); a
// file is read in blocks (ase_text.h), so its peak is the budget and one block.
constexpr int64_t ASE_BUDGET_BYTES_PER_TEXT_BYTE = 8;
constexpr int64_t MESH_BUDGET_SLACK = 64 * 1024;
constexpr int64_t VERTEX_COST = 3 * static_cast<int64_t>(sizeof(Vertex));
constexpr int64_t FACE_COST = static_cast<int64_t>(sizeof(Face) + 1 + COMMIT_BYTES_PER_FACE_RECORD);
constexpr int64_t TEXTURE_VERTEX_COST = static_cast<int64_t>(sizeof(TexCoord));

// The file's corners A, B, C are the face's corners 0, 2, 1: the winding is reversed.
constexpr int CORNER_OF_FILE_CORNER[3] = {0, 2, 1};

const Vertex MODEL_VERTEX_ZERO = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0};

struct AseParse {
    TextReader reader;
    int64_t budget;                             // bytes the load may hold, see ASE_BUDGET_BYTES_PER_TEXT_BYTE
    const std::vector<TexCoord>* textureTable;  // the mesh being read's texture vertices, or null
    MeshBuild build;                            // normalsGiven: per face, which normals the file gave
    bool normalsSupplied;                       // a *MESH_NORMALS block was read
    int32_t meshObjects;                        // the *MESH blocks read
};

// The mesh being read: its vertices are build.vertices[vertexBase, vertexBase + vertexTotal) and
// its faces build.faces[faceBase, faceBase + faceTotal), made as the lists reach them.
struct MeshRead {
    int32_t vertexBase;
    int32_t vertexTotal;
    int32_t faceBase;
    int32_t faceTotal;
    bool vertexCountRead;
    bool faceCountRead;
    // Grown to the highest entry the list gives: the entries announced but not given read as
    // (0, 0) either way, so the table holds only what the file holds.
    std::vector<TexCoord> textureVertices;
    int32_t textureVertexTotal; // announced
    int32_t textureFaceLimit; // -1 until a *MESH_NUMTVFACES line: then every face may have one
    int64_t faceNormalsRead;
    int32_t normalFace;       // face that *MESH_VERTEXNORMAL lines go to, -1 none
    int cornerNormalsRead;
};

// Bytes the load holds now, the eye and screen copies of the vertices and what the commit will
// make of the face records included.
int64_t HeldBytes(const AseParse& parse)
{
    const MeshBuild& build = parse.build;
    int64_t held = static_cast<int64_t>(build.vertices.capacity() * sizeof(Vertex)) +
                   static_cast<int64_t>(build.vertices.size()) * (VERTEX_COST - static_cast<int64_t>(sizeof(Vertex))) +
                   static_cast<int64_t>(build.faces.capacity() * (sizeof(Face) + COMMIT_BYTES_PER_FACE_RECORD) +
                                        build.normalsGiven.capacity());
    if (parse.textureTable != nullptr) {
        held += static_cast<int64_t>(parse.textureTable->capacity()) * TEXTURE_VERTEX_COST;
    }
    return held;
}

// Grows array by up to wanted entries and returns how many it grew by: as many as the budget
// pays for. entryCost is what an entry costs in all, its slot in array included. When the array
// moves to a larger block, the old block is held until the move is done; the capacity doubles
// while the budget allows, so a file of many meshes moves each entry a few times only.
// With fill false the entries are only reserved: the caller makes them (see FaceAt).
template <typename T>
int64_t GrowWithinBudget(AseParse& parse, std::vector<T>& array, int64_t wanted, int64_t entryCost, const T& value,
                         bool fill = true)
{
    const int64_t slotBytes = static_cast<int64_t>(sizeof(T));
    const int64_t otherBytes = entryCost - slotBytes; // held elsewhere, per entry
    const int64_t size = static_cast<int64_t>(array.size());
    const int64_t capacity = static_cast<int64_t>(array.capacity());
    const int64_t free = parse.budget - HeldBytes(parse);
    wanted = std::min(wanted, int64_t{INT32_MAX} - size);
    if (wanted <= 0 || free <= 0) {
        return 0;
    }
    // In place, up to the capacity.
    int64_t inPlace = std::min(wanted, capacity - size);
    if (otherBytes > 0) {
        inPlace = std::min(inPlace, free / otherBytes);
    }
    // In a new block of exactly size + count slots, beside the old block.
    int64_t moved = std::min(wanted, (free - size * slotBytes) / entryCost);
    int64_t count = std::max<int64_t>({inPlace, moved, 0});
    if (size + count > capacity) {
        int64_t newCapacity = std::max(size + count, 2 * capacity);
        if (newCapacity * slotBytes + count * otherBytes > free) {
            newCapacity = size + count;
        }
        ReserveLarge(array, static_cast<size_t>(newCapacity));
    }
    if (fill) {
        array.resize(static_cast<size_t>(size + count), value);
    }
    return count;
}

// The most entries of entryCost that the text after the current line could pay for: a count is
// cut by what the rest of the file could hold, so a huge count near the end allocates little.
int64_t RemainingCap(const AseParse& parse, int64_t entryCost)
{
    const auto left = static_cast<int64_t>(std::min<uint64_t>(TextLeft(parse.reader), INT64_MAX / 16));
    return left * ASE_BUDGET_BYTES_PER_TEXT_BYTE / entryCost + 1;
}

// The first token of a line was read into keyword; rest is the line after it.
bool ReadKeywordLine(TextReader& reader, TextLine& line, TextToken& keyword, TextLine& rest)
{
    if (!ReadTextLine(reader, line)) {
        return false;
    }
    rest = line;
    ScanToken(rest, &keyword); // a line from ReadTextLine always holds a token
    return true;
}

// Passes over the rest of a block whose opening line has been read, nested blocks included.
void SkipBlock(AseParse& parse)
{
    int64_t depth = 1;
    TextLine line;
    TextLine rest;
    TextToken keyword{};
    while (ReadKeywordLine(parse.reader, line, keyword, rest)) {
        if (TokenIs(keyword, "}")) {
            if (--depth == 0) {
                return;
            }
        } else if (LineOpensBlock(line)) {
            ++depth;
        }
    }
}

// Reads the lines directly inside a block up to its closing "}" (or the end of the file).
// readLine(keyword, rest) sees each of them and returns true when it has read the block that its
// line opens; every other block is passed over whole.
template <typename ReadLine>
void ReadBlock(AseParse& parse, ReadLine readLine)
{
    TextLine line;
    TextLine rest;
    TextToken keyword{};
    while (ReadKeywordLine(parse.reader, line, keyword, rest)) {
        if (TokenIs(keyword, "}")) {
            return;
        }
        const bool opens = LineOpensBlock(line); // before readLine reads on: a file's block moves
        bool blockRead = readLine(keyword, rest);
        if (!blockRead && opens) {
            SkipBlock(parse);
        }
    }
}

// Reads a list block: each line whose keyword is entryKeyword goes to readEntry with its running
// number, starting at 0.
template <typename ReadEntry>
void ReadList(AseParse& parse, const char* entryKeyword, ReadEntry readEntry)
{
    int64_t entry = 0;
    ReadBlock(parse, [&](const TextToken& keyword, TextLine rest) {
        if (TokenIs(keyword, entryKeyword)) {
            readEntry(entry++, rest);
        }
        return false;
    });
}

// A file index plus a base, kept only when it fits int32; -1 otherwise (outside the model).
int32_t OffsetIndex(int32_t index, int32_t base)
{
    int64_t value = int64_t{index} + base;
    return (value >= 0 && value <= INT32_MAX) ? static_cast<int32_t>(value) : -1;
}

// "%s%d": the count of a count line. A missing or negative count is 0.
int32_t ScanCount(TextLine rest)
{
    int32_t count = 0;
    ScanInt(rest, &count);
    return count > 0 ? count : 0;
}

void ReadVertexCount(AseParse& parse, MeshRead& mesh, TextLine rest)
{
    mesh.vertexCountRead = true;
    int64_t wanted = std::min<int64_t>(ScanCount(rest), RemainingCap(parse, VERTEX_COST));
    mesh.vertexTotal = static_cast<int32_t>(GrowWithinBudget(parse, parse.build.vertices, wanted, VERTEX_COST, MODEL_VERTEX_ZERO));
}

void ReadFaceCount(AseParse& parse, MeshRead& mesh, TextLine rest)
{
    mesh.faceCountRead = true;
    int64_t wanted = std::min<int64_t>(ScanCount(rest), RemainingCap(parse, FACE_COST));
    // Only reserved here: FaceAt makes each face, zero, when a list reaches it.
    mesh.faceTotal = static_cast<int32_t>(GrowWithinBudget(parse, parse.build.faces, wanted, FACE_COST, Face{}, false));
    parse.build.normalsGiven.resize(static_cast<size_t>(mesh.faceBase) + static_cast<size_t>(mesh.faceTotal), 0);
}

// The mesh's faces are reserved when their count is read and made as the lists reach them, in
// place: a large mesh's records are written once, not zeroed first and filled later. Entries a
// list skips, and those after its last, are zero (MakeFacesUpTo at the mesh's end).
void MakeFacesUpTo(AseParse& parse, size_t end)
{
    if (parse.build.faces.size() < end) {
        parse.build.faces.resize(end); // within the reserved block: never moves, never throws
    }
}

// Face entry of the mesh being read; entry < mesh.faceTotal.
Face& FaceAt(AseParse& parse, const MeshRead& mesh, int64_t entry)
{
    const size_t index = static_cast<size_t>(mesh.faceBase + entry);
    if (index == parse.build.faces.size()) {
        parse.build.faces.emplace_back();
    } else {
        MakeFacesUpTo(parse, index + 1);
    }
    return parse.build.faces[index];
}

// "%s%d%f%f%f": number (not used: vertices go in line order), X, Y, Z stored as (X, Z, Y).
void ReadVertex(AseParse& parse, const MeshRead& mesh, int64_t entry, TextLine rest)
{
    if (entry >= mesh.vertexTotal) {
        return;
    }
    Vertex& vertex = parse.build.vertices[static_cast<size_t>(mesh.vertexBase + entry)];
    int32_t number = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    if (!ScanInt(rest, &number) || !ScanFloat(rest, &x)) {
        return;
    }
    vertex.x = x;
    if (!ScanFloat(rest, &y)) {
        return;
    }
    vertex.z = y;
    if (ScanFloat(rest, &z)) {
        vertex.y = z;
    }
}

// "%s%s%s%d%s%d%s%d": number with its colon, "A:", A, "B:", B, "C:", C. A label glued to its
// number ("A:0") is one token, so the scan stops there and the corner keeps index 0.
void ReadFace(AseParse& parse, const MeshRead& mesh, int64_t entry, TextLine rest)
{
    if (entry >= mesh.faceTotal) {
        return;
    }
    Face& face = FaceAt(parse, mesh, entry);
    TextToken passedOver{};
    if (!ScanToken(rest, &passedOver)) {
        return;
    }
    for (int fileCorner = 0; fileCorner < 3; ++fileCorner) {
        int32_t index = 0;
        if (!ScanToken(rest, &passedOver) || !ScanInt(rest, &index)) {
            return;
        }
        face.vertex[CORNER_OF_FILE_CORNER[fileCorner]] = OffsetIndex(index, mesh.vertexBase);
    }
}

// "%s%d%f%f": number (not used), u, v; the third coordinate is not read. An entry the table
// cannot grow to (over the budget) is passed over and reads as (0, 0).
void ReadTextureVertex(AseParse& parse, MeshRead& mesh, int64_t entry, TextLine rest)
{
    int32_t number = 0;
    float u = 0.0f;
    if (entry >= mesh.textureVertexTotal || !ScanInt(rest, &number) || !ScanFloat(rest, &u)) {
        return;
    }
    std::vector<TexCoord>& table = mesh.textureVertices;
    if (entry >= static_cast<int64_t>(table.size())) {
        int64_t wanted = entry + 1 - static_cast<int64_t>(table.size());
        if (GrowWithinBudget(parse, table, wanted, TEXTURE_VERTEX_COST, TexCoord{}) < wanted) {
            return;
        }
    }
    TexCoord& texCoord = table[static_cast<size_t>(entry)];
    texCoord.u = u;
    ScanFloat(rest, &texCoord.v);
}

// "%s%d%d%d%d": number (not used), texture-vertex indices of A, B, C. The k-th texture face of a
// mesh goes to its k-th face; an index outside the table leaves that corner at (0, 0).
void ReadTextureFace(AseParse& parse, const MeshRead& mesh, int64_t entry, TextLine rest)
{
    int32_t limit = mesh.textureFaceLimit < 0 ? mesh.faceTotal : mesh.textureFaceLimit;
    if (entry >= limit) {
        return;
    }
    Face& face = FaceAt(parse, mesh, entry);
    int32_t number = 0;
    if (!ScanInt(rest, &number)) {
        return;
    }
    for (int fileCorner = 0; fileCorner < 3; ++fileCorner) {
        int32_t index = 0;
        if (!ScanInt(rest, &index)) {
            return;
        }
        if (index >= 0 && static_cast<size_t>(index) < mesh.textureVertices.size()) {
            face.texCoord[CORNER_OF_FILE_CORNER[fileCorner]] = mesh.textureVertices[static_cast<size_t>(index)];
        }
    }
}

// "%s%d%f%f%f": number (not used), X, Y, Z stored as (X, Z, Y); a missing value leaves its field.
void ScanNormal(TextLine rest, Vec3& normal)
{
    int32_t number = 0;
    float value = 0.0f;
    if (!ScanInt(rest, &number) || !ScanFloat(rest, &value)) {
        return;
    }
    normal.x = value;
    if (!ScanFloat(rest, &value)) {
        return;
    }
    normal.z = value;
    if (ScanFloat(rest, &value)) {
        normal.y = value;
    }
}

// A *MESH_FACENORMAL line starts the next face of the mesh; up to three *MESH_VERTEXNORMAL lines
// after it give that face's corners A, B, C. Surplus entries are passed over.
void ReadNormalsLine(AseParse& parse, MeshRead& mesh, const TextToken& keyword, TextLine rest)
{
    if (TokenIs(keyword, "*MESH_FACENORMAL")) {
        int64_t entry = mesh.faceNormalsRead++;
        mesh.normalFace = entry < mesh.faceTotal ? static_cast<int32_t>(mesh.faceBase + entry) : -1;
        mesh.cornerNormalsRead = 0;
        if (mesh.normalFace >= 0) {
            ScanNormal(rest, FaceAt(parse, mesh, entry).faceNormal);
            parse.build.normalsGiven[static_cast<size_t>(mesh.normalFace)] |= FACE_NORMAL_GIVEN;
        }
    } else if (TokenIs(keyword, "*MESH_VERTEXNORMAL")) {
        if (mesh.normalFace < 0 || mesh.cornerNormalsRead >= 3) {
            return;
        }
        int corner = CORNER_OF_FILE_CORNER[mesh.cornerNormalsRead++];
        ScanNormal(rest, FaceAt(parse, mesh, mesh.normalFace - mesh.faceBase).normal[corner]);
        parse.build.normalsGiven[static_cast<size_t>(mesh.normalFace)] |= static_cast<uint8_t>(1 << corner);
    }
}

// Returns true when the line opened a block that was read here.
bool ReadMeshLine(AseParse& parse, MeshRead& mesh, const TextToken& keyword, TextLine rest)
{
    if (TokenIs(keyword, "*MESH_NUMVERTEX")) {
        if (!mesh.vertexCountRead) {
            ReadVertexCount(parse, mesh, rest);
        }
    } else if (TokenIs(keyword, "*MESH_NUMFACES")) {
        if (!mesh.faceCountRead) {
            ReadFaceCount(parse, mesh, rest);
        }
    } else if (TokenIs(keyword, "*MESH_VERTEX_LIST")) {
        ReadList(parse, "*MESH_VERTEX", [&](int64_t entry, TextLine entryRest) { ReadVertex(parse, mesh, entry, entryRest); });
        return true;
    } else if (TokenIs(keyword, "*MESH_FACE_LIST")) {
        ReadList(parse, "*MESH_FACE", [&](int64_t entry, TextLine entryRest) { ReadFace(parse, mesh, entry, entryRest); });
        return true;
    } else if (TokenIs(keyword, "*MESH_NUMTVERTEX")) {
        // A new table: nothing is allocated until its list gives entries.
        mesh.textureVertexTotal = ScanCount(rest);
        std::vector<TexCoord>().swap(mesh.textureVertices);
    } else if (TokenIs(keyword, "*MESH_TVERTLIST")) {
        ReadList(parse, "*MESH_TVERT", [&](int64_t entry, TextLine entryRest) { ReadTextureVertex(parse, mesh, entry, entryRest); });
        return true;
    } else if (TokenIs(keyword, "*MESH_NUMTVFACES")) {
        mesh.textureFaceLimit = std::min(ScanCount(rest), mesh.faceTotal);
    } else if (TokenIs(keyword, "*MESH_TFACELIST")) {
        ReadList(parse, "*MESH_TFACE", [&](int64_t entry, TextLine entryRest) { ReadTextureFace(parse, mesh, entry, entryRest); });
        return true;
    } else if (TokenIs(keyword, "*MESH_NORMALS")) {
        parse.normalsSupplied = true;
        ReadBlock(parse, [&](const TextToken& normalKeyword, TextLine normalRest) {
            ReadNormalsLine(parse, mesh, normalKeyword, normalRest);
            return false;
        });
        return true;
    }
    return false;
}

void ReadMesh(AseParse& parse)
{
    MeshRead mesh{};
    mesh.vertexBase = static_cast<int32_t>(parse.build.vertices.size());
    mesh.faceBase = static_cast<int32_t>(parse.build.faces.size());
    mesh.textureFaceLimit = -1;
    mesh.normalFace = -1;
    ++parse.meshObjects;
    parse.textureTable = &mesh.textureVertices;
    ReadBlock(parse, [&](const TextToken& keyword, TextLine rest) { return ReadMeshLine(parse, mesh, keyword, rest); });
    MakeFacesUpTo(parse, static_cast<size_t>(mesh.faceBase) + static_cast<size_t>(mesh.faceTotal));
    parse.textureTable = nullptr;
}

// An object's first *MESH block directly inside it is its mesh; node blocks, animation (whose
// frames hold *MESH blocks of their own) and everything else are passed over.
void ReadObject(AseParse& parse)
{
    bool meshRead = false;
    ReadBlock(parse, [&](const TextToken& keyword, TextLine) {
        if (meshRead || !TokenIs(keyword, "*MESH")) {
            return false;
        }
        meshRead = true;
        ReadMesh(parse);
        return true;
    });
}

void ParseAse(AseParse& parse)
{
    TextLine line;
    TextLine rest;
    TextToken keyword{};
    while (ReadKeywordLine(parse.reader, line, keyword, rest)) {
        if (TokenIs(keyword, "*GEOMOBJECT")) {
            ReadObject(parse);
        }
    }
}

// Reads the first line that holds a token: the file is an ASE export when it is the header.
bool ReadAseHeader(TextReader& reader)
{
    TextLine line;
    TextLine rest;
    TextToken keyword{};
    return ReadKeywordLine(reader, line, keyword, rest) && TokenIs(keyword, "*3DSMAX_ASCIIEXPORT");
}

// The budget of a text of textBytes bytes.
int64_t BudgetFor(uint64_t textBytes)
{
    return static_cast<int64_t>(std::min<uint64_t>(textBytes, INT64_MAX / 16)) * ASE_BUDGET_BYTES_PER_TEXT_BYTE +
           MESH_BUDGET_SLACK;
}

constexpr const char* NOT_AN_EXPORT = "not a 3DS MAX ASE export";
constexpr const char* OUT_OF_MEMORY = "not enough memory for the model";
constexpr const char* CANNOT_OPEN = "the file cannot be opened";

// Hands what the parse read over to read (the loader checks that every number is finite as it
// installs it, as for the other formats).
int FinishParse(AseParse& parse, ModelRead& read)
{
    if (!parse.normalsSupplied) {
        std::vector<uint8_t>().swap(parse.build.normalsGiven);
    }
    read.normalsFromFile = parse.normalsSupplied;
    read.meshObjects = parse.meshObjects;
    read.mesh = std::move(parse.build);
    return 1;
}

int ParseText(const char* data, size_t size, ModelRead& read)
{
    std::vector<char> decoded;
    if (DecodeUtf16Text(data, size, decoded)) {
        data = decoded.data();
        size = decoded.size();
    } else if (size >= 3 && data[0] == '\xEF' && data[1] == '\xBB' && data[2] == '\xBF') {
        data += 3; // UTF-8 byte-order mark
        size -= 3;
    }
    AseParse parse{};
    parse.reader = TextReader{data, data + size};
    if (size == 0 || !ReadAseHeader(parse.reader)) {
        return ReadRefused(read, NOT_AN_EXPORT);
    }
    parse.budget = BudgetFor(size);
    ParseAse(parse);
    return FinishParse(parse, read);
}

bool StartsWithUtf16Mark(const char* data, size_t size)
{
    return size >= 2 && ((data[0] == '\xFF' && data[1] == '\xFE') || (data[0] == '\xFE' && data[1] == '\xFF'));
}

// The file read in blocks: the text's bytes never count against the load. The model is the one
// the same bytes give from memory. Returns -1 (and reads nothing) for a file this cannot read in
// blocks: one whose size cannot be told, or UTF-16 text.
int ParseFile(std::FILE* file, const TextWatch& watch, LoadProgress* progress, ModelRead& read)
{
    const uint64_t fileBytes = OpenFileBytes(file);
    if (fileBytes == 0) {
        return -1;
    }
    AseParse parse{};
    TextSource source{};
    source.watch = watch;
    source.progress = progress;
    if (!StartTextSource(file, fileBytes, source, parse.reader)) {
        read.opened = false; // a folder opens on some systems, and its first read fails
        return ReadRefused(read, CANNOT_OPEN);
    }
    const char* start = parse.reader.next;
    const size_t first = static_cast<size_t>(parse.reader.end - start);
    if (StartsWithUtf16Mark(start, first)) {
        return -1;
    }
    uint64_t textBytes = fileBytes;
    if (first >= 3 && start[0] == '\xEF' && start[1] == '\xBB' && start[2] == '\xBF') {
        parse.reader.next += 3; // UTF-8 byte-order mark
        textBytes -= std::min<uint64_t>(textBytes, 3);
    }
    if (first == 0 || !ReadAseHeader(parse.reader)) {
        return ReadRefused(read, NOT_AN_EXPORT);
    }
    parse.budget = BudgetFor(textBytes);
    ParseAse(parse);
    if (source.cancelled) {
        return ReadRefused(read, READ_CANCELLED);
    }
    if (!FinishTextSource(source, parse.reader)) {
        read.opened = false; // a read error: the file could not be read, as if whole
        return ReadRefused(read, CANNOT_OPEN);
    }
    std::vector<char>().swap(source.buffer); // before the mesh is installed
    return FinishParse(parse, read);
}

// Running out of memory anywhere in a read refuses the file.
template <typename Read>
int GuardedRead(ModelRead& read, Read parse)
{
    try {
        return parse();
    } catch (const std::bad_alloc&) {
        read.mesh = MeshBuild();
        return ReadRefused(read, OUT_OF_MEMORY);
    }
}

bool StartsWithUtf8Mark(const char* data, size_t size)
{
    return size >= 3 && data[0] == '\xEF' && data[1] == '\xBB' && data[2] == '\xBF';
}

// The texture the first non-empty *BITMAP names: its last component in the model's folder.
// 3DS MAX writes the name in the system's ANSI code page, which files/system_text.h reads into
// UTF-8 (on Windows; elsewhere the bytes stay), before the name is split: a double-byte code page
// may hold '\' inside a character. A file marked as UTF-8 holds UTF-8.
void NameTexture(const AseBitmapScan& scan, const std::string& folder, bool utf8Marked, ModelRead& read)
{
    if (scan.found && !scan.name.empty()) {
        read.textureFile = folder + LastComponent(utf8Marked ? scan.name : SystemTextToUtf8(scan.name));
    }
}

int ReadAseText(const char* data, size_t size, const std::string& folder, ModelRead& read)
{
    if (GuardedRead(read, [&] { return ParseText(data, size, read); }) != 1) {
        return 0;
    }
    AseBitmapScan scan{};
    ScanAseBitmapName(scan, data, size, true);
    NameTexture(scan, folder, StartsWithUtf8Mark(data, size), read);
    return 1;
}

int ReadAseFile(const char* path, const std::string& folder, LoadProgress* progress, ModelRead& read)
{
    std::FILE* file = nullptr;
    uint64_t fileBytes = 0;
    if (OpenRegularFile(path, nullptr, &file, &fileBytes) != FILE_OPENED) {
        read.opened = false;
        return ReadRefused(read, CANNOT_OPEN);
    }
    AseBitmapScan scan{};
    bool fileStart = true; // the watch sees the file from its first byte
    bool utf8Marked = false;
    const TextWatch watch = [&](const char* data, size_t size, bool fileEnds) {
        if (fileStart && (size >= 3 || fileEnds)) {
            utf8Marked = StartsWithUtf8Mark(data, size);
            fileStart = false;
        }
        return ScanAseBitmapName(scan, data, size, fileEnds);
    };
    const int result = GuardedRead(read, [&] { return ParseFile(file, watch, progress, read); });
    std::fclose(file);
    if (result == 1) {
        NameTexture(scan, folder, utf8Marked, read);
    }
    if (result >= 0) {
        return result;
    }
    // Whole, as before: a file of untold size, or UTF-16 text.
    std::vector<char> data;
    if (!ReadWholeFile(path, data, nullptr, progress)) {
        if (progress != nullptr && progress->cancel.load(std::memory_order_relaxed)) {
            return ReadRefused(read, READ_CANCELLED);
        }
        read.opened = false;
        return ReadRefused(read, CANNOT_OPEN);
    }
    return ReadAseText(data.data(), data.size(), folder, read);
}

} // namespace

int ReadAseModel(ModelInput& input, ModelRead& read)
{
    if (input.path != nullptr) {
        return ReadAseFile(input.path, input.folder, input.progress, read);
    }
    // From memory the text is parsed in one pass, reported once it is done.
    const int loaded = ReadAseText(input.bytes.data(), input.bytes.size(), input.folder, read);
    if (loaded != 0) {
        ReportParsed(input.progress, input.bytes.size());
    }
    return loaded;
}
