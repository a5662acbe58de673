// Prints how many faces the software frame hands to a triangle method for one model, view and
// method: the number the viewer's "numDrawed" line must show. Built natively against the core
// by the end-to-end suite; korvex-render draws the picture, this only counts.
//   drawn_count MODEL TEXTURE.bmp METHOD RX,RY,RZ EX,EY,EZ on|off [frame]
// With "frame" the model is framed after the load, as korvex-render --frame does.
#include "frame/frame_driver.h"
#include "geometry/framing.h"
#include "raster/frame_buffer.h"
#include "images/bitmap_reader.h"
#include "formats/model_loader.h"
#include "scene/scene.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

bool ParseTriple(const char* text, float* values)
{
    return std::sscanf(text, "%f,%f,%f", &values[0], &values[1], &values[2]) == 3;
}

} // namespace

int main(int argc, char** argv)
{
    float rotation[3];
    float eye[3];
    const bool framed = argc == 8 && std::strcmp(argv[7], "frame") == 0;
    if ((argc != 7 && !framed) || !ParseTriple(argv[4], rotation) || !ParseTriple(argv[5], eye)) {
        std::fprintf(stderr, "usage: drawn_count MODEL.ase TEXTURE.bmp METHOD RX,RY,RZ EX,EY,EZ on|off [frame]\n");
        return 2;
    }
    BitmapImage image{};
    InitScene(); // before the load, which frames OBJ, STL, PLY and glTF models as the viewer does
    if (!ReadBitmapFile(argv[2], BITMAP_FORM_RGB565, &image) || !LoadModelFile(argv[1])) {
        std::fprintf(stderr, "drawn_count: cannot read %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    textureTexels = std::move(image.texels);
    if (framed) {
        FrameModel();
    }
    renderMethod = static_cast<RenderMethod>(std::atoi(argv[3]));
    SetView(rotation, eye);
    fogEnabled = std::strcmp(argv[6], "on") == 0 ? 1 : 0;
    std::vector<uint8_t> pixels(static_cast<size_t>(FrameBufferPitch(VIEW_WIDTH)) * VIEW_HEIGHT);
    AttachFrameBuffer(pixels.data(), VIEW_WIDTH, VIEW_HEIGHT);
    std::printf("%d %d\n", static_cast<int>(RenderSceneSoftware()), static_cast<int>(faceCount));
    return 0;
}
