// Golden frames: a scene rendered by the software frame driver into memory and compared word for
// word with a reviewed PNG under tests/golden/. KORVEX_UPDATE_GOLDEN=1 (tools/update_golden)
// rewrites the PNGs instead; a failure writes the actual frame beside the build for inspection.
#pragma once

#include <ostream>
#include <string>

struct GoldenScene {
    const char* name;    // tests/golden/<name>.png
    const char* model;   // file in tests/models/ase, or tests/fixtures/<file> with "fixture:"
    int method;          // 0..6
    float rotation[3];   // rotX, rotY, rotZ in degrees
    float eye[3];        // viewX, viewY, viewZ
    bool fog;
};

// Renders the scene with check.bmp as the texture; returns an empty string when the frame equals
// the golden image, else a description with the count and the first differing pixel.
std::string CheckGoldenFrame(const GoldenScene& scene);

// Names the scene in test output instead of dumping its bytes.
inline void PrintTo(const GoldenScene& scene, std::ostream* out)
{
    *out << scene.name;
}
