/*
 * Reads named entries out of a zip archive held in memory. FindZipEntry locates the
 * end-of-central-directory record by scanning back from the archive's end. It then walks the
 * central directory entries in place until a name matches, ignoring ASCII case. ReadZipEntry finds
 * the entry's data past its local header, bounds the size, and copies or inflates the data into a
 * buffer of the declared size plus a zero byte, then checks the CRC-32. Each lookup re-reads the
 * end record, and the only state kept between calls is the CRC table, which is built once.
 */
#include "formats/zip_package.h"

#include <climits>
#include <cstring>
#include <new>

// Inflate from stb_image (Debian libstb-dev), private to this file like the copy in images/: only
// stbi_zlib_decode_noheader_buffer is called, which inflates into a buffer of a fixed size and
// fails rather than grow it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#include <stb_image.h>

namespace {

constexpr uint32_t END_OF_DIRECTORY_SIGNATURE = 0x06054b50;
constexpr uint32_t DIRECTORY_ENTRY_SIGNATURE = 0x02014b50;
constexpr uint32_t LOCAL_HEADER_SIGNATURE = 0x04034b50;
constexpr size_t END_OF_DIRECTORY_BYTES = 22;
constexpr size_t DIRECTORY_ENTRY_BYTES = 46;
constexpr size_t LOCAL_HEADER_BYTES = 30;
constexpr size_t COMMENT_LIMIT = 65535;
constexpr uint16_t METHOD_STORED = 0;
constexpr uint16_t METHOD_DEFLATE = 8;
constexpr uint16_t FLAG_ENCRYPTED = 1;
constexpr uint64_t DEFLATE_PADDING = 8;

// Fields are read byte by byte as little-endian, so neither the host's byte order nor the
// alignment of the archive data matters.
uint16_t Little16(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

uint32_t Little32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

bool SameName(const char* a, const char* b, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        char x = a[i];
        char y = b[i];
        x = x >= 'A' && x <= 'Z' ? static_cast<char>(x - 'A' + 'a') : x;
        y = y >= 'A' && y <= 'Z' ? static_cast<char>(y - 'A' + 'a') : y;
        if (x != y) {
            return false;
        }
    }
    return true;
}

// The central directory's place: [start, start + size), inside the archive before its end record.
struct Directory {
    size_t start;
    size_t size;
    size_t entries;
};

// The end record is the last 22 bytes plus a comment of up to 65535; the first one found from
// the end whose comment runs exactly to the end of the archive is taken.
bool FindDirectory(const char* archive, size_t archiveSize, Directory& directory, const char** failure)
{
    *failure = "not a zip package (no end of central directory)";
    if (archiveSize < END_OF_DIRECTORY_BYTES) {
        return false;
    }
    // The record can begin at most COMMENT_LIMIT bytes before its last possible place, and lowest
    // is clamped to 0 for smaller archives.
    const size_t lowest = archiveSize - END_OF_DIRECTORY_BYTES > COMMENT_LIMIT ? archiveSize - END_OF_DIRECTORY_BYTES - COMMENT_LIMIT : 0;
    // at starts at archiveSize - 22 and counts down to lowest inclusive. For example, a 100-byte
    // archive is accepted at 78 only when the comment length at +20 is 0.
    for (size_t at = archiveSize - END_OF_DIRECTORY_BYTES + 1; at-- > lowest;) {
        const char* record = archive + at;
        if (Little32(record) != END_OF_DIRECTORY_SIGNATURE ||
            at + END_OF_DIRECTORY_BYTES + Little16(record + 20) != archiveSize) {
            continue;
        }
        const uint16_t disk = Little16(record + 4);
        const uint16_t directoryDisk = Little16(record + 6);
        const uint16_t entries = Little16(record + 10);
        const uint32_t size = Little32(record + 12);
        const uint32_t offset = Little32(record + 16);
        // An all-ones value in any of these fields is the zip64 marker, meaning the real value
        // sits in a zip64 record, which is not read.
        if (entries == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
            *failure = "zip64 packages are not read";
            return false;
        }
        // Both disk numbers must be 0, and the total entry count at +10 must equal this disk's
        // count at +8.
        if (disk != 0 || directoryDisk != 0 || Little16(record + 8) != entries) {
            *failure = "split zip archives are not read";
            return false;
        }
        // The directory must end at or before the start of the end record. The sum is taken in 64
        // bits so that it cannot wrap.
        if (uint64_t{offset} + size > at) {
            *failure = "zip central directory outside the archive";
            return false;
        }
        directory = Directory{offset, size, entries};
        return true;
    }
    return false;
}

// The central directory entry at directory's byte at; false when it does not fit the directory.
bool ReadDirectoryEntry(const char* archive, const Directory& directory, size_t& at, ZipEntry& entry,
                        const char*& name, size_t& nameLength)
{
    const size_t end = directory.start + directory.size;
    // at never passes end, because it starts at directory.start and only advances by totals that
    // fitted, so end - at cannot wrap.
    if (end - at < DIRECTORY_ENTRY_BYTES) {
        return false;
    }
    const char* record = archive + at;
    if (Little32(record) != DIRECTORY_ENTRY_SIGNATURE) {
        return false;
    }
    nameLength = Little16(record + 28);
    const size_t extraLength = Little16(record + 30);
    const size_t commentLength = Little16(record + 32);
    // The entry's name, extra field and comment follow its fixed 46 bytes, and at is moved past
    // all of them to the next entry. name points into the archive and is not zero-terminated.
    const size_t total = DIRECTORY_ENTRY_BYTES + nameLength + extraLength + commentLength;
    if (end - at < total) {
        return false;
    }
    entry.flags = Little16(record + 8);
    entry.method = Little16(record + 10);
    entry.crc32 = Little32(record + 16);
    entry.compressedSize = Little32(record + 20);
    entry.uncompressedSize = Little32(record + 24);
    entry.localHeaderOffset = Little32(record + 42);
    name = record + DIRECTORY_ENTRY_BYTES;
    at += total;
    return true;
}

const uint32_t* CrcTable()
{
    // A function-local static that is built on the first call and initialised thread-safely under
    // C++11. It holds the reflected CRC value for every byte.
    static const struct Table {
        uint32_t values[256];
        Table()
        {
            for (uint32_t i = 0; i < 256; ++i) {
                uint32_t c = i;
                for (int bit = 0; bit < 8; ++bit) {
                    c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                }
                values[i] = c;
            }
        }
    } table;
    return table.values;
}

// The entry's data: after its local header, whose name and extra field may differ in length from
// the central directory's; the data must end inside the archive.
bool EntryData(const char* archive, size_t archiveSize, const ZipEntry& entry, size_t& start, const char** failure)
{
    *failure = "zip entry outside the archive";
    // The offset is checked before the subtraction, so an offset past the end cannot wrap
    // archiveSize - offset.
    if (entry.localHeaderOffset > archiveSize || archiveSize - entry.localHeaderOffset < LOCAL_HEADER_BYTES) {
        return false;
    }
    const char* header = archive + entry.localHeaderOffset;
    if (Little32(header) != LOCAL_HEADER_SIGNATURE) {
        *failure = "zip entry without its local header";
        return false;
    }
    // This uses the local header's own name and extra lengths at +26 and +28, not the directory's.
    // The sum is taken in 64 bits.
    const uint64_t dataStart = entry.localHeaderOffset + LOCAL_HEADER_BYTES + Little16(header + 26) + Little16(header + 28);
    if (dataStart > archiveSize || archiveSize - dataStart < entry.compressedSize) {
        return false;
    }
    start = static_cast<size_t>(dataStart);
    return true;
}

} // namespace

