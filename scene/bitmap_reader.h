// The texture reader: an uncompressed 24-bit Windows bitmap ("check.bmp") turned into the scene's
// 256 x 256 texture, as RGB565 words (form 16) or as the file's own 24-bit rows (form 24).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int BITMAP_FORM_RGB565 = 16;
constexpr int BITMAP_FORM_BGR24 = 24;

struct BitmapImage {
    int32_t fileWidth;            // as the file gives it
    int32_t fileHeight;           // rows, the absolute value of the file's height
    std::vector<uint16_t> texels; // form 16: 256 x 256 RGB565 words, rows in file order
    std::vector<uint8_t> rows24;  // form 24: 256 rows of 768 bytes (blue, green, red), file order
};

// Reads fileName in the given form. Returns false (and leaves image unchanged) when the file
// cannot be opened, is not an uncompressed 24-bit bitmap, is shorter than its header promises,
// or the form is neither 16 nor 24.
bool ReadBitmapFile(const char* fileName, int form, BitmapImage* image);

// The same for a file already in memory.
bool ParseBitmap(const uint8_t* data, size_t size, int form, BitmapImage* image);
