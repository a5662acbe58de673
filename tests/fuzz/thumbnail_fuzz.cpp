// libFuzzer target for the thumbnail core: any bytes, as any type the name or the sniffing picks,
// must give a picture of the asked side or a refusal with a reason, never a read or write
// outside an array, and leave the scene empty. The first byte picks the name and the side.
#include "thumbs/thumbnail.h"

#include "scene/scene.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const NAMES[] = {nullptr, "m.obj", "m.stl", "m.ply", "m.gltf", "m.glb", "m.3mf", "m.off", "m.ase"};
    const uint8_t pick = size > 0 ? data[0] : 0;
    const char* name = NAMES[pick % (sizeof NAMES / sizeof NAMES[0])];
    const int64_t side = pick & 0x80 ? 40 : 16;
    std::vector<char> bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), reinterpret_cast<const char*>(data) + size);
    ThumbnailPicture picture;
    const ThumbnailOutcome outcome =
        DrawThumbnail(bytes, name, side, ThumbnailBudgetFrom(std::chrono::steady_clock::now()), picture);
    const bool pictured = outcome == THUMBNAIL_DRAWN || outcome == THUMBNAIL_SILHOUETTE;
    if (pictured != (picture.argb.size() == static_cast<size_t>(side * side)) || pictured != picture.failure.empty() ||
        vertexCount != 0) {
        __builtin_trap();
    }
    return 0;
}
