#include "thumbs/thumbnail.h"

#include "formats/model_read.h"
#include "formats/reader_support.h"
#include "frame/frame_driver.h"
#include "geometry/framing.h"
#include "geometry/matrix.h"
#include "images/texture_image.h"
#include "raster/frame_buffer.h"
#include "scene/scene.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The frame's clear, PackRgb565(0, 0, 255) in frame_driver.cpp's DrawBand: every pixel still of
// this word after the frame is background and turns transparent. A model pixel of exactly this
// blue would too: only a pure blue vertex colour or texel lit full on gives it (the thumbnail
// draws without fog, and the neutral look is white).
constexpr uint16_t BACKGROUND_WORD = 0x001F;

// One thumbnail at a time: the scene, the frame driver and the texture are the process's own.
std::timed_mutex thumbnailMutex;
// The frame buffer's memory, kept so frameBuffer never points at freed memory between calls.
std::vector<uint8_t> framePixels;

ThumbnailOutcome Refuse(ThumbnailPicture& picture, ThumbnailOutcome outcome, const char* why)
{
    picture.side = 0;
    std::vector<uint32_t>().swap(picture.argb);
    picture.failure = why;
    return outcome;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The first character that is not blank, after a UTF-8 byte-order mark.
size_t SkipBlanks(const char* data, size_t size)
{
    size_t i = size >= 3 && std::memcmp(data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (i < size && IsBlank(data[i])) {
        ++i;
    }
    return i;
}

bool StartsWithWord(const char* data, size_t size, size_t at, const char* word, bool anyCase)
{
    const size_t length = std::strlen(word);
    if (size - at < length) {
        return false;
    }
    for (size_t k = 0; k < length; ++k) {
        char c = data[at + k];
        if (anyCase && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != word[k]) {
            return false;
        }
    }
    return true;
}

// 80 bytes of header, a little-endian facet count and 50 bytes a facet, to the byte.
bool IsBinaryStl(const char* data, size_t size)
{
    if (size < 84) {
        return false;
    }
    const auto* count = reinterpret_cast<const unsigned char*>(data + 80);
    const uint64_t facets = uint64_t{count[0]} | uint64_t{count[1]} << 8 | uint64_t{count[2]} << 16 |
                            uint64_t{count[3]} << 24;
    return 84 + 50 * facets == size;
}

// The first word, after blank and '#' comment lines, is an OFF keyword: [ST][C][N][4][n]OFF.
bool StartsWithOff(const char* data, size_t size)
{
    size_t i = SkipBlanks(data, size);
    while (i < size && data[i] == '#') {
        while (i < size && data[i] != '\n' && data[i] != '\r') {
            ++i;
        }
        while (i < size && IsBlank(data[i])) {
            ++i;
        }
    }
    size_t end = i;
    while (end < size && !IsBlank(data[end]) && end - i < 8) {
        ++end;
    }
    for (size_t k = i; k + 3 < end; ++k) {
        if (data[k] == '\0' || std::strchr("STCN4n", data[k]) == nullptr) {
            return false;
        }
    }
    return end - i >= 3 && std::memcmp(data + end - 3, "OFF", 3) == 0 && (end == size || IsBlank(data[end]));
}

ModelFormat SniffFormat(const char* data, size_t size)
{
    const size_t text = SkipBlanks(data, size);
    if (size >= 4 && std::memcmp(data, "glTF", 4) == 0) {
        return MODEL_FORMAT_GLTF;
    }
    if (size >= 4 && std::memcmp(data, "ply", 3) == 0 && (data[3] == '\n' || data[3] == '\r')) {
        return MODEL_FORMAT_PLY;
    }
    if (StartsWithWord(data, size, text, "*3DSMAX_ASCIIEXPORT", false)) {
        return MODEL_FORMAT_ASE;
    }
    if (IsBinaryStl(data, size) || StartsWithWord(data, size, text, "solid", true)) {
        return MODEL_FORMAT_STL;
    }
    if (StartsWithOff(data, size)) {
        return MODEL_FORMAT_OFF;
    }
    if (size >= 4 && std::memcmp(data, "PK\x03\x04", 4) == 0) {
        return MODEL_FORMAT_3MF;
    }
    if (text < size && data[text] == '{') {
        return MODEL_FORMAT_GLTF;
    }
    return MODEL_FORMAT_OBJ;
}

// Whether the name ends in the extension of a format the loader's table knows.
bool NamesModelType(const char* name)
{
    const size_t length = std::strlen(name);
    const char none = '\0';
    // No content: only the table's extensions decide, and an unknown one falls to ASE.
    return ChooseModelFormat(&none, 0, name) != MODEL_FORMAT_ASE ||
           (length >= 4 && StartsWithWord(name, length, length - 4, ".ase", true));
}

// Sets a LoadProgress's cancel once a deadline passes, from a thread of its own, until the guard
// ends: the readers look at cancel every few thousand records. No thread for no deadline
// (time_point::max(), which some clocks' waits cannot convert). A class for its destructor, which
// joins the thread on every way out of the read, an exception's too.
class CancelAtDeadline {
public:
    CancelAtDeadline(LoadProgress& progress, Clock::time_point deadline)
    {
        if (deadline != Clock::time_point::max()) {
            watch = std::thread([this, &progress, deadline] {
                std::unique_lock<std::mutex> lock(mutex);
                if (!wake.wait_until(lock, deadline, [this] { return done; })) {
                    progress.cancel.store(true);
                }
            });
        }
    }
    ~CancelAtDeadline()
    {
        if (!watch.joinable()) {
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        watch.join();
    }
    CancelAtDeadline(const CancelAtDeadline&) = delete;
    CancelAtDeadline& operator=(const CancelAtDeadline&) = delete;

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false; // guarded by mutex
    std::thread watch;
};

// The render settings a thumbnail sets, kept to be put back: the process may also be a viewer's
// (a test's).
struct RenderSettings {
    int fog, method, clipNear, points, colors, threads;
};

RenderSettings TakeRenderSettings()
{
    return {fogEnabled, renderMethod, clipNearPlane, pointSize, vertexColorsEnabled, renderThreads};
}

void PutRenderSettings(const RenderSettings& kept)
{
    fogEnabled = kept.fog;
    renderMethod = static_cast<RenderMethod>(kept.method);
    clipNearPlane = kept.clipNear;
    pointSize = kept.points;
    vertexColorsEnabled = kept.colors;
    renderThreads = kept.threads;
}

// The model's own texture when its bytes hold one that decodes, else none: the frame's stand-in
// is white. modelTextureFile is never read: a thumbnail opens no file.
void SetThumbnailTexture()
{
    BitmapImage image{};
    if (!modelTextureBytes.empty() &&
        DecodeTextureImage(modelTextureBytes.data(), modelTextureBytes.size(), BITMAP_FORM_RGB565, &image)) {
        textureTexels = std::move(image.texels);
    } else {
        std::vector<uint16_t>().swap(textureTexels);
    }
}

// The frame's words to the picture: the background transparent, the rest opaque with each 5- or
// 6-bit channel widened by bit replication (as korvex-render's PNG). False when no pixel is the
// model's.
bool TakeFramePixels(ThumbnailPicture& picture)
{
    const int32_t side = picture.side;
    bool any = false;
    for (int32_t y = 0; y < side; ++y) {
        const uint16_t* row = FrameRow(y);
        uint32_t* out = picture.argb.data() + static_cast<size_t>(y) * static_cast<size_t>(side);
        for (int32_t x = 0; x < side; ++x) {
            const uint32_t word = row[x];
            if (word == BACKGROUND_WORD) {
                out[x] = 0;
                continue;
            }
            const uint32_t r5 = word >> 11, g6 = (word >> 5) & 63u, b5 = word & 31u;
            out[x] = 0xFF000000u | (r5 << 3 | r5 >> 2) << 16 | (g6 << 2 | g6 >> 4) << 8 | (b5 << 3 | b5 >> 2);
            any = true;
        }
    }
    return any;
}

struct ScreenPoint {
    float x, y;
};

float Cross(const ScreenPoint& o, const ScreenPoint& a, const ScreenPoint& b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of the points (Andrew's monotone chain), counter-clockwise in x right, y down.
std::vector<ScreenPoint> ConvexHull(std::vector<ScreenPoint> points)
{
    std::sort(points.begin(), points.end(),
              [](const ScreenPoint& a, const ScreenPoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<ScreenPoint> hull(points.size() * 2);
    size_t k = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        while (k >= 2 && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) {
            --k;
        }
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && Cross(hull[k - 2], hull[k - 1], points[i]) <= 0.0f) {
            --k;
        }
        hull[k++] = points[i];
    }
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

// The model's bounding box (finite vertices) drawn plain: the hull of its eight corners through
// the frame's own model-view and screen transform, every pixel whose centre lies inside it
// opaque THUMBNAIL_SILHOUETTE_WORD. False when the model has no finite vertex.
bool DrawBoxSilhouette(ThumbnailPicture& picture)
{
    float low[3] = {0.0f, 0.0f, 0.0f}, high[3] = {0.0f, 0.0f, 0.0f};
    bool any = false;
    for (int32_t i = 0; i < vertexCount; ++i) {
        const Vertex& v = modelVertices[static_cast<size_t>(i)];
        const float p[3] = {v.x, v.y, v.z};
        if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2])) {
            continue;
        }
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = any ? std::min(low[axis], p[axis]) : p[axis];
            high[axis] = any ? std::max(high[axis], p[axis]) : p[axis];
        }
        any = true;
    }
    if (!any) {
        return false;
    }
    SetupModelView();
    AppendScreenTransform(picture.side, picture.side);
    std::vector<ScreenPoint> corners;
    for (int c = 0; c < 8; ++c) {
        Vertex corner{(c & 1) ? high[0] : low[0], (c & 2) ? high[1] : low[1], (c & 4) ? high[2] : low[2], 1.0f, 0.0f, 1};
        Vertex screen{};
        TransformPointBy(transformMatrix, screen, corner);
        const float w = std::max(screen.w, 1.0f); // eye depth; a framed box lies well in front of the eye
        corners.push_back({screen.x / w, screen.y / w});
    }
    const std::vector<ScreenPoint> hull = ConvexHull(corners);
    const int32_t side = picture.side;
    for (int32_t y = 0; y < side; ++y) {
        for (int32_t x = 0; x < side; ++x) {
            const ScreenPoint centre{static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f};
            bool inside = hull.size() >= 3;
            for (size_t e = 0; inside && e < hull.size(); ++e) {
                inside = Cross(hull[e], hull[(e + 1) % hull.size()], centre) >= 0.0f;
            }
            picture.argb[static_cast<size_t>(y) * static_cast<size_t>(side) + static_cast<size_t>(x)] =
                inside ? THUMBNAIL_SILHOUETTE_WORD : 0u;
        }
    }
    return true;
}

// The read of the model under the deadline. 1 read, 0 refused (read.failure), -1 cancelled.
int ReadUnderDeadline(ModelFormat format, std::vector<char>& bytes, Clock::time_point deadline, ModelRead& read)
{
    LoadProgress progress;
    progress.cancel.store(Clock::now() >= deadline); // a deadline already past stops the reader at its first look
    ModelInput input;
    input.bytes.swap(bytes);
    input.progress = &progress;
    // input.folder stays "": no companion file (material library, buffer, texture) is opened.
    int loaded = 0;
    {
        CancelAtDeadline watch(progress, deadline);
        loaded = ReaderOf(format)(input, read);
    }
    std::vector<char>().swap(input.bytes);
    if (loaded == 0 && (progress.cancel.load() || Clock::now() >= deadline)) {
        return -1;
    }
    return loaded;
}

ThumbnailOutcome DrawLocked(std::vector<char>& bytes, const char* nameHint, const ThumbnailBudget& budget,
                            ThumbnailPicture& picture)
{
    const ModelFormat format = ThumbnailFormat(bytes.data(), bytes.size(), nameHint);
    InitScene(); // before the load: it would undo the framing
    ModelRead read;
    const int loaded = ReadUnderDeadline(format, bytes, budget.readEnd, read);
    if (loaded < 0) {
        return Refuse(picture, THUMBNAIL_OUT_OF_TIME, "the model's read ran out of time");
    }
    if (InstallModelRead(format, loaded, read, std::string()) == 0) {
        return Refuse(picture, THUMBNAIL_REFUSED, ModelLoadFailure());
    }
    read = ModelRead();
    // Every format framed, ASE too: a thumbnail shows the whole model whatever its units.
    FrameModel();
    SetView(THUMBNAIL_ROTATION, THUMBNAIL_EYE);
    SetThumbnailTexture();
    fogEnabled = 0; // the model's own lit colours, not tinted toward the background
    renderMethod = RENDER_PERSPECTIVE_FOG;
    clipNearPlane = 0;
    pointSize = 2;
    vertexColorsEnabled = 1;
    // One thread, the caller's: Explorer asks from threads of its own, and no worker is left
    // running in its process (nor to be joined when it unloads the handler).
    renderThreads = 1;

    const int32_t side = picture.side;
    framePixels.assign(static_cast<size_t>(FrameBufferPitch(side)) * static_cast<size_t>(side), 0);
    AttachFrameBuffer(framePixels.data(), side, side);
    picture.argb.assign(static_cast<size_t>(side) * static_cast<size_t>(side), 0u);
    FrameStop stop;
    stop.deadline = budget.frameEnd;
    int32_t drawn = 0;
    if (faceCount <= THUMBNAIL_MAX_FACES && RenderSceneSoftwareUntil(stop, &drawn)) {
        if (!TakeFramePixels(picture)) {
            return Refuse(picture, THUMBNAIL_REFUSED, "nothing of the model is in view");
        }
        return THUMBNAIL_DRAWN;
    }
    if (!DrawBoxSilhouette(picture)) {
        return Refuse(picture, THUMBNAIL_REFUSED, "the model has no vertex to frame");
    }
    return THUMBNAIL_SILHOUETTE;
}

} // namespace

ThumbnailBudget ThumbnailBudgetFrom(Clock::time_point start)
{
    const Clock::time_point end = start + THUMBNAIL_BUDGET - THUMBNAIL_RESERVE;
    return {end, end};
}

int32_t ThumbnailSide(int64_t asked)
{
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(asked, THUMBNAIL_MIN_SIDE), THUMBNAIL_MAX_SIDE));
}

