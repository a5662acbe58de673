// The texture reader: an uncompressed 24-bit Windows bitmap, turned into 256 x 256 RGB565 words or
// 256 rows of 768 bytes, the picture's bottom row first. A picture of another size is scaled to
// 256 x 256 by nearest neighbour, so the texture is never read outside. Only the 256 rows the
// texture samples are read, so the memory taken is one stored row and the texture whatever the
// file's size.
#include "images/bitmap_reader.h"

#include "files/file_open.h"


#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr uint64_t FILE_HEADER_BYTES = 14;
constexpr uint64_t LARGEST_INFO_HEADER_BYTES = 124;
constexpr size_t TEXTURE_ROW_BYTES = 3 * TEXTURE_SIZE;

struct BitmapLayout {
    int32_t width;
    int32_t rows;       // the absolute value of the file's height
    bool topDown;       // a negative height: the top row is stored first
    uint64_t pixels;    // offset of the first stored row
    uint64_t stride;    // bytes per stored row, padded to a multiple of 4
    uint64_t fileBytes; // up to the end of the last row
};

uint32_t ReadLittle32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The layout every bitmap had before info headers grew: a 40-byte info header and the pixels at
// byte 54, whatever the headers say.
constexpr uint64_t PLAIN_INFO_HEADER_BYTES = 40;
constexpr uint64_t PLAIN_PIXELS_OFFSET = FILE_HEADER_BYTES + PLAIN_INFO_HEADER_BYTES;

// Checks the headers (headerBytes of them are at hand, of a file of fileSize bytes): "BM", 24
// bits per pixel, no compression, a positive width, a nonzero height, and rows that end inside
// the file. The headers' own layout is read when the file can have it: an info header of 40, 108
// or 124 bytes, pixels at the file header's offset, or right after the info header when the
// offset points inside the headers (54 for the 40-byte header, as writers that leave the offset 0
// expect). When the file cannot have it (another info header size, or an offset that leaves the
// rows no room), the pixels are read from byte 54, as this reader always read them. The sizes are
// 64-bit: a width up to 2^31 - 1 times 2^31 rows still fits. On refusal, why is set.
bool ReadBitmapLayout(const uint8_t* header, uint64_t headerBytes, uint64_t fileSize, BitmapLayout* layout,
                      std::string* why)
{
    if (headerBytes < FILE_HEADER_BYTES + 4 || header[0] != 'B' || header[1] != 'M') {
        *why = "is not a Windows bitmap";
        return false;
    }
    if (headerBytes < PLAIN_PIXELS_OFFSET) {
        *why = "is shorter than its header says";
        return false;
    }
    uint32_t bitsPerPixel = static_cast<uint32_t>(header[28]) | (static_cast<uint32_t>(header[29]) << 8);
    uint32_t compression = ReadLittle32(header + 30);
    auto width = static_cast<int32_t>(ReadLittle32(header + 18));
    auto height = static_cast<int32_t>(ReadLittle32(header + 22));
    if (bitsPerPixel != 24) {
        *why = "is a " + std::to_string(bitsPerPixel) + "-bit bitmap; a 24-bit one is needed";
        return false;
    }
    if (compression != 0) {
        *why = "is a compressed bitmap; an uncompressed one is needed";
        return false;
    }
    if (width <= 0 || height == 0 || height == INT32_MIN) {
        *why = "has no pixels to read (" + std::to_string(width) + " x " + std::to_string(height) + ")";
        return false;
    }
    layout->width = width;
    layout->rows = height < 0 ? -height : height;
    layout->topDown = height < 0;
    layout->stride = (3 * static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    const uint64_t rowBytes = layout->stride * static_cast<uint64_t>(layout->rows);
    const uint32_t infoBytes = ReadLittle32(header + 14);
    const bool knownInfo = (infoBytes == 40 || infoBytes == 108 || infoBytes == 124) &&
                           headerBytes >= FILE_HEADER_BYTES + infoBytes;
    if (knownInfo) {
        uint64_t pixels = ReadLittle32(header + 10);
        if (pixels < FILE_HEADER_BYTES + infoBytes) {
            pixels = FILE_HEADER_BYTES + infoBytes;
        }
        if (pixels + rowBytes <= fileSize) {
            layout->pixels = pixels;
            layout->fileBytes = pixels + rowBytes;
            return true;
        }
    }
    layout->pixels = PLAIN_PIXELS_OFFSET;
    layout->fileBytes = PLAIN_PIXELS_OFFSET + rowBytes;
    if (layout->fileBytes > fileSize) {
        *why = "is shorter than its header says";
        return false;
    }
    return true;
}

// The stored row that holds row r of the picture counted from the bottom.
uint64_t StoredRow(const BitmapLayout& layout, uint64_t pictureRow)
{
    return layout.topDown ? static_cast<uint64_t>(layout.rows) - 1 - pictureRow : pictureRow;
}

// Drops the low bits of each channel: red and blue keep 5, green 6; no rounding.
uint16_t PackPixel565(const uint8_t* bgr)
{
    return static_cast<uint16_t>(((bgr[2] >> 3) << 11) | ((bgr[1] >> 2) << 5) | (bgr[0] >> 3));
}

// Output row r and column c take the picture's pixel (r * rows / 256, c * width / 256), rows
// counted from the bottom: the identity for a 256 x 256 picture. storedRow(i) gives the bytes of
// stored row i (3 * width of them at least), or null when they cannot be read.
template <typename StoredRowBytes>
bool ConvertPixels(const BitmapLayout& layout, int form, BitmapImage* converted, StoredRowBytes storedRow)
{
    converted->fileWidth = layout.width;
    converted->fileHeight = layout.rows;
    if (form == BITMAP_FORM_BGR24) {
        converted->rows24.resize(TEXTURE_ROW_BYTES * TEXTURE_SIZE);
    } else {
        converted->texels.resize(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE);
    }
    for (int32_t row = 0; row < TEXTURE_SIZE; ++row) {
        uint64_t pictureRow = static_cast<uint64_t>(row) * static_cast<uint64_t>(layout.rows) / TEXTURE_SIZE;
        const uint8_t* bytes = storedRow(StoredRow(layout, pictureRow));
        if (bytes == nullptr) {
            return false;
        }
        for (int32_t column = 0; column < TEXTURE_SIZE; ++column) {
            uint64_t sourceColumn = static_cast<uint64_t>(column) * static_cast<uint64_t>(layout.width) / TEXTURE_SIZE;
            const uint8_t* bgr = bytes + 3 * sourceColumn;
            size_t at = static_cast<size_t>(row) * TEXTURE_SIZE + static_cast<size_t>(column);
            if (form == BITMAP_FORM_BGR24) {
                std::memcpy(&converted->rows24[3 * at], bgr, 3);
            } else {
                converted->texels[at] = PackPixel565(bgr);
            }
        }
    }
    return true;
}

bool IsKnownForm(int form)
{
    return form == BITMAP_FORM_RGB565 || form == BITMAP_FORM_BGR24;
}

const char* const OUT_OF_MEMORY = "is too large to read";
const char* const UNKNOWN_FORM = "was asked for in an unknown form";

void SetReason(std::string* reason, const std::string& why)
{
    if (reason != nullptr) {
        *reason = why;
    }
}

} // namespace

