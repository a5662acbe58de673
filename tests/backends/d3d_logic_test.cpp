// The Direct3D back end's portable logic: result-code texts, the lit-vertex packing and the
// recovery's decisions for every TestCooperativeLevel result, without a device.
#include "backends/direct3d/d3d_logic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Each row gives the exact text FormatResultCode must write for a code: zero reads "S_OK", and a
// code missing from its table comes out as "Unrecognized error value 0x" followed by the code's
// eight hex digits.
TEST(D3DErrorStringTest, NamesTheCodesTheBackEndCanMeet)
{
    const struct {
        int32_t code;
        const char* text;
    } cases[] = {
        {D3DXERR_CANNOTRESIZEFULLSCREEN, "D3DXERR_CANNOTRESIZEFULLSCREEN"},
        {D3DXERR_TEXTUREFILENOTFOUND, "D3DXERR_TEXTUREFILENOTFOUND"},
        {D3DXERR_NOZBUFFERFORMATS, "D3DXERR_NOZBUFFERFORMATS"},
        {D3DXERR_NOTINITIALIZED, "D3DXERR_NOTINITIALIZED"},
        {static_cast<int32_t>(0x887601C2u), "DDERR_SURFACELOST"},
        {static_cast<int32_t>(0x887601AEu), "DDERR_SURFACEBUSY"},
        {static_cast<int32_t>(0x8876024Bu), "DDERR_WRONGMODE"},
        {static_cast<int32_t>(0x88760245u), "DDERR_EXCLUSIVEMODEALREADYSET"},
        {static_cast<int32_t>(0x8876017Cu), "DDERR_OUTOFVIDEOMEMORY"},
        {static_cast<int32_t>(0x80004005u), "E_FAIL"},
        {static_cast<int32_t>(0x8007000Eu), "E_OUTOFMEMORY"},
        {static_cast<int32_t>(0x80070057u), "E_INVALIDARG"},
        {0, "S_OK"},
        {static_cast<int32_t>(0x12345678u), "Unrecognized error value 0x12345678"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text);
        char buffer[100];
        // With every byte 'x' beforehand, EXPECT_STREQ can only pass if FormatResultCode wrote its
        // own terminator.
        std::memset(buffer, 'x', sizeof buffer);
        FormatResultCode(row.code, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, row.text);
    }
}

TEST(D3DErrorStringTest, EveryNameIsDistinct)
{
    // Each D3DX code listed must have a name, must be negative (a failure by its sign), and must
    // not share its name with another code.
    const int32_t codes[] = {D3DXERR_NOMEMORY, D3DXERR_NULLPOINTER, D3DXERR_INVALIDPARAMETER, D3DXERR_NOTINITIALIZED,
                             D3DXERR_NODIRECTDRAWAVAILABLE, D3DXERR_NODIRECT3DAVAILABLE,
                             D3DXERR_NODIRECT3DDEVICEAVAILABLE, D3DXERR_NOZBUFFERFORMATS, D3DXERR_NOTEXTUREFORMATS,
                             D3DXERR_TEXTUREFILENOTFOUND, D3DXERR_CANNOTRESIZEFULLSCREEN};
    std::vector<std::string> names;
    for (int32_t code : codes) {
        // ASSERT, not EXPECT: the next line builds a std::string from the name, which a null
        // pointer would make undefined, so the test stops here instead.
        ASSERT_NE(ResultCodeName(code), nullptr) << std::hex << code;
        EXPECT_LT(code, 0) << "a D3DX error must read as a failure";
        names.emplace_back(ResultCodeName(code));
    }
    // Pairwise comparison: the 11 codes give 55 checks.
    for (size_t i = 0; i < names.size(); ++i) {
        for (size_t j = i + 1; j < names.size(); ++j) {
            EXPECT_NE(names[i], names[j]);
        }
    }
}

TEST(D3DErrorStringTest, ShortBufferIsCutAndTerminatedWithoutWritingPast)
{
    char buffer[12];
    std::memset(buffer, 'x', sizeof buffer);
    // The buffer holds 12 bytes but the call is told 8, so it may write 7 characters and the
    // terminator at index 7; buffer[8] still reading 'x' shows nothing past the stated size was
    // touched.
    FormatResultCode(D3DXERR_CANNOTRESIZEFULLSCREEN, buffer, 8);
    EXPECT_STREQ(buffer, "D3DXERR");
    EXPECT_EQ(buffer[8], 'x');

    // Size 0 must write nothing at all, so the 'D' left by the call above has to survive in
    // buffer[0].
    FormatResultCode(D3DXERR_CANNOTRESIZEFULLSCREEN, buffer, 0); // nothing to write into
    EXPECT_EQ(buffer[0], 'D');
}