ModelFormat ThumbnailFormat(const char* data, size_t size, const char* nameHint)
{
    if (nameHint != nullptr && NamesModelType(nameHint)) {
        return ChooseModelFormat(data, size, nameHint);
    }
    return SniffFormat(data, size);
}

ThumbnailOutcome ReadThumbnailStream(ThumbnailStreamRead read, void* context, uint64_t knownSize,
                                     Clock::time_point readEnd, std::vector<char>& bytes)
{
    std::vector<char>().swap(bytes);
    if (knownSize > THUMBNAIL_MAX_FILE_BYTES) {
        return THUMBNAIL_TOO_LARGE;
    }
    ThumbnailOutcome outcome = THUMBNAIL_DRAWN;
    try {
        // Room for the whole stream and the last, empty read: no block makes it grow again.
        bytes.reserve(static_cast<size_t>(knownSize) + THUMBNAIL_READ_BLOCK);
        for (;;) {
            if (Clock::now() >= readEnd) {
                outcome = THUMBNAIL_OUT_OF_TIME;
                break;
            }
            const size_t at = bytes.size();
            bytes.resize(at + THUMBNAIL_READ_BLOCK);
            const int64_t got = read(context, bytes.data() + at, THUMBNAIL_READ_BLOCK);
            if (got < 0 || static_cast<uint64_t>(got) > THUMBNAIL_READ_BLOCK) {
                outcome = THUMBNAIL_STREAM_FAILED;
                break;
            }
            bytes.resize(at + static_cast<size_t>(got));
            if (bytes.size() > THUMBNAIL_MAX_FILE_BYTES) {
                outcome = THUMBNAIL_TOO_LARGE;
                break;
            }
            if (got == 0) {
                return THUMBNAIL_DRAWN;
            }
        }
    } catch (const std::bad_alloc&) {
        outcome = THUMBNAIL_OUT_OF_MEMORY;
    }
    std::vector<char>().swap(bytes);
    return outcome;
}