uint32_t Crc32(const void* data, size_t size)
{
    const uint32_t* table = CrcTable();
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

int FindZipEntry(const char* archive, size_t archiveSize, const char* name, size_t nameLength, ZipEntry& entry,
                 const char** failure)
{
    Directory directory{};
    if (!FindDirectory(archive, archiveSize, directory, failure)) {
        return -1;
    }
    size_t at = directory.start;
    // Each call walks the directory from its start, and the first matching name wins. entry is
    // overwritten by every entry read, so it is meaningful only when 1 is returned.
    for (size_t i = 0; i < directory.entries; ++i) {
        const char* entryName = nullptr;
        size_t entryNameLength = 0;
        if (!ReadDirectoryEntry(archive, directory, at, entry, entryName, entryNameLength)) {
            *failure = "zip central directory entry outside the directory";
            return -1;
        }
        if (entryNameLength == nameLength && SameName(entryName, name, nameLength)) {
            // The zip64 markers are checked on the matched entry alone, so other entries may carry
            // them.
            if (entry.uncompressedSize == 0xFFFFFFFF || entry.compressedSize == 0xFFFFFFFF ||
                entry.localHeaderOffset == 0xFFFFFFFF) {
                *failure = "zip64 packages are not read";
                return -1;
            }
            return 1;
        }
    }
    return 0;
}

bool ReadZipEntry(const char* archive, size_t archiveSize, const ZipEntry& entry, uint64_t sizeLimit,
                  std::vector<char>& text, const char** failure)
{
    if ((entry.flags & FLAG_ENCRYPTED) != 0) {
        *failure = "encrypted zip entry";
        return false;
    }
    if (entry.method != METHOD_STORED && entry.method != METHOD_DEFLATE) {
        *failure = "zip entry compressed by a method other than deflate";
        return false;
    }
    size_t start = 0;
    if (!EntryData(archive, archiveSize, entry, start, failure)) {
        return false;
    }
    if (entry.method == METHOD_STORED && entry.compressedSize != entry.uncompressedSize) {
        *failure = "stored zip entry whose sizes differ";
        return false;
    }
    // INT_MAX - 1 keeps both size and size + 1 within the int that stb_image takes. For example,
    // an entry of 100 compressed bytes may declare at most 100001 bytes.
    if (entry.uncompressedSize > sizeLimit || entry.uncompressedSize > static_cast<uint64_t>(INT_MAX) - 1 ||
        entry.uncompressedSize > ZIP_INFLATE_RATIO_LIMIT * entry.compressedSize + 1) {
        *failure = "zip entry inflates to more than its package could hold";
        return false;
    }
    const size_t size = static_cast<size_t>(entry.uncompressedSize);
    try {
        text.assign(size + 1, '\0');
    } catch (const std::bad_alloc&) {
        // Swapping with an empty vector releases the memory text held, not just its contents.
        std::vector<char>().swap(text);
        *failure = "not enough memory for the model";
        return false;
    }
    if (entry.method == METHOD_STORED) {
        std::memcpy(text.data(), archive + start, size);
    } else if (size > 0) {
        // stb_image 2.27 calls a stream that ends within 16 bits of its last code damaged, as a
        // raw deflate stream does; the bytes that follow in the archive (a zip always has its
        // directory after the data) are handed over too, and stb stops at the final block.
        const uint64_t available = archiveSize - start;
        // Up to DEFLATE_PADDING bytes past the compressed data are offered, but never past the
        // archive's end. For example, 1000 compressed bytes with 1004 bytes left give 1004.
        const uint64_t given = entry.compressedSize + DEFLATE_PADDING < available ? entry.compressedSize + DEFLATE_PADDING : available;
        const int compressed = given > static_cast<uint64_t>(INT_MAX) ? INT_MAX : static_cast<int>(given);
        const int inflated = stbi_zlib_decode_noheader_buffer(text.data(), static_cast<int>(size), archive + start, compressed);
        // Anything but exactly size bytes of output is refused, so a stream that ends short, or
        // that would need more room, fails here.
        if (inflated != static_cast<int>(size)) {
            *failure = "zip entry whose deflate data is damaged or not its declared size";
            return false;
        }
    }
    // A zero-length entry is never inflated, so it passes only when its stored CRC-32 is 0, which
    // is the CRC of no bytes.
    if (Crc32(text.data(), size) != entry.crc32) {
        *failure = "zip entry whose CRC-32 does not match";
        return false;
    }
    return true;
}