// PackDiffuse truncates each component to an integer and keeps its low byte as 0x00RRGGBB. For
// example, 200, 100, 50 become C8, 64, 32, giving 0x00C86432. 256 keeps 0x00 and 511 keeps 0xFF,
// -1 becomes 0xFF, and 3e9, beyond int32, is expected as 0.
TEST(LitVertexTest, DiffusePacksTruncatedLowBytesAsRgbWithZeroAlpha)
{
    const struct {
        Color3 color;
        uint32_t diffuse;
        const char* note;
    } cases[] = {
        {{200.0f, 100.0f, 50.0f}, 0x00C86432u, "plain components"},
        {{255.9f, 255.9f, 255.9f}, 0x00FFFFFFu, "255.9 truncates to 255"},
        {{0.99f, 10.5f, 0.0f}, 0x00000A00u, "fractions drop"},
        {{256.0f, 511.0f, 0.0f}, 0x0000FF00u, "only the low 8 bits stay"},
        {{-1.0f, 0.0f, 0.0f}, 0x00FF0000u, "-1 wraps to 0xFF"},
        {{3.0e9f, 0.0f, 0.0f}, 0x00000000u, "beyond int32 counts as 0"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.note);
        EXPECT_EQ(PackDiffuse(row.color), row.diffuse);
    }
}

// Corners follow face.vertex, so out[0] comes from vertices[2] and out[1] from vertices[0]. Colour
// i and texture coordinate i go with corner i, and tv is 1 - v: 0.25 gives 0.75, 0 gives 1, and 1
// gives 0.
TEST(LitVertexTest, FaceCornersCarryModelPositionColourAndFlippedV)
{
    const Vertex vertices[] = {
        {1.0f, 2.0f, 3.0f, 1.0f, 0.0f, 1},
        {-4.0f, 5.5f, -6.0f, 1.0f, 0.0f, 1},
        {7.0f, 8.0f, 9.0f, 7.0f, 0.0f, 1}, // w is never sent
    };
    Face face{};
    face.vertex[0] = 2;
    face.vertex[1] = 0;
    face.vertex[2] = 1;
    face.color[0] = {200.0f, 100.0f, 50.0f};
    face.color[1] = {255.9f, 0.0f, 0.0f};
    face.color[2] = {0.0f, 0.0f, 1.0f};
    face.texCoord[0] = {0.25f, 0.25f};
    face.texCoord[1] = {0.0f, 0.0f};
    face.texCoord[2] = {1.0f, 1.0f};

    LitVertex out[3];
    // The 0xAB fill makes any field FillFaceVertices leaves unset fail below, including reserved
    // and specular, which must come out 0.
    std::memset(out, 0xAB, sizeof out);
    FillFaceVertices(face, vertices, out);

    EXPECT_EQ(out[0].x, 7.0f);
    EXPECT_EQ(out[0].y, 8.0f);
    EXPECT_EQ(out[0].z, 9.0f);
    EXPECT_EQ(out[0].diffuse, 0x00C86432u);
    EXPECT_EQ(out[0].tu, 0.25f);
    EXPECT_EQ(out[0].tv, 0.75f);
    EXPECT_EQ(out[1].x, 1.0f);
    EXPECT_EQ(out[1].diffuse, 0x00FF0000u);
    EXPECT_EQ(out[1].tv, 1.0f);
    EXPECT_EQ(out[2].z, -6.0f);
    // face.color[2] is {0, 0, 1}: the blue of 1 is the low byte, so the result is 0x00000001.
    EXPECT_EQ(out[2].diffuse, 0x00000001u);
    EXPECT_EQ(out[2].tu, 1.0f);
    EXPECT_EQ(out[2].tv, 0.0f);
    for (const LitVertex& vertex : out) {
        EXPECT_EQ(vertex.reserved, 0u);
        EXPECT_EQ(vertex.specular, 0u);
    }
}

