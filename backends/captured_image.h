// A picture of the client area as the user sees it, for File > Save Image: rows top first, three
// bytes per pixel in blue, green, red order, no padding between rows.
#pragma once

#include <cstdint>
#include <vector>

struct CapturedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;
};
