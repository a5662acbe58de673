// stb_image is compiled into this file only, with static linkage, so another reader that brings
// its own copy (tinygltf) does not clash with it; it reads from memory, never through stdio.
#include "images/texture_image.h"

#include "files/file_open.h"


// GCC follows stb_image's reader callbacks into the inlined decoder here and cannot see that the
// memory reader never calls them; the warning would name our functions, so it is off for the file.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <cstddef>
#include <cstring>
#include <new>

namespace {

// stb_image takes its blocks from operator new (the nothrow form: it checks for null itself), as
// the rest of the program does, so running out of memory, and the memory a decode takes, show
// where every other block's do. Each block keeps its size in front, for realloc.
constexpr size_t STB_BLOCK_HEADER = alignof(std::max_align_t);

void* StbAllocate(size_t size)
{
    auto* block = static_cast<unsigned char*>(::operator new(size + STB_BLOCK_HEADER, std::nothrow));
    if (block == nullptr) {
        return nullptr;
    }
    std::memcpy(block, &size, sizeof size);
    return block + STB_BLOCK_HEADER;
}

void StbFree(void* data)
{
    if (data != nullptr) {
        ::operator delete(static_cast<unsigned char*>(data) - STB_BLOCK_HEADER);
    }
}

void* StbReallocate(void* data, size_t size)
{
    void* moved = StbAllocate(size);
    if (moved != nullptr && data != nullptr) {
        size_t old = 0;
        std::memcpy(&old, static_cast<unsigned char*>(data) - STB_BLOCK_HEADER, sizeof old);
        std::memcpy(moved, data, old < size ? old : size);
        StbFree(data);
    }
    return moved;
}

} // namespace

#define STBI_MALLOC(size) StbAllocate(size)
#define STBI_REALLOC(data, size) StbReallocate(data, size)
#define STBI_FREE(data) StbFree(data)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb_image.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr int RGB_CHANNELS = 3;
// The largest picture decoded, in pixels (4096 x 4096, 48 MiB as RGB): a few bytes of header can
// claim a picture of gigabytes, which stb_image would allocate before finding the data short, and
// the texture is 256 x 256 whatever the picture's size.
constexpr int64_t PICTURE_PIXEL_LIMIT = int64_t{1} << 24;
// A picture may also claim no more pixels than its file could hold: PICTURE_PIXELS_ANY_FILE
// (2048 x 2048) and PICTURE_PIXELS_PER_BYTE per byte of the file. Real PNG and JPEG textures
// take a byte of file for a few pixels (a photograph's JPEG about 1 for 10, a PNG of large flat
// areas about 1 for 100); deflate could give 1032 bytes for a byte and JPEG 256 grey pixels, so
// without this a 190 KB PNG could claim 8192 x 8192 and a 450-byte JPEG 4096 x 4096.
constexpr int64_t PICTURE_PIXELS_PER_BYTE = 128;
constexpr int64_t PICTURE_PIXELS_ANY_FILE = int64_t{1} << 22;
// stb_image holds at most this many bytes per pixel while it decodes (a 16-bit RGBA PNG: its
// inflated rows, grown by doubling, the 16-bit picture, and the 8-bit RGB one), and the resampling
// here the RGB picture beside it: a decode's peak is at most DECODE_BYTES_PER_PIXEL times the
// pixels the two limits above allow (README, "Memory").
constexpr int64_t DECODE_BYTES_PER_PIXEL = 32;
constexpr size_t TEXTURE_TEXELS = static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE;

// The source span [first, end) that output texel index covers along an axis of length sourceLength:
// at least one texel, so an axis shorter than 256 repeats its texels (nearest neighbour).
struct Span {
    int64_t first;
    int64_t end;
};

Span SourceSpan(int32_t index, int32_t sourceLength)
{
    const int64_t first = int64_t{index} * sourceLength / TEXTURE_SIZE;
    const int64_t end = int64_t{index + 1} * sourceLength / TEXTURE_SIZE;
    return Span{first, end > first ? end : first + 1};
}

// Sums each output column's span of one source row into sums (256 x 3 channels).
void SumRowSpans(const uint8_t* row, int32_t width, uint32_t* sums)
{
    for (int32_t column = 0; column < TEXTURE_SIZE; ++column) {
        const Span span = SourceSpan(column, width);
        uint32_t* sum = sums + column * RGB_CHANNELS;
        sum[0] = sum[1] = sum[2] = 0; // at most 2^16 + 1 texels of 255 each: no overflow
        for (int64_t x = span.first; x < span.end; ++x) {
            for (int channel = 0; channel < RGB_CHANNELS; ++channel) {
                sum[channel] += row[x * RGB_CHANNELS + channel];
            }
        }
    }
}

