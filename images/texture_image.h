// Model textures: PNG, JPEG, BMP and TGA pictures decoded by stb_image and resampled to the
// scene's 256 x 256 texture, in the bitmap reader's two forms (RGB565 words or BGR24 rows) and
// its row order (file order of a bitmap: the first row is the picture's bottom).
#pragma once

#include "images/bitmap_reader.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes a picture held in memory and resamples it to 256 x 256 in the given form (16 or 24).
// Along each axis, a side of 256 or more is shrunk by a box filter (output texel i averages the
// source texels i * n / 256 up to (i + 1) * n / 256, exclusive, rounded to nearest) and a
// shorter side is enlarged by nearest neighbour (texel i takes source i * n / 256), as the
// bitmap reader enlarges. Grey pictures become grey RGB; alpha is dropped. Returns false, with
// *problem (when given) set to a short reason, and image unchanged, when the bytes are not a
// picture stb_image reads, the picture has more pixels than 4096 x 4096 or than its file could
// hold (128 per byte beyond 2048 x 2048), an uncompressed TGA is shorter than its pixels, or the
// form is unknown. Decoding holds at most 32 bytes per pixel so allowed: 128 MiB plus 4 KiB per
// byte of the file, and never more than 512 MiB.
bool DecodeTextureImage(const uint8_t* data, size_t size, int form, BitmapImage* image,
                        std::string* problem = nullptr);

// The same for a file: a regular file only (file_open.h), and, when folder is given, one whose
// real place is inside it. *problem tells a file that cannot be opened ("cannot be opened", "is
// not a regular file", "is outside the model's folder") from one that is not a readable picture.
bool ReadTextureImageFile(const char* fileName, int form, BitmapImage* image, std::string* problem = nullptr,
                          const char* folder = nullptr);
