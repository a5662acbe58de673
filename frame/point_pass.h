// The software frame of a point cloud (a model of vertices and no faces): every point transformed,
// those behind the near plane or off the frame dropped, and a square of pointSize pixels drawn
// centred on each, the nearest point winning each pixel (the first in file order of equal
// depths). A point's colour is PointColor's (vertex colour, else lit by its normal or as facing
// the eye), fogged in the fog method as a face corner is.
//
// Two ways to the same pixels. The private path, when every thread's full-frame buffer of 8 bytes
// a pixel fits a budget: by vertex chunk, each point's key (eye depth over file index) kept in
// its square's pixels of a buffer private to the running thread, then, by band of rows, each
// pixel's smallest key over the buffers coloured; only the winners are coloured. The band path,
// for larger frames or more threads: by vertex chunk, each point on screen becomes a 12-byte
// record (square corner, depth, RGB565) and the chunk counts the records each band of rows will
// draw; by chunk again, a counting sort lists every record in the bands its square touches (chunk
// by chunk within a band, so in file order); then each band clears its rows and draws its list.
#pragma once

#include "frame/frame_work.h"

#include <cstdint>
#include <cstring>

// For a scene where SceneIsPointCloud, instead of the face passes: draws the points into
// work.frame (cleared first) over work's pool, with the frame's matrices, light and method as
// pass 1 set them. Returns the points drawn (in front of the near plane and
// at least partly on the frame), or -1 when the frame's stop ended it.
int32_t DrawPointCloud(FrameWork& work);

// Whether a point cloud frame of width x height pixels, drawn by threads threads over chunks
// vertex chunks, takes the private path: one buffer of 8 bytes a pixel for each chunk that can
// run at once, all of them within a budget of 64 MB. Otherwise it takes the band path.
bool PointFrameUsesPrivateBuffers(int32_t threads, int32_t chunks, int32_t width, int32_t height);

// The private path's pixel: point's eye depth (at least the near plane's, so positive, and
// positive floats order as their bits) over its index. The smaller key is the nearer point, and
// of equal depths the earlier in the file: the frame's rule in one unsigned comparison. An empty
// pixel holds depth +inf, which a point of depth +inf does not beat either.
constexpr uint64_t POINT_KEY_EMPTY = uint64_t{0x7F800000u} << 32;
inline uint64_t PointKey(float depth, uint32_t point)
{
    uint32_t bits;
    std::memcpy(&bits, &depth, sizeof bits);
    return static_cast<uint64_t>(bits) << 32 | point;
}

// The threads' private buffers joined over count pixels of a row: keys[x] becomes the smallest
// of itself and every others[k][x] (k below otherCount), and every others[k][x] is emptied.
void MergeNearestKeys(uint64_t* keys, uint64_t* const* others, int32_t otherCount, int32_t count);
