// The ASE model reader. It reads line by line and acts on the first token of a line, compared
// without letter case. Blocks and lists end at their own closing "}", so node blocks of any length,
// files without a *SCENE block, colour lists, mapping channels and animation read alike.
#include "scene/ase_reader.h"

#include "geometry/visibility.h"
#include "scene/ase_text.h"
#include "scene/scene.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int32_t meshObjectCount = 0;
int normalsSupplied = 0;

namespace {

// A list entry needs a line of its own, a character and a newline at least. Counts are capped by
// what the rest of the file could hold, so a huge count in a small file allocates little; the
// entries a file announces but does not give stay zero.
constexpr int64_t MIN_ENTRY_BYTES = 2;

// Which normals the file gave a face: bits 0 to 2 for its corners, this bit for the face normal.
constexpr uint8_t FACE_NORMAL_GIVEN = 8;

// The file's corners A, B, C are the face's corners 0, 2, 1: the winding is reversed.
constexpr int CORNER_OF_FILE_CORNER[3] = {0, 2, 1};

const Vertex MODEL_VERTEX_ZERO = {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0};

struct AseParse {
    TextReader reader;
    int64_t entryBudget;               // list entries the whole file could hold
    int64_t textureEntriesAllocated;   // texture-vertex table entries, over all tables of the load
    std::vector<uint8_t> normalsGiven; // per face, the bits above
};

// The mesh being read: its vertices are modelVertices[vertexBase, vertexBase + vertexTotal) and
// its faces faces[faceBase, faceBase + faceTotal).
struct MeshRead {
    int32_t vertexBase;
    int32_t vertexTotal;
    int32_t faceBase;
    int32_t faceTotal;
    bool vertexCountRead;
    bool faceCountRead;
    std::vector<TexCoord> textureVertices;
    int32_t textureFaceLimit; // -1 until a *MESH_NUMTVFACES line: then every face may have one
    int64_t faceNormalsRead;
    int32_t normalFace;       // face that *MESH_VERTEXNORMAL lines go to, -1 none
    int cornerNormalsRead;
};

int32_t CappedCount(const AseParse& parse, int32_t announced, int64_t alreadyAllocated)
{
    int64_t remaining = (parse.reader.end - parse.reader.next) / MIN_ENTRY_BYTES + 1;
    int64_t count = std::min<int64_t>({announced, remaining, parse.entryBudget - alreadyAllocated});
    return count > 0 ? static_cast<int32_t>(count) : 0;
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
        bool blockRead = readLine(keyword, rest);
        if (!blockRead && LineOpensBlock(line)) {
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
    mesh.vertexTotal = CappedCount(parse, ScanCount(rest), vertexCount);
    vertexCount += mesh.vertexTotal;
    modelVertices.resize(static_cast<size_t>(vertexCount), MODEL_VERTEX_ZERO);
}

void ReadFaceCount(AseParse& parse, MeshRead& mesh, TextLine rest)
{
    mesh.faceCountRead = true;
    mesh.faceTotal = CappedCount(parse, ScanCount(rest), faceCount);
    faceCount += mesh.faceTotal;
    faces.resize(static_cast<size_t>(faceCount)); // value-initialised: zero, filled like memset
    parse.normalsGiven.resize(static_cast<size_t>(faceCount), 0);
}

// "%s%d%f%f%f": number (not used: vertices go in line order), X, Y, Z stored as (X, Z, Y).
void ReadVertex(const MeshRead& mesh, int64_t entry, TextLine rest)
{
    if (entry >= mesh.vertexTotal) {
        return;
    }
    Vertex& vertex = modelVertices[static_cast<size_t>(mesh.vertexBase + entry)];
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
void ReadFace(const MeshRead& mesh, int64_t entry, TextLine rest)
{
    if (entry >= mesh.faceTotal) {
        return;
    }
    Face& face = faces[static_cast<size_t>(mesh.faceBase + entry)];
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

// "%s%d%f%f": number (not used), u, v; the third coordinate is not read.
void ReadTextureVertex(MeshRead& mesh, int64_t entry, TextLine rest)
{
    if (entry >= static_cast<int64_t>(mesh.textureVertices.size())) {
        return;
    }
    TexCoord& texCoord = mesh.textureVertices[static_cast<size_t>(entry)];
    int32_t number = 0;
    if (ScanInt(rest, &number) && ScanFloat(rest, &texCoord.u)) {
        ScanFloat(rest, &texCoord.v);
    }
}

// "%s%d%d%d%d": number (not used), texture-vertex indices of A, B, C. The k-th texture face of a
// mesh goes to its k-th face; an index outside the table leaves that corner at (0, 0).
void ReadTextureFace(const MeshRead& mesh, int64_t entry, TextLine rest)
{
    int32_t limit = mesh.textureFaceLimit < 0 ? mesh.faceTotal : mesh.textureFaceLimit;
    if (entry >= limit) {
        return;
    }
    Face& face = faces[static_cast<size_t>(mesh.faceBase + entry)];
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
            ScanNormal(rest, faces[static_cast<size_t>(mesh.normalFace)].faceNormal);
            parse.normalsGiven[static_cast<size_t>(mesh.normalFace)] |= FACE_NORMAL_GIVEN;
        }
    } else if (TokenIs(keyword, "*MESH_VERTEXNORMAL")) {
        if (mesh.normalFace < 0 || mesh.cornerNormalsRead >= 3) {
            return;
        }
        int corner = CORNER_OF_FILE_CORNER[mesh.cornerNormalsRead++];
        ScanNormal(rest, faces[static_cast<size_t>(mesh.normalFace)].normal[corner]);
        parse.normalsGiven[static_cast<size_t>(mesh.normalFace)] |= static_cast<uint8_t>(1 << corner);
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
        ReadList(parse, "*MESH_VERTEX", [&](int64_t entry, TextLine entryRest) { ReadVertex(mesh, entry, entryRest); });
        return true;
    } else if (TokenIs(keyword, "*MESH_FACE_LIST")) {
        ReadList(parse, "*MESH_FACE", [&](int64_t entry, TextLine entryRest) { ReadFace(mesh, entry, entryRest); });
        return true;
    } else if (TokenIs(keyword, "*MESH_NUMTVERTEX")) {
        // Tables are budgeted over the whole load, so repeated count lines cannot cost time
        // in proportion to the file's size each.
        int32_t count = CappedCount(parse, ScanCount(rest), parse.textureEntriesAllocated);
        parse.textureEntriesAllocated += count;
        mesh.textureVertices.assign(static_cast<size_t>(count), TexCoord{});
    } else if (TokenIs(keyword, "*MESH_TVERTLIST")) {
        ReadList(parse, "*MESH_TVERT", [&](int64_t entry, TextLine entryRest) { ReadTextureVertex(mesh, entry, entryRest); });
        return true;
    } else if (TokenIs(keyword, "*MESH_NUMTVFACES")) {
        mesh.textureFaceLimit = std::min(ScanCount(rest), mesh.faceTotal);
    } else if (TokenIs(keyword, "*MESH_TFACELIST")) {
        ReadList(parse, "*MESH_TFACE", [&](int64_t entry, TextLine entryRest) { ReadTextureFace(mesh, entry, entryRest); });
        return true;
    } else if (TokenIs(keyword, "*MESH_NORMALS")) {
        normalsSupplied = 1;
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
    mesh.vertexBase = vertexCount;
    mesh.faceBase = faceCount;
    mesh.textureFaceLimit = -1;
    mesh.normalFace = -1;
    ++meshObjectCount;
    ReadBlock(parse, [&](const TextToken& keyword, TextLine rest) { return ReadMeshLine(parse, mesh, keyword, rest); });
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

// Empties the mesh arrays but keeps their memory for the model being read: touching fresh pages
// for a large model costs more than parsing it. Memory far beyond the new model is given back
// once it is read (see ReleaseSurplus).
void ClearMesh()
{
    modelVertices.clear();
    eyeVertices.clear();
    screenVertices.clear();
    faces.clear();
    vertexCount = 0;
    faceCount = 0;
}

template <typename T>
void ReleaseSurplus(std::vector<T>& array)
{
    if (array.capacity() / 2 > array.size()) {
        std::vector<T>(array).swap(array);
    }
}

// Faces that no normals block reached (a mesh without one, beside a mesh with one) get normals
// from their positions; corners without a vertex normal of their own take their face's normal.
void CompleteFileNormals(const std::vector<uint8_t>& normalsGiven)
{
    size_t count = static_cast<size_t>(faceCount);
    bool someFaceMissing = false;
    for (size_t i = 0; i < count; ++i) {
        someFaceMissing = someFaceMissing || (normalsGiven[i] & FACE_NORMAL_GIVEN) == 0;
    }
    if (someFaceMissing) {
        std::vector<Face> fromFile(faces);
        ComputeFaceNormals();
        CopyFaceNormalsToCorners();
        for (size_t i = 0; i < count; ++i) {
            if (normalsGiven[i] & FACE_NORMAL_GIVEN) {
                faces[i].faceNormal = fromFile[i].faceNormal;
            }
            for (int corner = 0; corner < 3; ++corner) {
                if (normalsGiven[i] & (1 << corner)) {
                    faces[i].normal[corner] = fromFile[i].normal[corner];
                }
            }
        }
    }
    for (size_t i = 0; i < count; ++i) {
        for (int corner = 0; corner < 3; ++corner) {
            if ((normalsGiven[i] & (1 << corner)) == 0) {
                faces[i].normal[corner] = faces[i].faceNormal;
            }
        }
    }
}

// After the read: a face naming a vertex outside the model gets corners 0, 0, 0 and zero normals,
// so culling never shows it; then the normals, and the eye and screen arrays.
void FinishMesh(const AseParse& parse)
{
    if (vertexCount == 0) {
        std::vector<Face>().swap(faces);
        faceCount = 0;
    }
    std::vector<size_t> outside;
    for (size_t i = 0; i < static_cast<size_t>(faceCount); ++i) {
        Face& face = faces[i];
        for (int32_t index : face.vertex) {
            if (index < 0 || index >= vertexCount) {
                face.vertex[0] = face.vertex[1] = face.vertex[2] = 0;
                outside.push_back(i);
                break;
            }
        }
    }
    if (normalsSupplied) {
        CompleteFileNormals(parse.normalsGiven);
    } else {
        ComputeFaceNormals();
        CopyFaceNormalsToCorners();
    }
    for (size_t i : outside) {
        faces[i].faceNormal = Vec3{0.0f, 0.0f, 0.0f};
        for (Vec3& normal : faces[i].normal) {
            normal = Vec3{0.0f, 0.0f, 0.0f};
        }
    }
    eyeVertices.assign(static_cast<size_t>(vertexCount), Vertex{});
    screenVertices.assign(static_cast<size_t>(vertexCount), Vertex{});
    ReleaseSurplus(modelVertices);
    ReleaseSurplus(eyeVertices);
    ReleaseSurplus(screenVertices);
    ReleaseSurplus(faces);
}

bool StartsWithAseHeader(TextReader reader)
{
    TextLine line;
    TextLine rest;
    TextToken keyword{};
    return ReadKeywordLine(reader, line, keyword, rest) && TokenIs(keyword, "*3DSMAX_ASCIIEXPORT");
}

} // namespace

int LoadAseModelFromMemory(const char* data, size_t size)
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
    if (size == 0 || !StartsWithAseHeader(parse.reader)) {
        return 0; // not an ASE export: the current model stays
    }
    parse.entryBudget = std::min<int64_t>(static_cast<int64_t>(size / MIN_ENTRY_BYTES) + 1, INT32_MAX);

    ClearMesh();
    meshObjectCount = 0;
    normalsSupplied = 0;
    ParseAse(parse);
    FinishMesh(parse);
    return 1;
}

int LoadAseModel(const char* fileName)
{
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        return 0;
    }
    std::vector<char> data;
    char chunk[1 << 16];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        data.insert(data.end(), chunk, chunk + got);
    }
    bool readFailed = std::ferror(file) != 0;
    std::fclose(file);
    if (readFailed) {
        return 0;
    }
    return LoadAseModelFromMemory(data.data(), data.size());
}