bool ParseBitmap(const uint8_t* data, size_t size, int form, BitmapImage* image, std::string* reason)
{
    std::string why;
    BitmapLayout layout{};
    if (!IsKnownForm(form)) {
        why = UNKNOWN_FORM;
    } else if (data == nullptr) {
        why = "is not a Windows bitmap";
    } else if (ReadBitmapLayout(data, size, size, &layout, &why)) {
        try {
            BitmapImage converted{};
            ConvertPixels(layout, form, &converted,
                          [&](uint64_t storedRow) { return data + layout.pixels + storedRow * layout.stride; });
            *image = std::move(converted);
            return true;
        } catch (const std::bad_alloc&) {
            why = OUT_OF_MEMORY;
        }
    }
    SetReason(reason, why);
    return false;
}

bool ReadBitmapFile(const char* fileName, int form, BitmapImage* image, std::string* reason)
{
    SetReason(reason, "");
    std::FILE* file = nullptr;
    uint64_t fileBytes = 0;
    const FileAccess access = OpenRegularFile(fileName, nullptr, &file, &fileBytes);
    if (access == FILE_NOT_REGULAR || access == FILE_DEVICE_NAME) {
        SetReason(reason, std::string(fileName) + " is " + FileAccessProblem(access));
    }
    if (access != FILE_OPENED) {
        return false;
    }
    std::string why;
    uint8_t header[FILE_HEADER_BYTES + LARGEST_INFO_HEADER_BYTES] = {};
    BitmapLayout layout{};
    const long fileLength = fileBytes <= LONG_MAX ? static_cast<long>(fileBytes) : -1;
    if (!IsKnownForm(form)) {
        why = UNKNOWN_FORM;
    } else if (fileLength < 0) {
        why = "cannot be read";
    } else {
        size_t headerBytes = std::fread(header, 1, sizeof header, file);
        if (ReadBitmapLayout(header, headerBytes, static_cast<uint64_t>(fileLength), &layout, &why)) {
            try {
                // One stored row at a time, and each only once in a row.
                std::vector<uint8_t> rowBytes(static_cast<size_t>(3 * static_cast<uint64_t>(layout.width)));
                uint64_t rowHeld = UINT64_MAX;
                BitmapImage converted{};
                bool read = ConvertPixels(layout, form, &converted, [&](uint64_t storedRow) -> const uint8_t* {
                    if (storedRow != rowHeld) {
                        uint64_t at = layout.pixels + storedRow * layout.stride;
                        if (at > static_cast<uint64_t>(fileLength) ||
                            std::fseek(file, static_cast<long>(at), SEEK_SET) != 0 ||
                            std::fread(rowBytes.data(), 1, rowBytes.size(), file) != rowBytes.size()) {
                            return nullptr;
                        }
                        rowHeld = storedRow;
                    }
                    return rowBytes.data();
                });
                if (read) {
                    *image = std::move(converted);
                    std::fclose(file);
                    return true;
                }
                why = "cannot be read";
            } catch (const std::bad_alloc&) {
                why = OUT_OF_MEMORY;
            }
        }
    }
    std::fclose(file);
    SetReason(reason, std::string(fileName) + " " + why);
    return false;
}
