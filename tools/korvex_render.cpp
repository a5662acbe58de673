// korvex-render: loads a model (ASE, OBJ, STL, PLY or glTF) and the texture, runs exactly the engine's software frame for
// one view and method, and writes the frame buffer (640 x 480 unless --size says) as a PNG (no overlay text). Also
// reports what a model loads as (--info) and measures whole frames per second (--frames).
#include "png_writer.h"

#include "frame/frame_driver.h"
#include "geometry/framing.h"
#include "raster/frame_buffer.h"
#include "images/bitmap_reader.h"
#include "formats/model_loader.h"
#include "scene/model_texture.h"
#include "scene/scene.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <io.h>
// Picks the platform's isatty, so LoadModelShowingProgress can ask whether standard error
// (descriptor 2) is a terminal before it draws a progress bar.
#define KORVEX_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define KORVEX_ISATTY(fd) isatty(fd)
#endif

namespace {

// The exit statuses the usage text lists; EXIT_INPUT also ends a run whose PNG cannot be written.
constexpr int EXIT_USAGE = 1;
constexpr int EXIT_INPUT = 2;
constexpr int EXIT_CUT = 3;
// Added to rotY after every frame MeasureFrames draws, the untimed one included: --frames 4 turns
// the model through (4 + 1) x 0.5 = 2.5 degrees in all.
constexpr float FRAME_TURN_DEGREES = 0.5f;

const char USAGE[] =
    "usage: korvex-render MODEL -o OUT.png [options]\n"
    "       korvex-render --info MODEL [--texture FILE.bmp]\n"
    "       korvex-render MODEL --frames N [options]\n"
    "\n"
    "Renders one software frame (640 x 480 unless --size says) of MODEL exactly as the viewer's frame buffer\n"
    "holds it (without the overlay text) and writes it as a PNG. MODEL is an ASE, OBJ, STL,\n"
    "PLY, glTF, GLB or OFF file; all but ASE open framed, as the viewer opens them. A model\n"
    "of vertices and no faces is a point cloud: a square of --point-size pixels per point.\n"
    "\n"
    "options:\n"
    "  -o, --output FILE    PNG file to write\n"
    "  --method N           rasterization method 0..6 (default 4):\n"
    "                       0 wireframe, 1 flat, 2 Gouraud, 3 affine blend,\n"
    "                       4 perspective with fog, 5 subdivided blend, 6 subdivided\n"
    "  --texture FILE       24-bit BMP texture (default check.bmp in the current directory);\n"
    "                       'none' draws the textured methods with a white texture\n"
    "  --model-texture      draw with the texture the model names or holds, as the viewer's\n"
    "                       Render > Model Texture does; when it cannot be read, say why on\n"
    "                       standard error and draw with --texture's\n"
    "  --rot X,Y,Z          model rotation in degrees (default 0,0,0)\n"
    "  --eye X,Y,Z          eye position (default 0,0,-320)\n"
    "  --fog on|off         fog (default on)\n"
    "  --size WxH           frame size in pixels, 16x16 to 7680x4320 (default 640x480); the\n"
    "                       vertical field of view stays that of 640 x 480\n"
    "  --clip-near          clip faces at the near plane instead of dropping those with a\n"
    "                       corner in front of it\n"
    "  --point-size N       a point cloud's squares, 1..5 pixels a side (default 2)\n"
    "  --info               read the model (and texture) and print what they load as\n"
    "  --frames N           render N frames turning the model 0.5 degree about Y between\n"
    "                       frames and print the whole frame rate as fps=F (after one\n"
    "                       untimed frame)\n"
    "  --passes             with --frames: also print each pass's milliseconds per frame\n"
    "  --threads N          threads drawing each frame, 1..64 (default: one per processor);\n"
    "                       every count gives the same pixels\n"
    "  --budget MS          stop the frame once it has taken MS milliseconds: a frame cut\n"
    "                       short writes no PNG and ends with exit status 3\n"
    "  -h, --help           show this help\n"
    "\n"
    "exit status: 0 done, 1 usage error, 2 model, texture or output file refused,\n"
    "             3 frame cut at --budget\n";

// What the command line asks for; the defaults are those the usage text gives. textureNamed tells
// an explicit --texture from the default check.bmp, which PrintInfo loads only when named. frames
// 0 means no measurement, and threads 0 means --threads was not given and goes to renderThreads as
// 0.
struct Options {
    std::string model;
    std::string output;
    std::string texture = "check.bmp";
    bool textureNamed = false;
    bool modelTexture = false;
    int method = RENDER_PERSPECTIVE_FOG;
    float rotation[3] = {0.0f, 0.0f, 0.0f};
    float eye[3] = {0.0f, 0.0f, -320.0f};
    bool fog = true;
    bool info = false;
    bool frame = false;
    bool passes = false;
    long frames = 0;
    long threads = 0;
    long budgetMs = 0; // 0: none
    long width = 640;
    long height = 480;
    bool clipNear = false;
    int pointSize = 2;
};

// Returns EXIT_USAGE so a parser can return its call directly. The detail is set off by ": " only
// when given: ("unknown option", "--x") prints "korvex-render: unknown option: --x".
int UsageError(const char* message, const char* detail)
{
    std::fprintf(stderr, "korvex-render: %s%s%s\n", message, detail != nullptr ? ": " : "",
                 detail != nullptr ? detail : "");
    std::fprintf(stderr, "Try 'korvex-render --help'.\n");
    return EXIT_USAGE;
}

// Only text strtof consumes whole is taken: "12.5x" and "" are refused. NaN fails parsed ==
// parsed, since NaN never equals itself, and infinities and magnitudes beyond 1e30 fail the
// bounds.
bool ParseFloat(const char* text, float* value)
{
    char* end = nullptr;
    const float parsed = std::strtof(text, &end);
    if (end == text || *end != '\0' || !(parsed == parsed) || parsed > 1e30f || parsed < -1e30f) {
        return false;
    }
    *value = parsed;
    return true;
}

// Exactly three floats and two commas: a comma must follow the first and second values and none
// the third. "1,2" fails at the second value (no comma where one is needed), "1,2,3,4" at the
// third. Values parsed before a failure are already written to values.
bool ParseTriple(const char* text, float values[3])
{
    std::string rest(text);
    for (int i = 0; i < 3; ++i) {
        const size_t comma = rest.find(',');
        const bool last = i == 2;
        if (last != (comma == std::string::npos)) {
            return false;
        }
        if (!ParseFloat(rest.substr(0, comma).c_str(), &values[i])) {
            return false;
        }
        rest = last ? std::string() : rest.substr(comma + 1);
    }
    return true;
}

// Base 10, the whole text, and low and high are both allowed: ("64", 1, 64) is taken, ("65", 1,
// 64) and ("8k", 1, 64) are not.
bool ParseLong(const char* text, long low, long high, long* value)
{
    char* end = nullptr;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

// WxH (or Wxh) within the frame sizes the viewer takes.
bool ParseSize(const char* text, long* width, long* height)
{
    // The first x or X splits the text, and one at the start (an empty width, "x480") is refused.
    // "800x600" gives width 800 and height 600; "640x" fails in ParseLong because nothing follows
    // the x.
    const char* x = std::strpbrk(text, "xX");
    if (x == nullptr || x == text) {
        return false;
    }
    const std::string first(text, static_cast<size_t>(x - text));
    return ParseLong(first.c_str(), MIN_FRAME_WIDTH, MAX_FRAME_WIDTH, width) &&
           ParseLong(x + 1, MIN_FRAME_HEIGHT, MAX_FRAME_HEIGHT, height);
}

// Returns -1 when the options are complete, else the exit status to end with.
int ParseOptions(int argc, char** argv, Options* options)
{
    // needValue advances i past the value it hands out, so the loop never reads a value as an
    // option. -h, --help and --version return 0 as soon as they are met, whatever else the line
    // holds.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        auto needValue = [&]() { return hasValue ? argv[++i] : nullptr; };
        if (arg == "-h" || arg == "--help") {
            std::fputs(USAGE, stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("korvex-render %s\n", KORVEX_VERSION);
            return 0;
        } else if (arg == "--info") {
            options->info = true;
        } else if (arg == "--frame") {
            options->frame = true;
        } else if (arg == "--passes") {
            options->passes = true;
        } else if (arg == "--model-texture") {
            options->modelTexture = true;
        } else if (arg == "--clip-near") {
            options->clipNear = true;
        } else if (arg == "-o" || arg == "--output" || arg == "--method" || arg == "--texture" ||
                   arg == "--rot" || arg == "--eye" || arg == "--fog" || arg == "--frames" ||
                   arg == "--threads" || arg == "--budget" || arg == "--size" || arg == "--point-size") {
            // The next argument is taken as the value even when it starts with '-', which lets
            // "--eye -10,0,-320" through; nullptr only when the option is the last argument.
            const char* value = needValue();
            if (value == nullptr) {
                return UsageError("missing value for", arg.c_str());
            }
            long number = 0;
            if (arg == "-o" || arg == "--output") {
                options->output = value;
            } else if (arg == "--method") {
                // RENDER_METHOD_COUNT - 1 is the highest method; the message's 6 assumes seven
                // methods.
                if (!ParseLong(value, 0, RENDER_METHOD_COUNT - 1, &number)) {
                    return UsageError("--method takes a number from 0 to 6, not", value);
                }
                options->method = static_cast<int>(number);
            } else if (arg == "--texture") {
                options->texture = value;
                options->textureNamed = true;
            } else if (arg == "--rot") {
                if (!ParseTriple(value, options->rotation)) {
                    return UsageError("--rot takes X,Y,Z in degrees, not", value);
                }
            } else if (arg == "--eye") {
                if (!ParseTriple(value, options->eye)) {
                    return UsageError("--eye takes X,Y,Z, not", value);
                }
            } else if (arg == "--fog") {
                if (std::strcmp(value, "on") != 0 && std::strcmp(value, "off") != 0) {
                    return UsageError("--fog takes on or off, not", value);
                }
                options->fog = std::strcmp(value, "on") == 0;
            } else if (arg == "--threads") {
                if (!ParseLong(value, 1, 64, &number)) {
                    return UsageError("--threads takes a count from 1 to 64, not", value);
                }
                options->threads = number;
            } else if (arg == "--size") {
                if (!ParseSize(value, &options->width, &options->height)) {
                    return UsageError("--size takes WxH from 16x16 to 7680x4320, not", value);
                }
            } else if (arg == "--point-size") {
                if (!ParseLong(value, 1, 5, &number)) {
                    return UsageError("--point-size takes pixels from 1 to 5, not", value);
                }
                options->pointSize = static_cast<int>(number);
            } else if (arg == "--budget") {
                // 86400000 ms is one day (24 x 3600 x 1000).
                if (!ParseLong(value, 1, 86400000, &number)) {
                    return UsageError("--budget takes milliseconds from 1, not", value);
                }
                options->budgetMs = number;
            } else {
                // Only --frames reaches this branch: each other option of the value list was
                // matched above.
                if (!ParseLong(value, 1, 100000000, &number)) {
                    return UsageError("--frames takes a positive count, not", value);
                }
                options->frames = number;
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return UsageError("unknown option", arg.c_str());
        } else if (options->model.empty()) {
            options->model = arg;
        } else {
            return UsageError("more than one model named", arg.c_str());
        }
    }
    // These checks follow the loop, so options and the model may come in any order.
    if (options->model.empty()) {
        return UsageError("no model named", nullptr);
    }
    // --info and --frames need no output file; --frames with -o both measures and writes the last
    // frame.
    if (!options->info && options->frames == 0 && options->output.empty()) {
        return UsageError("no output named (-o OUT.png)", nullptr);
    }
    // A budget applies only to the single-frame path in main.
    if (options->budgetMs > 0 && options->frames > 0) {
        return UsageError("--budget cuts one frame; it does not go with", "--frames");
    }
    return -1;
}

// "none" reads no file and leaves textureTexels as it is. The texture is read in the RGB565 form
// into image, whose texels the scene then draws with.
bool LoadTexture(const Options& options, BitmapImage* image)
{
    if (options.texture == "none") {
        return true;
    }
    std::string refusal;
    if (!ReadBitmapFile(options.texture.c_str(), BITMAP_FORM_RGB565, image, &refusal)) {
        // An empty refusal means the file could not be opened at all; a phrase means it was opened
        // and its contents refused.
        if (refusal.empty()) {
            std::fprintf(stderr, "korvex-render: cannot open texture %s\n", options.texture.c_str());
        } else {
            std::fprintf(stderr, "korvex-render: texture refused: %s\n", refusal.c_str());
        }
        return false;
    }
    textureTexels = image->texels;
    return true;
}

// The model's own texture into the scene, as the viewer's Render > Model Texture reads it. When
// it cannot be read, says why on standard error, as the viewer's box does, and returns false:
// the caller then draws with --texture's.
bool LoadModelTexture(const Options& options, BitmapImage* image)
{
    std::string problem;
    if (ReadModelTexture(BITMAP_FORM_RGB565, image, &problem)) {
        textureTexels = image->texels;
        return true;
    }
    // Names the texture drawn instead in the message, so the user sees what the frame shows.
    const std::string fallback = options.texture == "none" ? "white (--texture none)" : options.texture;
    std::fprintf(stderr, "korvex-render: %s The texture stays %s.\n", problem.c_str(), fallback.c_str());
    return false;
}

// The model texture is tried first; the --texture file is read only when named and the model's
// texture was not taken, so --info needs no check.bmp. A cube prints, for example, "vertices=8
// faces=12 normals=computed".
int PrintInfo(const Options& options)
{
    BitmapImage image = {};
    BitmapImage modelImage = {};
    const bool modelTexture = options.modelTexture && LoadModelTexture(options, &modelImage);
    if (options.textureNamed && !modelTexture && !LoadTexture(options, &image)) {
        return EXIT_INPUT;
    }
    std::printf("vertices=%d faces=%d normals=%s", vertexCount, faceCount,
                ModelNormalsFromFile() != 0 ? "file" : "computed");
    if (faceCount == 0 && vertexCount > 0) {
        std::printf(" points=%d", vertexCount);
    }
    if (modelTexture) {
        std::printf(" texture=%dx%d", modelImage.fileWidth, modelImage.fileHeight);
    } else if (options.textureNamed && options.texture != "none") {
        std::printf(" texture=%dx%d", image.fileWidth, image.fileHeight);
    }
    std::printf("\n");
    // The load's note, when it has one, goes on its own line so the first line keeps a fixed form.
    if (*ModelLoadNote() != '\0') {
        std::printf("note=%s\n", ModelLoadNote());
    }
    return 0;
}

// The first frame grows the frame's arrays (and derives the face tables after the load); like
// the llvmpipe side's first frame, it is drawn before the clock starts.
double MeasureFrames(long frames, double* passSeconds)
{
    // framePassSeconds is set only after this frame, so the pass times cover the timed frames
    // alone, which main divides by frames.
    RenderSceneSoftware();
    rotY += FRAME_TURN_DEGREES;
    framePassSeconds = passSeconds;
    const auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < frames; ++i) {
        RenderSceneSoftware();
        rotY += FRAME_TURN_DEGREES;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    framePassSeconds = nullptr;
    // 100 frames in 2.5 seconds give 40.0; a clock that shows no time passed gives 0 instead of a
    // division by zero.
    return seconds.count() > 0.0 ? static_cast<double>(frames) / seconds.count() : 0.0;
}

// The progress bar of a long load: shown once the load has run this long, redrawn this often.
constexpr auto PROGRESS_DELAY = std::chrono::seconds(1);
constexpr auto PROGRESS_PERIOD = std::chrono::milliseconds(100);
constexpr int PROGRESS_BAR_WIDTH = 40; // characters

// Reading and parsing each count up to bytesTotal, so their sum is halved: total 1000, read 1000
// and parsed 500 give 1500 / 2 x 100 / 1000 = 75 %, and a bar of 75 x 40 / 100 = 30 '#'. The
// leading \r redraws over the same line.
void PrintProgressBar(const LoadProgress& progress)
{
    const uint64_t total = progress.bytesTotal.load();
    const uint64_t done = progress.bytesRead.load() + progress.bytesParsed.load(); // reading and parsing half each
    const int percent = total > 0 ? static_cast<int>(std::min<uint64_t>(done / 2 * 100 / total, 100)) : 0;
    char bar[PROGRESS_BAR_WIDTH + 1];
    for (int i = 0; i < PROGRESS_BAR_WIDTH; ++i) {
        bar[i] = i < percent * PROGRESS_BAR_WIDTH / 100 ? '#' : '.';
    }
    bar[PROGRESS_BAR_WIDTH] = '\0';
    std::fprintf(stderr, "\rloading [%s] %3d%%", bar, percent);
    std::fflush(stderr);
}

// LoadModelFile, with a progress bar on standard error while a load of over a second runs when
// standard error is a terminal; the line is cleared when the load ends. Scripts and tests, whose
// standard error is no terminal, see nothing of it.
int LoadModelShowingProgress(const char* path)
{
    // Without a terminal the load runs on this thread with no progress and no watcher thread.
    if (!KORVEX_ISATTY(2)) {
        return LoadModelFile(path);
    }
    // The loader updates progress while the watcher reads it; both live on this stack, so the
    // watcher must be joined before returning.
    LoadProgress progress;
    std::atomic<bool> loading{true};
    // Polls every 10 ms, first draws once PROGRESS_DELAY has passed and then every
    // PROGRESS_PERIOD; next += period keeps the schedule steady. The second loading check keeps a
    // bar from appearing after the load has ended.
    std::thread watcher([&] {
        auto next = std::chrono::steady_clock::now() + PROGRESS_DELAY;
        bool shown = false;
        while (loading.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // the load's end is seen soon after
            if (loading.load() && std::chrono::steady_clock::now() >= next) {
                PrintProgressBar(progress);
                shown = true;
                next += PROGRESS_PERIOD;
            }
        }
        if (shown) {
            // 40 + 16 = 56 spaces cover the widest line, "loading [" (9), the bar (40), "] " (2)
            // and "100%" (4): 55 characters.
            std::fprintf(stderr, "\r%*s\r", PROGRESS_BAR_WIDTH + 16, "");
            std::fflush(stderr);
        }
    });
    const int loaded = LoadModelFile(path, &progress);
    // Cleared before the join, so the watcher leaves its loop within one 10 ms sleep.
    loading.store(false);
    watcher.join();
    return loaded;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // Help, --version and usage errors return their status here; -1 lets the run go on.
    const int status = ParseOptions(argc, argv, &options);
    if (status >= 0) {
        return status;
    }

    InitScene(); // before the load: it would undo the framing of an OBJ, STL, PLY or glTF model
    if (LoadModelShowingProgress(options.model.c_str()) == 0) {
        // Only these two wordings come with a reason worth printing; any other failure gets the
        // generic message.
        const ModelFailureWording wording = LastModelFailureWording();
        if (wording == MODEL_FAILURE_NOT_A_FILE || wording == MODEL_FAILURE_REFUSED) {
            std::fprintf(stderr, "korvex-render: cannot read model %s: %s\n", options.model.c_str(), ModelLoadFailure());
        } else {
            std::fprintf(stderr, "korvex-render: cannot read model %s (missing, unreadable or not an ASE export)\n",
                         options.model.c_str());
        }
        return EXIT_INPUT;
    }
    if (options.info) {
        return PrintInfo(options);
    }

    BitmapImage image = {};
    // The model's texture when asked for and readable, else the --texture file; when that fails
    // too, the run ends with status 2.
    if (!(options.modelTexture && LoadModelTexture(options, &image)) && !LoadTexture(options, &image)) {
        return EXIT_INPUT;
    }
    // Framing comes before SetView, so --rot and --eye apply to the framed model.
    if (options.frame) {
        FrameModel();
    }
    SetView(options.rotation, options.eye);
    fogEnabled = options.fog ? 1 : 0;
    renderMethod = static_cast<RenderMethod>(options.method);
    renderThreads = static_cast<int>(options.threads);
    clipNearPlane = options.clipNear ? 1 : 0;
    pointSize = options.pointSize;

    const int32_t width = static_cast<int32_t>(options.width), height = static_cast<int32_t>(options.height);
    // FrameBufferPitch(width) bytes per row times height rows; pixels stays alive until main
    // returns, as the attached frame buffer needs.
    std::vector<uint8_t> pixels(static_cast<size_t>(FrameBufferPitch(width)) * static_cast<size_t>(height));
    AttachFrameBuffer(pixels.data(), width, height);

    if (options.frames > 0) {
        double seconds[FRAME_PASS_COUNT] = {};
        std::printf("fps=%.1f\n", MeasureFrames(options.frames, options.passes ? seconds : nullptr));
        if (options.passes) {
            static const char* const NAMES[FRAME_PASS_COUNT] = {"start", "cull", "transform",
                                                                "set_up", "sort", "draw"};
            for (int pass = 0; pass < FRAME_PASS_COUNT; ++pass) {
                std::printf("%s_ms=%.3f\n", NAMES[pass], 1000.0 * seconds[pass] / static_cast<double>(options.frames));
            }
        }
    } else if (options.budgetMs > 0) {
        FrameStop stop;
        // The deadline starts after the load and texture, so --budget times only the frame.
        stop.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.budgetMs);
        int32_t drawn = 0;
        // A cut frame writes no PNG: the scene is freed and the run ends with EXIT_CUT.
        if (!RenderSceneSoftwareUntil(stop, &drawn)) {
            std::fprintf(stderr, "korvex-render: the frame was cut at its budget of %ld ms\n", options.budgetMs);
            FreeScene();
            return EXIT_CUT;
        }
    } else {
        RenderSceneSoftware();
    }
    // Reads the buffer attached above, after whichever path drew into it; --info runs never get
    // here.
    if (!options.output.empty() &&
        !WriteRgb565Png(options.output.c_str(), frameBuffer.pixels, frameBuffer.width, frameBuffer.height,
                        frameBuffer.pitch)) {
        std::fprintf(stderr, "korvex-render: cannot write %s\n", options.output.c_str());
        return EXIT_INPUT;
    }
    FreeScene();
    return 0;
}
