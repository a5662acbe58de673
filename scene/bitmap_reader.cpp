// The texture reader: an uncompressed 24-bit Windows bitmap, pixel rows from offset 54 whatever
// the header says, turned into 256 x 256 RGB565 words or 256 rows of 768 bytes. A picture of
// another size is scaled to 256 x 256 by nearest neighbour, so the texture is never read outside.
#include "scene/bitmap_reader.h"

#include "scene/scene.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr size_t BITMAP_HEADER_BYTES = 54; // 14-byte file header and 40-byte info header
constexpr size_t TEXTURE_ROW_BYTES = 3 * TEXTURE_SIZE;

struct BitmapLayout {
    int32_t width;
    int32_t rows;       // the absolute value of the file's height
    uint64_t stride;    // bytes per stored row, padded to a multiple of 4
    uint64_t fileBytes; // header plus every row
};

uint32_t ReadLittle32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Checks the 54 header bytes: "BM", 24 bits per pixel, no compression, a positive width and a
// nonzero height. The sizes are 64-bit: a width up to 2^31 - 1 times 2^31 rows still fits.
bool ReadBitmapLayout(const uint8_t* header, BitmapLayout* layout)
{
    if (header[0] != 'B' || header[1] != 'M') {
        return false;
    }
    uint32_t bitsPerPixel = static_cast<uint32_t>(header[28]) | (static_cast<uint32_t>(header[29]) << 8);
    uint32_t compression = ReadLittle32(header + 30);
    auto width = static_cast<int32_t>(ReadLittle32(header + 18));
    auto height = static_cast<int32_t>(ReadLittle32(header + 22));
    if (bitsPerPixel != 24 || compression != 0 || width <= 0 || height == 0) {
        return false;
    }
    int64_t rows = height < 0 ? -int64_t{height} : int64_t{height};
    if (rows > INT32_MAX) {
        return false; // a height of -2^31
    }
    layout->width = width;
    layout->rows = static_cast<int32_t>(rows);
    layout->stride = (3 * static_cast<uint64_t>(width) + 3) & ~uint64_t{3};
    layout->fileBytes = BITMAP_HEADER_BYTES + layout->stride * static_cast<uint64_t>(rows);
    return true;
}

// Output row r and column c take the stored pixel (r * rows / 256, c * width / 256): the identity
// for a 256 x 256 picture.
const uint8_t* SourcePixel(const uint8_t* pixels, const BitmapLayout& layout, int32_t row, int32_t column)
{
    uint64_t sourceRow = static_cast<uint64_t>(row) * static_cast<uint64_t>(layout.rows) / TEXTURE_SIZE;
    uint64_t sourceColumn = static_cast<uint64_t>(column) * static_cast<uint64_t>(layout.width) / TEXTURE_SIZE;
    return pixels + sourceRow * layout.stride + 3 * sourceColumn;
}

// Drops the low bits of each channel: red and blue keep 5, green 6; no rounding.
uint16_t PackPixel565(const uint8_t* bgr)
{
    return static_cast<uint16_t>(((bgr[2] >> 3) << 11) | ((bgr[1] >> 2) << 5) | (bgr[0] >> 3));
}

void ConvertPixels(const uint8_t* pixels, const BitmapLayout& layout, int form, BitmapImage* image)
{
    image->fileWidth = layout.width;
    image->fileHeight = layout.rows;
    image->texels.clear();
    image->rows24.clear();
    bool exactSize = layout.width == TEXTURE_SIZE && layout.rows == TEXTURE_SIZE;
    if (form == BITMAP_FORM_BGR24) {
        if (exactSize) {
            image->rows24.assign(pixels, pixels + TEXTURE_ROW_BYTES * TEXTURE_SIZE);
            return;
        }
        image->rows24.resize(TEXTURE_ROW_BYTES * TEXTURE_SIZE);
        uint8_t* out = image->rows24.data();
        for (int32_t row = 0; row < TEXTURE_SIZE; ++row) {
            for (int32_t column = 0; column < TEXTURE_SIZE; ++column, out += 3) {
                std::memcpy(out, SourcePixel(pixels, layout, row, column), 3);
            }
        }
        return;
    }
    image->texels.resize(static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE);
    uint16_t* out = image->texels.data();
    for (int32_t row = 0; row < TEXTURE_SIZE; ++row) {
        for (int32_t column = 0; column < TEXTURE_SIZE; ++column) {
            *out++ = PackPixel565(SourcePixel(pixels, layout, row, column));
        }
    }
}

bool IsKnownForm(int form)
{
    return form == BITMAP_FORM_RGB565 || form == BITMAP_FORM_BGR24;
}

} // namespace

bool ParseBitmap(const uint8_t* data, size_t size, int form, BitmapImage* image)
{
    BitmapLayout layout{};
    if (!IsKnownForm(form) || data == nullptr || size < BITMAP_HEADER_BYTES || !ReadBitmapLayout(data, &layout) ||
        layout.fileBytes > size) {
        return false;
    }
    ConvertPixels(data + BITMAP_HEADER_BYTES, layout, form, image);
    return true;
}

// Reads only the header and the rows it announces, after checking that the file holds them, so
// the memory taken is bounded by the file's real length.
bool ReadBitmapFile(const char* fileName, int form, BitmapImage* image)
{
    if (!IsKnownForm(form)) {
        return false;
    }
    std::FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) {
        return false;
    }
    std::vector<uint8_t> data(BITMAP_HEADER_BYTES);
    BitmapLayout layout{};
    bool read = std::fread(data.data(), 1, BITMAP_HEADER_BYTES, file) == BITMAP_HEADER_BYTES &&
                ReadBitmapLayout(data.data(), &layout) && std::fseek(file, 0, SEEK_END) == 0;
    if (read) {
        long fileLength = std::ftell(file);
        read = fileLength >= 0 && static_cast<uint64_t>(fileLength) >= layout.fileBytes &&
               std::fseek(file, static_cast<long>(BITMAP_HEADER_BYTES), SEEK_SET) == 0;
    }
    if (read) {
        data.resize(static_cast<size_t>(layout.fileBytes));
        size_t pixelBytes = data.size() - BITMAP_HEADER_BYTES;
        read = std::fread(data.data() + BITMAP_HEADER_BYTES, 1, pixelBytes, file) == pixelBytes;
    }
    std::fclose(file);
    return read && ParseBitmap(data.data(), data.size(), form, image);
}