ThumbnailOutcome DrawThumbnail(std::vector<char>& bytes, const char* nameHint, int64_t askedSide,
                               const ThumbnailBudget& budget, ThumbnailPicture& picture)
{
    picture.side = ThumbnailSide(askedSide);
    picture.failure.clear();
    std::unique_lock<std::timed_mutex> lock(thumbnailMutex, std::defer_lock);
    if (budget.readEnd == Clock::time_point::max()) {
        lock.lock();
    } else if (!lock.try_lock_until(budget.readEnd)) {
        std::vector<char>().swap(bytes);
        return Refuse(picture, THUMBNAIL_OUT_OF_TIME, "another thumbnail took the time");
    }
    const RenderSettings kept = TakeRenderSettings();
    ThumbnailOutcome outcome = THUMBNAIL_REFUSED;
    try {
        outcome = DrawLocked(bytes, nameHint, budget, picture);
    } catch (const std::bad_alloc&) {
        outcome = Refuse(picture, THUMBNAIL_OUT_OF_MEMORY, "not enough memory for the thumbnail");
    } catch (const std::system_error&) {
        outcome = Refuse(picture, THUMBNAIL_REFUSED, "no thread to watch the time");
    }
    std::vector<char>().swap(bytes);
    FreeScene();
    std::vector<uint16_t>().swap(textureTexels);
    PutRenderSettings(kept);
    return outcome;
}