// Box-filters an RGB picture (rows top first, sides at most 2^24) to 256 x 256 RGB, rows top
// first. Each output row adds up the column sums of its source rows; the division comes last, so
// the average is exact before its one rounding. An enlarged picture reuses the last row's sums.
std::vector<uint8_t> ResampleRgb(const uint8_t* pixels, int32_t width, int32_t height)
{
    std::vector<uint32_t> rowSums(static_cast<size_t>(TEXTURE_SIZE) * RGB_CHANNELS);
    std::vector<uint64_t> total(rowSums.size());
    std::vector<uint8_t> out(TEXTURE_TEXELS * RGB_CHANNELS);
    int64_t summedRow = -1;
    for (int32_t outRow = 0; outRow < TEXTURE_SIZE; ++outRow) {
        const Span rows = SourceSpan(outRow, height);
        std::fill(total.begin(), total.end(), 0);
        for (int64_t y = rows.first; y < rows.end; ++y) {
            if (y != summedRow) {
                SumRowSpans(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) * RGB_CHANNELS, width,
                            rowSums.data());
                summedRow = y;
            }
            for (size_t index = 0; index < total.size(); ++index) {
                total[index] += rowSums[index];
            }
        }
        uint8_t* outTexel = out.data() + static_cast<size_t>(outRow) * TEXTURE_SIZE * RGB_CHANNELS;
        for (int32_t column = 0; column < TEXTURE_SIZE; ++column) {
            const Span columns = SourceSpan(column, width);
            const auto count = static_cast<uint64_t>((rows.end - rows.first) * (columns.end - columns.first));
            for (int channel = 0; channel < RGB_CHANNELS; ++channel, ++outTexel) {
                *outTexel = static_cast<uint8_t>((total[static_cast<size_t>(column * RGB_CHANNELS + channel)] + count / 2) / count);
            }
        }
    }
    return out;
}

// An RGB byte triple as an RGB565 word, dropping the low bits of each channel as the bitmap reader
// does (red and blue keep 5, green 6); the rasterizer's PackRgb565 takes channel integers.
uint16_t PackRgbBytes(const uint8_t* rgb)
{
    return static_cast<uint16_t>(((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3));
}

// Turns 256 x 256 RGB rows, top first, into the form's texture, bottom row first.
void StoreTexture(const std::vector<uint8_t>& rgb, int form, BitmapImage* image)
{
    image->texels.clear();
    image->rows24.clear();
    if (form == BITMAP_FORM_BGR24) {
        image->rows24.resize(TEXTURE_TEXELS * RGB_CHANNELS);
    } else {
        image->texels.resize(TEXTURE_TEXELS);
    }
    for (int32_t row = 0; row < TEXTURE_SIZE; ++row) {
        const uint8_t* source = rgb.data() + static_cast<size_t>(TEXTURE_SIZE - 1 - row) * TEXTURE_SIZE * RGB_CHANNELS;
        for (int32_t column = 0; column < TEXTURE_SIZE; ++column, source += RGB_CHANNELS) {
            const size_t at = static_cast<size_t>(row) * TEXTURE_SIZE + static_cast<size_t>(column);
            if (form == BITMAP_FORM_BGR24) {
                image->rows24[at * 3] = source[2];
                image->rows24[at * 3 + 1] = source[1];
                image->rows24[at * 3 + 2] = source[0];
            } else {
                image->texels[at] = PackRgbBytes(source);
            }
        }
    }
}

void SetProblem(std::string* problem, const std::string& text)
{
    if (problem != nullptr) {
        *problem = text;
    }
}

// Debian's stb_image (2.27) trusts a JPEG Huffman table's sixteen code counts, whose sum can reach
// 4080, and writes that many entries into its 257-entry arrays. This walks the JPEG's segments as
// stb_image does (lengths between markers, a byte search through scan data) and refuses any DHT
// table, read as stb_image reads it even past its segment, that counts more than 256 codes.
// Anything that is not a JPEG passes.
bool JpegHuffmanCountsFit(const uint8_t* data, size_t size)
{
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) {
        return true;
    }
    auto byteAt = [&](size_t at) { return at < size ? data[at] : uint8_t{0}; }; // stb reads 0 at the end
    size_t at = 2;
    while (at + 1 < size) {
        const uint8_t marker = data[at + 1];
        if (data[at] != 0xFF || marker == 0xFF || marker == 0x00 || marker == 0x01 ||
            (marker >= 0xD0 && marker <= 0xD7)) {
            ++at; // scan data, fill bytes, stuffed zeros, restarts: no length follows
            continue;
        }
        if (marker == 0xD9) {
            return true;
        }
        const size_t length = (static_cast<size_t>(byteAt(at + 2)) << 8) | byteAt(at + 3);
        if (marker == 0xC4) {
            int64_t remaining = static_cast<int64_t>(length) - 2;
            size_t table = at + 4;
            while (remaining > 0 && table < size) {
                size_t codes = 0;
                for (size_t i = 1; i <= 16; ++i) {
                    codes += byteAt(table + i);
                }
                if (codes > 256) {
                    return false;
                }
                table += 17 + codes;
                remaining -= static_cast<int64_t>(17 + codes);
            }
        }
        at += 2 + length;
    }
    return true;
}

