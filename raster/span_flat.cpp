// Method 1's span: one packed RGB565 colour over a row, both ends included.
#include "raster/spans.h"

#include <algorithm>

#include "raster/frame_buffer.h"
#include "raster/span_steps.h"

void FillSpanFlat(const RasterTarget& target, int32_t xa, int32_t xb, int32_t y, float r, float g, float b)
{
    if (!RowIsFillable(target, y)) {
        return;
    }
    if (xa > xb) {
        std::swap(xa, xb);
    }
    xa = std::max(xa, 0);
    xb = std::min(xb, LastColumn(target));
    if (xa > xb) {
        return; // wholly left of column 0 or right of column 639
    }
    const uint16_t word = PackRgb565(TruncToInt32(r) & 255, TruncToInt32(g) & 255, TruncToInt32(b) & 255);
    uint16_t* row = TargetRow(target, y);
    std::fill(row + xa, row + xb + 1, word);
}
