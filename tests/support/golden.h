// Golden frames: a scene rendered by the software frame driver into memory and compared word for
// word with a reviewed PNG under tests/golden/. KORVEX_UPDATE_GOLDEN=1 (tools/update_golden)
// rewrites the PNGs instead; a failure writes the actual frame beside the build for inspection.
#pragma once

#include <ostream>
#include <string>

struct GoldenScene {
    const char* name;    // tests/golden/<name>.png
    const char* model;   // file in tests/models/ase, tests/fixtures/<file> with "fixture:", or
                         // tests/models/formats/<file> with "formats:" (opened framed, as any non-ASE model)
    int method;          // 0..6
    float rotation[3];   // rotX, rotY, rotZ in degrees
    float eye[3];        // viewX, viewY, viewZ
    bool fog;
    bool modelTexture = false; // Render > Model Texture: the texture the model names, else check.bmp
    int width = 640;           // the frame's size
    int height = 480;
    bool clipNear = false;     // clipNearPlane
    void (*afterLoad)() = nullptr; // changes the loaded model (gives it vertex colours, say); null for none
};

// Renders the scene with check.bmp as the texture, the frame's work shared by threads threads;
// returns an empty string when the frame equals the golden image, else a description with the
// count and the first differing pixel.
std::string CheckGoldenFrame(const GoldenScene& scene, int threads = 1);

// Every thread count draws the golden frame: one, two and three threads (more than this
// machine's cores, so bands of uneven height and idle workers take part too).
constexpr int GOLDEN_THREAD_COUNTS[] = {1, 2, 3};

// Names the scene in test output instead of dumping its bytes.
inline void PrintTo(const GoldenScene& scene, std::ostream* out)
{
    *out << scene.name;
}