// A scripted device: TestCooperativeLevel returns the queued results in turn.
struct FakeDevice {
    std::vector<int32_t> levels;
    size_t nextLevel = 0;
    // Every restore call gets restoreResult and every re-creation gets recreateResult, however
    // often they are called.
    int32_t restoreResult = 0;
    int32_t recreateResult = 0;
    // SIZE_MAX matches no wait index, so by default no wait reports a quit.
    size_t quitDuringWait = SIZE_MAX; // the wait with this index sees the user end the program
    int restores = 0;
    int recreations = 0;
    std::vector<uint32_t> waits;
    std::vector<int32_t> endings; // codes given to endMode
};

int32_t FakeTestLevel(void* context)
{
    FakeDevice& device = *static_cast<FakeDevice*>(context);
    // at() throws when recovery asks for more levels than were scripted, so an extra query fails
    // the test instead of reading past the vector.
    return device.levels.at(device.nextLevel++);
}

int32_t FakeRestore(void* context)
{
    FakeDevice& device = *static_cast<FakeDevice*>(context);
    ++device.restores;
    return device.restoreResult;
}

int FakeWait(void* context, uint32_t milliseconds)
{
    FakeDevice& device = *static_cast<FakeDevice*>(context);
    device.waits.push_back(milliseconds);
    // Right after the push, size() - 1 is this wait's zero-based index; the matching wait returns
    // 0 (the user quit), every other wait returns 1.
    return device.waits.size() - 1 == device.quitDuringWait ? 0 : 1;
}

void FakeEndMode(void* context, int32_t code)
{
    static_cast<FakeDevice*>(context)->endings.push_back(code);
}

int32_t FakeRecreate(void* context)
{
    FakeDevice& device = *static_cast<FakeDevice*>(context);
    ++device.recreations;
    return device.recreateResult;
}

// The rows fix RunRecovery's choices. A non-negative level restores once and returns that level,
// even when the restore fails. DDERR_WRONGMODE re-creates and returns the re-creation's result.
// BUSY waits and asks again. Any other failure comes back unchanged.
TEST(RecoveryTest, DecidesByTheCooperativeLevel)
{
    constexpr int32_t BUSY = RESULT_DDERR_EXCLUSIVEMODEALREADYSET;
    constexpr int32_t NOEXCLUSIVE = RESULT_DDERR_NOEXCLUSIVEMODE;
    const struct {
        std::vector<int32_t> levels;
        int32_t restoreResult;
        int32_t recreateResult;
        int32_t expected;
        int restores;
        int recreations;
        size_t waits;
        const char* note;
    } cases[] = {
        {{0}, 0, 0, 0, 1, 0, 0, "cooperative: surfaces restored"},
        {{1}, 0, 0, 0, 1, 0, 0, "success code other than 0: restored"},
        {{0}, RESULT_E_FAIL, 0, 0, 1, 0, 0, "failed restore is not passed on"},
        {{1}, RESULT_E_FAIL, 0, 1, 1, 0, 0, "failed restore gives the level result back"},
        {{RESULT_DDERR_WRONGMODE}, 0, 0, 0, 0, 1, 0, "mode changed: re-created"},
        {{RESULT_DDERR_WRONGMODE}, 0, RESULT_E_FAIL, RESULT_E_FAIL, 0, 1, 0, "failed re-creation returned"},
        {{BUSY, BUSY, BUSY, 0}, 0, 0, 0, 1, 0, 3, "waits while another program holds the display"},
        {{BUSY, RESULT_DDERR_WRONGMODE}, 0, 0, 0, 0, 1, 1, "wait, then the mode had changed"},
        {{BUSY, NOEXCLUSIVE}, 0, 0, NOEXCLUSIVE, 0, 0, 1, "wait, then another failure is returned"},
        {{NOEXCLUSIVE}, 0, 0, NOEXCLUSIVE, 0, 0, 0, "other failures returned unchanged"},
        {{RESULT_E_FAIL}, 0, 0, RESULT_E_FAIL, 0, 0, 0, "E_FAIL returned unchanged"},
        {{BUSY, BUSY, BUSY}, 0, 0, RESULT_RECOVERY_ABANDONED, 0, 0, 3, "the user quits during the third wait"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.note);
        FakeDevice device;
        device.levels = row.levels;
        device.restoreResult = row.restoreResult;
        device.recreateResult = row.recreateResult;
        // Only the abandoned row quits, at index 2, so all three BUSY levels are asked and three
        // waits happen first.
        if (row.expected == RESULT_RECOVERY_ABANDONED) {
            device.quitDuringWait = 2;
        }
        const RecoveryOps ops{FakeTestLevel, FakeRestore, FakeWait, FakeRecreate, &device};

        EXPECT_EQ(RunRecovery(ops), row.expected);
        // Catches recovery stopping before the script runs out; asking too often is caught by at()
        // in FakeTestLevel.
        EXPECT_EQ(device.nextLevel, row.levels.size()) << "every scripted level asked, no more";
        EXPECT_EQ(device.restores, row.restores);
        EXPECT_EQ(device.recreations, row.recreations);
        // ASSERT so that the loop below runs over exactly the expected waits, each of which must
        // be 500 ms.
        ASSERT_EQ(device.waits.size(), row.waits);
        for (uint32_t wait : device.waits) {
            EXPECT_EQ(wait, 500u);
        }
    }
}

