// The stand-in texture for frames without a loaded one (the DirectDraw mode reads none): all
// white, so the textured methods show the lit colour.
#include "raster/texel.h"

#include <array>
#include <cstddef>

namespace {

std::array<uint16_t, TEXTURE_SIZE * TEXTURE_SIZE> MakeWhiteTexture()
{
    std::array<uint16_t, TEXTURE_SIZE * TEXTURE_SIZE> texels{};
    texels.fill(0xFFFF);
    return texels;
}

} // namespace

const uint16_t* ActiveTexels()
{
    static const std::array<uint16_t, TEXTURE_SIZE * TEXTURE_SIZE> whiteTexture = MakeWhiteTexture();
    if (textureTexels.size() >= static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE) {
        return textureTexels.data();
    }
    return whiteTexture.data();
}
