// Writes an RGB565 frame as an 8-bit RGB PNG, each channel widened by bit replication.
#pragma once

#include <cstdint>

// pixels: height rows of pitch bytes holding width RGB565 words. Returns false on any failure.
bool WriteRgb565Png(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch);