// A TGA picture stored without run-length packets (types 1, 2 and 3) must hold all its pixels:
// stb_image leaves the rows a short file cannot give as uninitialised memory. The file's size
// must reach the 18-byte header, the image ID, the colour map and width * height pixels. Other
// pictures, and run-length TGA (stb_image reads zeros past the end), pass.
bool TgaHoldsItsPixels(const uint8_t* data, size_t size, int width, int height)
{
    const bool otherFormat = (size >= 8 && std::memcmp(data, "\x89PNG", 4) == 0) ||
                             (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) ||
                             (size >= 2 && data[0] == 'B' && data[1] == 'M');
    if (otherFormat || size < 18) {
        return true;
    }
    const int type = data[2];
    if (type != 1 && type != 2 && type != 3) {
        return true;
    }
    const uint64_t mapEntries = data[1] != 0 ? (uint64_t{data[5]} | uint64_t{data[6]} << 8) : 0;
    const uint64_t mapEntryBytes = (uint64_t{data[7]} + 7) / 8;
    const uint64_t pixelBytes = (uint64_t{data[16]} + 7) / 8;
    const uint64_t needed = 18 + uint64_t{data[0]} + mapEntries * mapEntryBytes +
                            static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * pixelBytes;
    return size >= needed;
}

} // namespace

bool DecodeTextureImage(const uint8_t* data, size_t size, int form, BitmapImage* image, std::string* problem)
{
    if (form != BITMAP_FORM_RGB565 && form != BITMAP_FORM_BGR24) {
        SetProblem(problem, "is asked for in an unknown form");
        return false;
    }
    if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
        SetProblem(problem, "is not a PNG, JPEG, BMP or TGA picture");
        return false;
    }
    if (!JpegHuffmanCountsFit(data, size)) {
        SetProblem(problem, "is a JPEG with a damaged Huffman table");
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels) &&
        int64_t{width} * int64_t{height} > PICTURE_PIXEL_LIMIT) {
        SetProblem(problem, "is larger than 4096 x 4096 pixels");
        return false;
    }
    if (int64_t{width} * int64_t{height} >
        PICTURE_PIXELS_ANY_FILE + PICTURE_PIXELS_PER_BYTE * static_cast<int64_t>(size)) {
        SetProblem(problem, "claims more pixels than its file could hold");
        return false;
    }
    if (!TgaHoldsItsPixels(data, size, width, height)) {
        SetProblem(problem, "is shorter than its pixel data");
        return false;
    }
    stbi_uc* pixels = stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, RGB_CHANNELS);
    if (pixels == nullptr || width <= 0 || height <= 0) {
        stbi_image_free(pixels);
        SetProblem(problem, "is not a PNG, JPEG, BMP or TGA picture");
        return false;
    }
    const std::vector<uint8_t> rgb = ResampleRgb(pixels, width, height);
    stbi_image_free(pixels);
    image->fileWidth = width;
    image->fileHeight = height;
    StoreTexture(rgb, form, image);
    return true;
}

bool ReadTextureImageFile(const char* fileName, int form, BitmapImage* image, std::string* problem, const char* folder)
{
    std::FILE* file = nullptr;
    uint64_t length = 0;
    const FileAccess access = OpenRegularFile(fileName, folder, &file, &length);
    if (access != FILE_OPENED) {
        SetProblem(problem, access == FILE_NOT_FOUND || access == FILE_CANNOT_OPEN
                                ? std::string("cannot be opened")
                                : std::string("is ") + FileAccessProblem(access));
        return false;
    }
    std::vector<uint8_t> data;
    bool read = length > 0 && length <= static_cast<uint64_t>(INT32_MAX); // larger is no picture stb_image reads
    try {
        if (read) {
            data.resize(static_cast<size_t>(length));
            read = std::fread(data.data(), 1, data.size(), file) == data.size();
        }
    } catch (const std::bad_alloc&) {
        read = false;
    }
    std::fclose(file);
    if (!read) {
        SetProblem(problem, length == 0 ? "is empty" : "cannot be read");
        return false;
    }
    return DecodeTextureImage(data.data(), data.size(), form, image, problem);
}
