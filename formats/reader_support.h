// What the readers share: the way a read is refused or finished, the file read into memory (only
// ever a regular file, and one a model names only inside its folder), and the mapping of the
// file's axes onto the engine's (the ASE reader's: stored X, Z, Y, corners 0, 2, 1).
#pragma once

#include "formats/mesh_builder.h"
#include "formats/model_read.h"
#include "files/file_open.h"
#include "files/file_paths.h" // FolderOf, JoinCompanion: every reader joins names the same way
#include "scene/scene.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Sets read.failure and returns 0, so a reader can `return ReadRefused(read, "...")`.
int ReadRefused(ModelRead& read, const char* reason);

// The reason of a read stopped by LoadProgress::cancel; the loader tells it from every other.
extern const char* const READ_CANCELLED;

// How often a reader's record loop reports: once every PROGRESS_RECORDS records (a power of two,
// so `(i & (PROGRESS_RECORDS - 1)) == 0`), a few hundred KB of a typical file.
constexpr uint64_t PROGRESS_RECORDS = 1u << 14;

// Records that the reader has parsed its input up to position (bytes from the file's start), or
// read the file that far (a reader reading in blocks reports both). Null progress does nothing.
// Both return false when the load is to stop: the reader then returns
// ReadRefused(read, READ_CANCELLED).
bool ReportParsed(LoadProgress* progress, uint64_t position);
bool ReportFileBytes(LoadProgress* progress, uint64_t position);

// A reader's input in memory, for reporting a place in it (ReportParsedAt) from deep in a loop.
struct ParseProgress {
    LoadProgress* progress;
    const char* start; // the input's first byte
};

inline bool ReportParsedAt(const ParseProgress& parse, const char* at)
{
    return ReportParsed(parse.progress, static_cast<uint64_t>(at - parse.start));
}

// Reads the whole of a regular file (file_open.h), in one block of the size it has when opened: a
// file that grows while read is cut there, one that shrinks gives what it had. False when it cannot
// be opened or read, is no regular file, or memory runs out; data is then empty and *access (when
// given) says why.
// progress (when given) learns the file's size and each block read, and a cancel stops the read
// (false, *access FILE_CANNOT_OPEN: the caller tells a cancel by progress->cancel).
bool ReadWholeFile(const char* path, std::vector<char>& data, FileAccess* access = nullptr,
                   LoadProgress* progress = nullptr);

// The same for a file a model names: path must also resolve to a place inside folder.
bool ReadFileInFolder(const char* path, const std::string& folder, std::vector<char>& data, FileAccess* access);

// The size of an open file, or 0 when it cannot be told; the file is left at its start.
uint64_t OpenFileBytes(std::FILE* file);

// Reads at most limit bytes from the start of a regular file; *fileBytes (when given) gets the
// file's size. False when it cannot be opened or read, as ReadWholeFile.
bool ReadFileHead(const char* path, size_t limit, std::vector<char>& head, FileAccess* access = nullptr,
                  uint64_t* fileBytes = nullptr);

// A Z-up file's point (3DS MAX's axes: STL) and a Y-up right-handed one (glTF, OBJ, PLY) in
// the engine's model space. A Y-up (x, y, z) is the Z-up (x, -z, y).
inline Vec3 FromZUp(float x, float y, float z)
{
    return Vec3{x, z, y};
}

inline Vec3 FromYUp(float x, float y, float z)
{
    return Vec3{x, y, -z};
}

inline Vertex ModelVertex(const Vec3& point)
{
    return Vertex{point.x, point.y, point.z, 1.0f, 0.0f, 0};
}

// Both mappings mirror the file, so a triangle's corners 0, 1, 2 in the file become the face's
// corners 0, 2, 1, and its front stays outside.
constexpr int FACE_CORNER_OF_FILE_CORNER[3] = {0, 2, 1};

// A face whose corners have the file's normals; its face normal is computed from the positions,
// which decide its front.
constexpr uint8_t CORNER_NORMALS_GIVEN = 7;

// Hands build over as the read's mesh (build is left empty) and records whether the file gave
// the normals of every face. Returns 1, or 0 with read.failure set when build has no vertices.
int FinishRead(MeshBuild& build, ModelRead& read);