// After presenting: what is recovered, what goes on, and what ends the mode (once, with its code).
TEST(RecoveryTest, AFrameThatStillFailsEndsTheModeOnce)
{
    // A present result of 0 asks for no level at all. A lost or busy surface goes through
    // recovery. Any failure left at the end reaches endMode exactly once with that code. An
    // abandoned recovery returns without calling endMode, so no box is shown.
    constexpr int32_t LOST = RESULT_DDERR_SURFACELOST;
    const struct {
        int32_t present;
        std::vector<int32_t> levels;
        int32_t recreateResult;
        int32_t expected;
        std::vector<int32_t> endings;
        const char* note;
    } cases[] = {
        {0, {}, 0, 0, {}, "presented: nothing to do"},
        {LOST, {0}, 0, 0, {}, "lost, restored"},
        {RESULT_DDERR_SURFACEBUSY, {0}, 0, 0, {}, "busy, restored"},
        {LOST, {RESULT_DDERR_WRONGMODE}, 0, 0, {}, "mode changed, re-created"},
        {LOST, {RESULT_DDERR_WRONGMODE}, D3DXERR_TEXTUREFILENOTFOUND, D3DXERR_TEXTUREFILENOTFOUND,
         {D3DXERR_TEXTUREFILENOTFOUND}, "a re-creation that cannot complete ends the mode"},
        {LOST, {RESULT_DDERR_NOEXCLUSIVEMODE}, 0, RESULT_DDERR_NOEXCLUSIVEMODE, {RESULT_DDERR_NOEXCLUSIVEMODE},
         "an unrecoverable level ends the mode"},
        {RESULT_E_FAIL, {}, 0, RESULT_E_FAIL, {RESULT_E_FAIL}, "a present that fails otherwise ends the mode"},
        {LOST, {RESULT_DDERR_EXCLUSIVEMODEALREADYSET}, 0, RESULT_RECOVERY_ABANDONED, {},
         "the user quits while waiting: no box"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.note);
        FakeDevice device;
        device.levels = row.levels;
        device.recreateResult = row.recreateResult;
        // The very first wait reports a quit, so the BUSY row is abandoned after a single level
        // query.
        device.quitDuringWait = 0;
        const RecoveryOps ops{FakeTestLevel, FakeRestore, FakeWait, FakeRecreate, &device};

        EXPECT_EQ(FinishPresent(row.present, ops, FakeEndMode), row.expected);
        EXPECT_EQ(device.nextLevel, row.levels.size());
        EXPECT_EQ(device.endings, row.endings);
    }
}

// Scripted device creation: which candidates' buffers and devices succeed, and the calls made.
struct FakeCreation {
    // Indexed by candidate.kind, so the two device kinds are taken as indices 0 and 1.
    bool buffersWork[2] = {true, true};
    bool deviceWorks[2] = {true, true};
    std::vector<std::string> calls;
};

int32_t FakeCreateBuffers(void* context, const DeviceCandidate& candidate)
{
    FakeCreation& creation = *static_cast<FakeCreation*>(context);
    // Logging the memory choice lets the expected call lists show that the RGB candidate asks for
    // system-memory buffers.
    creation.calls.push_back(std::string("buffers ") + (candidate.systemMemory ? "system" : "video"));
    return creation.buffersWork[candidate.kind] ? 0 : RESULT_DDERR_OUTOFVIDEOMEMORY;
}

void FakeReleaseBuffers(void* context)
{
    static_cast<FakeCreation*>(context)->calls.push_back("release buffers");
}

