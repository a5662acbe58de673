// PNG output of korvex-render through libpng: RGB565 words widened to 8 bits per channel by
// bit replication (r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4).
#include "png_writer.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <vector>

bool WriteRgb565Png(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch)
{
    FILE* file = std::fopen(fileName, "wb");
    if (file == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    std::vector<png_byte> row(static_cast<size_t>(width) * 3);
    bool ok = png != nullptr && info != nullptr;
    // setjmp returns nonzero when libpng jumps back after an error inside the else branch; ok then
    // turns false and the cleanup below still runs.
    if (ok && setjmp(png_jmpbuf(png)) != 0) {
        ok = false;
    } else if (ok) {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        for (int32_t y = 0; y < height; ++y) {
            // Rows start pitch bytes apart, and only the first 2 x width bytes of each row are
            // read.
            const uint8_t* source = pixels + static_cast<size_t>(y) * static_cast<size_t>(pitch);
            for (int32_t x = 0; x < width; ++x) {
                uint16_t word;
                // memcpy reads the word without an alignment requirement, in host byte order.
                std::memcpy(&word, source + 2 * x, sizeof word);
                const unsigned r5 = word >> 11, g6 = (word >> 5) & 63u, b5 = word & 31u;
                // Replication spans the full range: r5 = 31 gives 248 | 7 = 255, and r5 = 0 gives
                // 0.
                row[3 * static_cast<size_t>(x)] = static_cast<png_byte>(r5 << 3 | r5 >> 2);
                row[3 * static_cast<size_t>(x) + 1] = static_cast<png_byte>(g6 << 2 | g6 >> 4);
                row[3 * static_cast<size_t>(x) + 2] = static_cast<png_byte>(b5 << 3 | b5 >> 2);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    // Null is passed for any struct never created, so only existing ones are freed.
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    // The file is closed even after a failure; the result is true only if writing and closing both
    // succeeded.
    return std::fclose(file) == 0 && ok;
}
