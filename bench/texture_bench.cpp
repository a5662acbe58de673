// Model texture speed: decoding and box-filtering a picture held in memory to the 256 x 256
// texture, for TGA (almost only the resampling) at three sizes and PNG and JPEG at 1024 x 1024.
// The pictures are made here with stb_image_write: a smooth gradient with a little noise.
#include "scene/scene.h"
#include "images/texture_image.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

enum PictureFormat : int64_t { PICTURE_TGA = 0, PICTURE_PNG = 1, PICTURE_JPEG = 2 };

void AppendBytes(void* context, void* data, int size)
{
    auto* out = static_cast<std::vector<uint8_t>*>(context);
    out->insert(out->end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
}

std::vector<uint8_t> MakePicture(int side, int64_t format)
{
    std::vector<uint8_t> rgb(static_cast<size_t>(side) * static_cast<size_t>(side) * 3);
    uint32_t noise = 12345;
    for (size_t i = 0; i < rgb.size(); i += 3) {
        noise = noise * 1664525u + 1013904223u;
        const size_t x = (i / 3) % static_cast<size_t>(side);
        const size_t y = (i / 3) / static_cast<size_t>(side);
        rgb[i] = static_cast<uint8_t>(x * 255 / static_cast<size_t>(side));
        rgb[i + 1] = static_cast<uint8_t>(y * 255 / static_cast<size_t>(side));
        rgb[i + 2] = static_cast<uint8_t>(noise >> 28);
    }
    std::vector<uint8_t> bytes;
    if (format == PICTURE_PNG) {
        stbi_write_png_to_func(AppendBytes, &bytes, side, side, 3, rgb.data(), 0);
    } else if (format == PICTURE_JPEG) {
        stbi_write_jpg_to_func(AppendBytes, &bytes, side, side, 3, rgb.data(), 90);
    } else {
        stbi_write_tga_with_rle = 0;
        stbi_write_tga_to_func(AppendBytes, &bytes, side, side, 3, rgb.data());
    }
    return bytes;
}

// Arguments: picture side in pixels, PictureFormat.
void BM_DecodeTexture(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = MakePicture(static_cast<int>(state.range(0)), state.range(1));
    BitmapImage image{};
    for (auto _ : state) {
        if (!DecodeTextureImage(bytes.data(), bytes.size(), BITMAP_FORM_RGB565, &image)) {
            state.SkipWithError("the picture does not decode");
            break;
        }
        benchmark::DoNotOptimize(image.texels.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0) * state.range(0) * 3);
}
BENCHMARK(BM_DecodeTexture)
    ->Args({256, PICTURE_TGA})
    ->Args({1024, PICTURE_TGA})
    ->Args({4096, PICTURE_TGA})
    ->Args({1024, PICTURE_PNG})
    ->Args({1024, PICTURE_JPEG})
    ->Unit(benchmark::kMillisecond);

} // namespace