// The mesh a file of inputBytes bytes may make: its arrays at most MESH_BYTES_PER_FILE_BYTE times
// the file plus MESH_BYTES_ALLOWANCE, a vertex priced at VERTEX_BYTES and a triangle at
// TRIANGLE_BYTES (the compact form) or FACE_RECORD_BYTES (a reader giving face records). Real
// files need far less (a binary PLY of triangles about 4 bytes of mesh per byte beside the
// allowance); polygons of thousands of corners, or a glTF node tree that repeats one mesh, could
// ask for far more from a small file.
constexpr uint64_t MESH_BYTES_PER_FILE_BYTE = 10;
constexpr uint64_t MESH_BYTES_ALLOWANCE = 100ull << 20;
// A vertex record with its eye and screen copies, and the normal, texture coordinate and colour
// a file may give it.
constexpr uint64_t VERTEX_BYTES = 3 * sizeof(Vertex) + sizeof(Vec3) + sizeof(TexCoord) + sizeof(VertexColor);
// An index triple and the normal a file may give the triangle.
constexpr uint64_t TRIANGLE_BYTES = sizeof(FaceCorners) + sizeof(Vec3);
constexpr uint64_t FACE_RECORD_BYTES = sizeof(Face) + 1; // and its normalsGiven byte
bool MeshFitsFile(uint64_t vertexTotal, uint64_t triangleTotal, uint64_t inputBytes,
                  uint64_t triangleBytes = TRIANGLE_BYTES);

// The most vertices, and the most triangles, MeshFitsFile allows a file of inputBytes bytes, each
// alone: a reader counting either as it reads stops at these before it holds more.
struct MeshCap {
    uint64_t vertices;
    uint64_t triangles;
};
MeshCap MeshCapFor(uint64_t inputBytes, uint64_t triangleBytes = TRIANGLE_BYTES);

// Appends the fan of a polygon whose corners are vertex indices (first, i, i + 1) to the compact
// form's triangles, corners reversed as above: what a reader giving per-vertex data makes of a face.
void AddTriangleFan(MeshBuild& build, const int32_t* corners, size_t count);

// Appends the fan of a polygon whose corners are vertex indices (first, i, i + 1), corners
// reversed as above. Texture coordinates and normals per corner may be empty or hold one entry per
// corner; normalsGiven gets an entry per face when normals is not empty.
void AddPolygon(MeshBuild& build, const std::vector<int32_t>& corners, const std::vector<TexCoord>& texCoords,
                const std::vector<Vec3>& normals);

// The same over count corners; texCoords and normals are null or hold count entries. The faces are
// made in place at the end of build.faces (reserve it first to keep the array from moving).
void AddPolygon(MeshBuild& build, const int32_t* corners, size_t count, const TexCoord* texCoords, const Vec3* normals);

// Colours given per face corner (one entry per corner of build's triangles, in the compact form or
// face records, triangle after triangle) made per vertex: the first colour a vertex gets keeps the
// vertex, each other colour its corners give it makes a copy of the vertex (with its normal and
// texture coordinate in the compact form) for those corners. build.vertexColors holds one colour
// per vertex before (the file's, or white) and after. Face normals and texture coordinates are the
// faces' own, so nothing else moves. False, build unchanged, when the copies would outgrow the
// file's mesh allowance (MeshFitsFile for inputBytes).
bool SplitCornerColors(MeshBuild& build, const std::vector<VertexColor>& cornerColors, uint64_t inputBytes);

// A colour channel from a file: 0..1 for a float (clamped, rounded to 0..255), 0..255 for an integer.
inline uint8_t ChannelFromUnit(double value)
{
    return !(value > 0.0) ? 0 : value >= 1.0 ? 255 : static_cast<uint8_t>(value * 255.0 + 0.5);
}

inline uint8_t ChannelFromByte(double value)
{
    return !(value > 0.0) ? 0 : value >= 255.0 ? 255 : static_cast<uint8_t>(value + 0.5);
}

constexpr VertexColor WHITE_VERTEX = {255, 255, 255, 255};

// Asks the system to back a large block with large pages where it offers them to blocks that
// ask (Linux's transparent huge pages): a model's arrays are written once, front to back, and
// each small page costs a fault, which on some machines is most of a load's time. Blocks under
// a few MB, and other systems, are left alone.
void AdviseLargePages(const void* data, size_t bytes);

// reserve, then the advice above for the array's block.
template <typename T>
void ReserveLarge(std::vector<T>& array, size_t count)
{
    array.reserve(count);
    AdviseLargePages(array.data(), array.capacity() * sizeof(T));
}

// Longer tokens are not numbers an STL or PLY writer writes.
constexpr size_t NUMBER_TEXT_LIMIT = 63;

// text[0, length) (length at most NUMBER_TEXT_LIMIT) read as strtof, or strtod, reads a C string
// of it; true when that takes every character. std::from_chars gives the value when it takes them
// all (both round correctly, so they agree to the bit); anything else (a '+' sign, hexadecimal,
// out of range, not a number at all) goes to strtof or strtod on a copy, as it always did.
bool ParseFloatText(const char* text, size_t length, float& value);
bool ParseDoubleText(const char* text, size_t length, double& value);

// Empties bytes and gives its memory back: a reader lets go of the file once it has parsed it,
// before the mesh is installed, so the two are never held at once.
void ReleaseBytes(std::vector<char>* bytes);
