// The texture reader: an uncompressed 24-bit Windows bitmap ("check.bmp") turned into the scene's
// 256 x 256 texture, as RGB565 words (form 16) or as the file's own 24-bit rows (form 24).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The rasterizer and GLU address the texture as 256 x 256: every picture is resampled to it.
constexpr int32_t TEXTURE_SIZE = 256;

constexpr int BITMAP_FORM_RGB565 = 16;
constexpr int BITMAP_FORM_BGR24 = 24;

struct BitmapImage {
    int32_t fileWidth;            // as the file gives it
    int32_t fileHeight;           // rows, the absolute value of the file's height
    std::vector<uint16_t> texels; // form 16: 256 x 256 RGB565 words, the picture's bottom row first
    std::vector<uint8_t> rows24;  // form 24: 256 rows of 768 bytes (blue, green, red), bottom row first
};

// Reads fileName in the given form. The pixel rows start where the file header says (after the
// info header when it says less), the info header may be of 40, 108 or 124 bytes, and rows stored
// top row first (a negative height) come out bottom row first like the others. Returns false
// (and leaves image unchanged) when the file cannot be opened, is not an uncompressed 24-bit
// bitmap, is shorter than its header promises, or the form is neither 16 nor 24. When reason is
// given it then receives why, after the file name ("check.bmp is a 32-bit bitmap; a 24-bit one
// is needed"), or nothing when the file could not be opened at all.
bool ReadBitmapFile(const char* fileName, int form, BitmapImage* image, std::string* reason = nullptr);

// The same for a file already in memory; reason receives the why without a name ("is a 32-bit
// bitmap; a 24-bit one is needed").
bool ParseBitmap(const uint8_t* data, size_t size, int form, BitmapImage* image, std::string* reason = nullptr);
