// The portable half of the Explorer thumbnail handler: the bytes of a model file (and its name,
// when known, for its type) become a square picture of the model drawn by the software frame with
// method 4 without fog, framed and seen from the thumbnail's three-quarter view, on a transparent
// background, within a time budget. Only the bytes are read: no file beside the model is ever
// opened. Pictures are 32-bit words 0xAARRGGBB, top row first (a 32-bit top-down DIB section's
// layout on Windows).
#pragma once

#include "formats/model_loader.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The sides a thumbnail may have, in pixels: an asked side outside is clamped.
constexpr int32_t THUMBNAIL_MIN_SIDE = 16;
constexpr int32_t THUMBNAIL_MAX_SIDE = 1024;
// The largest model file drawn: 1 GiB.
constexpr uint64_t THUMBNAIL_MAX_FILE_BYTES = uint64_t{1} << 30;
// The whole of a thumbnail's work, from the handler's call to its picture: the wait for the
// handler, the stream's read, the model's read and the frame.
constexpr std::chrono::milliseconds THUMBNAIL_BUDGET{2000};
// Kept back from the budget for what runs after a deadline has passed: the rest of the frame's
// pass under way (one pass over a million faces on one thread takes some 100 ms), the silhouette,
// freeing the model and handing the picture over.
constexpr std::chrono::milliseconds THUMBNAIL_RESERVE{300};
// The bytes the stream is read in.
constexpr size_t THUMBNAIL_READ_BLOCK = size_t{1} << 16;
// A model of more faces is drawn as its bounding box's silhouette without a frame: the frame's
// records for so many faces take longer to set up than a thumbnail may wait, on one thread and a
// busy machine, and their set-up is not cut short by a deadline.
constexpr int32_t THUMBNAIL_MAX_FACES = 1 << 19;
// The thumbnail's one view of every model, once framed (a bounding sphere of FRAMED_RADIUS about
// the origin): turned 150 degrees about Y, after a tilt of 20 about X, so a model whose front
// faces +Z (and whose up is +Y) shows its front three-quarter from a little above; degrees, as
// SetView takes them.
constexpr float THUMBNAIL_ROTATION[3] = {20.0f, 150.0f, 0.0f};
// The eye on the view's axis, nearer than the viewer's START_EYE_Z: the framed sphere then spans
// 90 % of the square's side at any side (the focal length is 2/3 of the side: 2 x 2/3 x
// tan(asin(160 / 286)) = 0.90).
constexpr float THUMBNAIL_EYE[3] = {0.0f, 0.0f, -286.0f};
// The word of a bounding box's silhouette (mid grey, opaque): the picture of a model whose frame
// did not finish in time.
constexpr uint32_t THUMBNAIL_SILHOUETTE_WORD = 0xFF808080u;

enum ThumbnailOutcome : int {
    THUMBNAIL_DRAWN,         // the model as the frame draws it
    THUMBNAIL_SILHOUETTE,    // the frame was cut at its deadline, or the model has more than
                             // THUMBNAIL_MAX_FACES faces: the model's bounding box, plain
    THUMBNAIL_REFUSED,       // not a model we read, or nothing of it to see (failure says why)
    THUMBNAIL_TOO_LARGE,     // a file over THUMBNAIL_MAX_FILE_BYTES
    THUMBNAIL_OUT_OF_TIME,   // the wait, the stream or the model's read used up the budget
    THUMBNAIL_OUT_OF_MEMORY, // memory ran out on the way
    THUMBNAIL_STREAM_FAILED, // the stream could not be read
};

// When each stage must be done by (steady clock): the read of the model (and the wait for
// another thumbnail to finish) and the frame. ThumbnailBudgetFrom gives both the one deadline
// THUMBNAIL_BUDGET less THUMBNAIL_RESERVE after start; tests set them apart.
struct ThumbnailBudget {
    std::chrono::steady_clock::time_point readEnd;
    std::chrono::steady_clock::time_point frameEnd;
};
ThumbnailBudget ThumbnailBudgetFrom(std::chrono::steady_clock::time_point start);

struct ThumbnailPicture {
    int32_t side = 0;
    // side * side words; alpha 255 where the model (or its silhouette) is, else the word 0.
    std::vector<uint32_t> argb;
    // Why there is no picture, one short phrase; "" when there is one.
    std::string failure;
};

// An asked side clamped to THUMBNAIL_MIN_SIDE .. THUMBNAIL_MAX_SIDE.
int32_t ThumbnailSide(int64_t asked);

// The format the thumbnail reads the bytes as. A name whose extension is one of a model type
// (.obj, .stl, ...) chooses as the viewer opening that file would (ChooseModelFormat), so the
// thumbnail shows what the viewer shows. Without one (nameHint null, "" or another extension),
// the bytes alone decide: GLB's magic, a "ply" line, the ASE header, "solid" or a binary STL's
// size, an OFF keyword, a zip ("PK", a 3MF package), JSON (a glTF), else OBJ.
ModelFormat ThumbnailFormat(const char* data, size_t size, const char* nameHint);

// Reads a stream through read(context, buffer, capacity), which returns the bytes it put in
// buffer, 0 at the stream's end or -1 on an error, in THUMBNAIL_READ_BLOCK blocks into bytes.
// knownSize (the stream's size as it says, 0 when it does not) sizes the first allocation when
// it is within the cap; bytes grow with what was read. THUMBNAIL_DRAWN when the whole stream was
// read; THUMBNAIL_TOO_LARGE once it holds more than THUMBNAIL_MAX_FILE_BYTES (or says so);
// THUMBNAIL_STREAM_FAILED on an error; THUMBNAIL_OUT_OF_TIME when readEnd passes between blocks.
// bytes is emptied on any failure.
using ThumbnailStreamRead = int64_t (*)(void* context, char* buffer, size_t capacity);
ThumbnailOutcome ReadThumbnailStream(ThumbnailStreamRead read, void* context, uint64_t knownSize,
                                     std::chrono::steady_clock::time_point readEnd, std::vector<char>& bytes);

// Draws the model in bytes (which the read consumes) into picture at ThumbnailSide(askedSide).
// One thumbnail at a time in a process (the scene is the process's one scene): a call waits for
// another to finish until budget.readEnd. The model's read is cancelled at budget.readEnd and the
// frame cut at budget.frameEnd; a cut frame, or a model of more than THUMBNAIL_MAX_FACES faces,
// gives the silhouette of the model's bounding box. The
// model's own texture is drawn when its bytes hold one (a GLB's image), else the neutral white.
// The scene is left empty. Returns THUMBNAIL_DRAWN or THUMBNAIL_SILHOUETTE with the picture, else
// no picture (argb empty) and picture.failure set.
ThumbnailOutcome DrawThumbnail(std::vector<char>& bytes, const char* nameHint, int64_t askedSide,
                               const ThumbnailBudget& budget, ThumbnailPicture& picture);
