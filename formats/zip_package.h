// The parts of a zip package held in memory (3MF): the central directory is read in place, and
// an entry is looked up by its name and inflated into a buffer of its declared size. Stored and
// deflate entries only; zip64, encryption and split archives are refused. Names are only ever
// compared with the names a caller asks for, never opened as files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One entry as the central directory gives it; offsets and sizes in bytes, checked against the
// archive by FindZipEntry.
struct ZipEntry {
    uint16_t method;           // 0 stored, 8 deflate
    uint16_t flags;            // bit 0: encrypted
    uint32_t crc32;
    uint64_t compressedSize;
    uint64_t uncompressedSize;
    uint64_t localHeaderOffset;
};

// The largest entry inflated, as a multiple of its compressed size: real model XML deflates about
// 5 to 10 to 1, and deflate cannot give more than 1032 to 1.
constexpr uint64_t ZIP_INFLATE_RATIO_LIMIT = 1000;

// Looks up name (compared without regard to ASCII case, as package part names are) in the
// archive's central directory. Returns 1 with entry filled, 0 when the archive has no such entry,
// or -1 when the archive itself cannot be read (*failure says why).
int FindZipEntry(const char* archive, size_t archiveSize, const char* name, size_t nameLength, ZipEntry& entry,
                 const char** failure);

// The entry's bytes, with one zero byte after them (text parsers stop there), in text. The
// entry's uncompressed size must be at most sizeLimit and ZIP_INFLATE_RATIO_LIMIT times its
// compressed size; its CRC-32 must match. Returns false with *failure set otherwise, or when
// memory runs out.
bool ReadZipEntry(const char* archive, size_t archiveSize, const ZipEntry& entry, uint64_t sizeLimit,
                  std::vector<char>& text, const char** failure);

// CRC-32 (the zip and PNG polynomial, reflected 0xEDB88320) of size bytes.
uint32_t Crc32(const void* data, size_t size);
