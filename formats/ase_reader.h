// The ASE model reader: a line-oriented reader of 3DS MAX ASCII exports that replaces the scene's
// mesh. Axes are stored (X, Z, Y) and face corners A, B, C as 0, 2, 1.
#pragma once

#include "formats/ase_text.h"

#include <cstddef>
#include <cstdint>

// Reads the file into the scene. Returns 1 when it was read (an export without meshes gives an
// empty model), 0 when it cannot be opened, is not an ASE export, holds a number that is not
// finite (NaN, infinity, or too large for a float) or memory runs out (see aseRefusal); the scene
// is then unchanged. No exception leaves it. The memory a load takes is bounded by the file's
// size: at most 9 times it plus 1 MB (counts a file announces beyond what its bytes could pay for
// are cut, see ase_reader.cpp).
int LoadAseModel(const char* fileName);

// The same, where watch (may be empty) sees every byte of the file as it is read. The file is
// read in blocks, so its text is never held whole; one whose size cannot be told, or UTF-16
// text, is read whole and shown to watch at once after a successful load. *opened tells
// whether the file could be opened and read at all.
int LoadAseModelFile(const char* fileName, const TextWatch& watch, bool* opened);

// The same for a file already in memory (8-bit text, or UTF-16 with a byte-order mark).
int LoadAseModelFromMemory(const char* data, size_t size);

// 1 when the last successful load took its normals from the file (a *MESH_NORMALS block), 0 when
// they were computed.
extern int normalsSupplied;

// Why the last load that returned 0 refused an ASE export: a position, normal or texture
// coordinate that is not a finite number, or memory that ran out; null when the file could not be
// read or is no ASE export.
extern const char* aseRefusal;

// The mesh objects (a *MESH inside a *GEOMOBJECT) that the last successful load read.
extern int32_t meshObjectCount;
