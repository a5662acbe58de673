// libFuzzer target for the model texture decoder (stb_image and the box filter): any input is
// refused or gives exactly a 256 x 256 texture in the form asked for, without a read outside the
// input.
#include "images/texture_image.h"

#include "scene/scene.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (int form : {BITMAP_FORM_RGB565, BITMAP_FORM_BGR24}) {
        BitmapImage image{};
        if (!DecodeTextureImage(data, size, form, &image)) {
            continue;
        }
        size_t texels = form == BITMAP_FORM_RGB565 ? image.texels.size() : image.rows24.size() / 3;
        if (texels != static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE || image.fileWidth <= 0 || image.fileHeight <= 0) {
            __builtin_trap();
        }
    }
    return 0;
}
