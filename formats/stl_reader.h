// The STL reader: binary and ASCII stereolithography files, told apart by size arithmetic (a
// binary file is 84 + 50 x its facet count bytes long; many start with "solid" too). Z-up like
// ASE: stored (X, Z, Y), corners 0, 2, 1. Three vertices per facet, as the file lists them.
#pragma once

#include <cstddef>
#include <vector>

// Reads the file held in memory into the scene. Returns 1, or 0 with readFailure set and the
// scene unchanged. Facet normals are the corners' normals when every facet has a finite,
// non-zero one; otherwise all normals are computed.
int LoadStlModelFromMemory(const char* data, size_t size);

// The same for a file's bytes handed over: they are let go of as soon as they are parsed, before
// the mesh is installed. bytes is left empty.
int LoadStlModelFromBytes(std::vector<char>&& bytes);

// Reads the file into the scene: a binary STL of its file's size in blocks of about 1 MiB (the
// file is never held whole), anything else whole as above. *opened tells whether the file could
// be opened and read at all.
int LoadStlModelFile(const char* path, bool* opened);