int32_t FakeCreateDevice(void* context, const DeviceCandidate& candidate)
{
    FakeCreation& creation = *static_cast<FakeCreation*>(context);
    creation.calls.push_back(candidate.kind == DEVICE_HAL ? "device HAL" : "device RGB");
    return creation.deviceWorks[candidate.kind] ? 0 : RESULT_E_FAIL;
}

// HAL is tried first, on video-memory buffers. When the HAL device fails, its buffers are released
// before the RGB attempt gets new system-memory buffers. Buffers that failed to create are not
// released. When both devices fail, the last buffers are released too and
// NODIRECT3DDEVICEAVAILABLE is returned.
TEST(DeviceCreationTest, TheSoftwareDeviceGetsSystemMemoryBuffers)
{
    using Calls = std::vector<std::string>;
    const struct {
        bool buffersWork[2];
        bool deviceWorks[2];
        int32_t expected;
        DeviceKind chosen;
        Calls calls;
        const char* note;
    } cases[] = {
        {{true, true}, {true, true}, 0, DEVICE_HAL, {"buffers video", "device HAL"}, "hardware device"},
        {{true, true},
         {false, true},
         0,
         DEVICE_RGB,
         {"buffers video", "device HAL", "release buffers", "buffers system", "device RGB"},
         "no hardware device: the software one on new system-memory buffers"},
        {{false, true}, {true, true}, 0, DEVICE_RGB, {"buffers video", "buffers system", "device RGB"},
         "no video memory: the software device"},
        {{true, true},
         {false, false},
         D3DXERR_NODIRECT3DDEVICEAVAILABLE,
         DEVICE_HAL,
         {"buffers video", "device HAL", "release buffers", "buffers system", "device RGB", "release buffers"},
         "no device at all: nothing kept"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.note);
        FakeCreation creation;
        for (int kind = 0; kind < 2; ++kind) {
            creation.buffersWork[kind] = row.buffersWork[kind];
            creation.deviceWorks[kind] = row.deviceWorks[kind];
        }
        const DeviceCreationOps ops{FakeCreateBuffers, FakeReleaseBuffers, FakeCreateDevice, &creation};
        // Starts as HAL in video memory; the last row expects these values back when no device
        // could be made.
        DeviceCandidate chosen{DEVICE_HAL, 0};

        EXPECT_EQ(CreateDeviceWithFallback(ops, &chosen), row.expected);
        EXPECT_EQ(creation.calls, row.calls);
        EXPECT_EQ(chosen.kind, row.chosen);
        // systemMemory must be 1 exactly when the RGB device was chosen.
        EXPECT_EQ(chosen.systemMemory, row.chosen == DEVICE_RGB ? 1 : 0);
    }
}

TEST(MipLevelTest, HalvingAveragesTwoByTwoBlocksPerChannel)
{
    // 4 x 4 BGR: the top-left block holds 0, 1, 2, 3 in blue (average 1.5 rounds to 2).
    std::vector<uint8_t> image(4 * 4 * 3, 0);
    // Points at a texel's first byte in rows of 4 BGR texels: [0] is blue, [1] green and [2] red.
    auto texel = [&](int x, int y) { return &image[static_cast<size_t>((y * 4 + x) * 3)]; };
    texel(0, 0)[0] = 0;
    texel(1, 0)[0] = 1;
    texel(0, 1)[0] = 2;
    texel(1, 1)[0] = 3;
    for (int y = 0; y < 2; ++y) {
        for (int x = 2; x < 4; ++x) {
            texel(x, y)[2] = 255; // top-right block: pure red
        }
    }
    // 200 plus three zeros averages to 50, so the average over a 2 x 2 block leaves 50 here.
    texel(3, 3)[1] = 200; // bottom-right block: one green texel of 200 -> 50

    // 0xEE marks bytes HalveBgr24 never wrote; the expected vector holds none, so every output
    // byte must be written.
    std::vector<uint8_t> half(2 * 2 * 3, 0xEE);
    HalveBgr24(image.data(), 4, half.data());
    // Four output texels in BGR order: top-left blue 2, top-right red 255, bottom-left black,
    // bottom-right green 50.
    const std::vector<uint8_t> expected = {2, 0, 0, 0, 0, 255, 0, 0, 0, 0, 50, 0};
    EXPECT_EQ(half, expected);
}

} // namespace
