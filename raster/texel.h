// The texel lookup and the half blend shared by the textured spans (methods 3 to 6). The texture
// is 256 x 256 RGB565 words, row after row; coordinates wrap in both directions.
#pragma once

#include <cstdint>

#include "raster/fixed_point.h"
#include "scene/scene.h"

constexpr int32_t TEXEL_MASK = TEXTURE_SIZE - 1;

// The texture the textured methods sample: textureTexels when a full 256 x 256 texture is
// loaded, otherwise an all-white one (0xFFFF) so that the lighting still shows.
const uint16_t* ActiveTexels();

// Texel (tx, ty) with both coordinates wrapped by the masks: tx = -1 is column 255.
inline uint16_t TexelAt(const uint16_t* texels, int32_t tx, int32_t ty)
{
    return texels[(ty & TEXEL_MASK) * TEXTURE_SIZE + (tx & TEXEL_MASK)];
}

// Half the texel plus the 16.16 colour packed at half intensity; the mask keeps each channel's
// lowest bit from crossing into the next. A white texel under white gives 0xF7DE, not 0xFFFF.
// Changing the blend changes every golden frame of methods 3 and 5: regenerate them.
inline uint16_t BlendHalf(uint16_t texel, Fixed16 r, Fixed16 g, Fixed16 b)
{
    const uint32_t color = ((static_cast<uint32_t>(r >> 20) & 255u) << 11)
                           | ((static_cast<uint32_t>(g >> 19) & 255u) << 5)
                           | (static_cast<uint32_t>(b >> 20) & 255u);
    return static_cast<uint16_t>(((texel & 0xF7DEu) >> 1) + color);
}
