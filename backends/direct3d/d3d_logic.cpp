// Platform-free parts of the Direct3D back end; see d3d_logic.h. Nothing here touches a device,
// so the native unit tests cover the packing, the code texts and every recovery branch.
#include "backends/direct3d/d3d_logic.h"

#include <cstdio>

namespace {

// One row of the name table: a result code and the text FormatResultCode shows for it.
struct ResultName {
    int32_t code;
    const char* name;
};

// The results the back end and its D3DX layer can pass to the error box: our own layer's codes,
// the common COM failures and the DirectDraw / Direct3D codes of surfaces, modes and scenes.
constexpr ResultName RESULT_NAMES[] = {
    {RESULT_OK, "S_OK"},
    {RESULT_E_FAIL, "E_FAIL"},
    {RESULT_E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {RESULT_E_INVALIDARG, "E_INVALIDARG"},
    {RESULT_E_NOINTERFACE, "E_NOINTERFACE"},
    {RESULT_E_NOTIMPL, "E_NOTIMPL"},
    {RESULT_DDERR_SURFACELOST, "DDERR_SURFACELOST"},
    {RESULT_DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY"},
    {RESULT_DDERR_WRONGMODE, "DDERR_WRONGMODE"},
    {RESULT_DDERR_EXCLUSIVEMODEALREADYSET, "DDERR_EXCLUSIVEMODEALREADYSET"},
    {RESULT_DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE"},
    {RESULT_DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY"},
    {RESULT_DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT"},
    {RESULT_DDERR_INVALIDMODE, "DDERR_INVALIDMODE"},
    {RESULT_DDERR_NOTFOUND, "DDERR_NOTFOUND"},
    {RESULT_DDERR_NOCOOPERATIVELEVELSET, "DDERR_NOCOOPERATIVELEVELSET"},
    {RESULT_DDERR_NOCLIPLIST, "DDERR_NOCLIPLIST"},
    {RESULT_D3DERR_INVALID_DEVICE, "D3DERR_INVALID_DEVICE"},
    {RESULT_D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE"},
    {RESULT_D3DERR_SCENE_NOT_IN_SCENE, "D3DERR_SCENE_NOT_IN_SCENE"},
    {RESULT_D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY, "D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY"},
    {RESULT_D3DERR_ZBUFF_NEEDS_VIDEOMEMORY, "D3DERR_ZBUFF_NEEDS_VIDEOMEMORY"},
    {D3DXERR_NOMEMORY, "D3DXERR_NOMEMORY"},
    {D3DXERR_NULLPOINTER, "D3DXERR_NULLPOINTER"},
    {D3DXERR_INVALIDPARAMETER, "D3DXERR_INVALIDPARAMETER"},
    {D3DXERR_NOTINITIALIZED, "D3DXERR_NOTINITIALIZED"},
    {D3DXERR_NODIRECTDRAWAVAILABLE, "D3DXERR_NODIRECTDRAWAVAILABLE"},
    {D3DXERR_NODIRECT3DAVAILABLE, "D3DXERR_NODIRECT3DAVAILABLE"},
    {D3DXERR_NODIRECT3DDEVICEAVAILABLE, "D3DXERR_NODIRECT3DDEVICEAVAILABLE"},
    {D3DXERR_NOZBUFFERFORMATS, "D3DXERR_NOZBUFFERFORMATS"},
    {D3DXERR_NOTEXTUREFORMATS, "D3DXERR_NOTEXTUREFORMATS"},
    {D3DXERR_TEXTUREFILENOTFOUND, "D3DXERR_TEXTUREFILENOTFOUND"},
    {D3DXERR_CANNOTRESIZEFULLSCREEN, "D3DXERR_CANNOTRESIZEFULLSCREEN"},
};

// Truncates toward zero through int32 and keeps the low 8 bits, so 300.7f gives 300 = 0x12C and
// then 0x2C, and -1.5f gives -1, whose two's-complement low byte is 0xFF.
uint32_t LowByte(float component)
{
    // Only values that fit an int32 reach the cast; the rest (and NaN) count as 0.
    if (!(component > -2147483648.0f && component < 2147483648.0f)) {
        // NaN fails both comparisons, which is why the range test is written negated: it sends NaN
        // here along with the out-of-range values.
        return 0;
    }
    return static_cast<uint32_t>(static_cast<int32_t>(component)) & 0xFFu;
}

} // namespace

// Scans RESULT_NAMES in order and returns the first matching entry's text, or nullptr for a code
// the table does not list.
const char* ResultCodeName(int32_t code)
{
    for (const ResultName& entry : RESULT_NAMES) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return nullptr;
}

void FormatResultCode(int32_t code, char* buffer, size_t length)
{
    // With no buffer or no room even for the terminator, nothing is written.
    if (buffer == nullptr || length == 0) {
        return;
    }
    const char* name = ResultCodeName(code);
    if (name != nullptr) {
        std::snprintf(buffer, length, "%s", name);
    } else {
        // snprintf keeps at most length - 1 characters and terminates them, so "Unrecognized error
        // value 0x80070005" (35 characters) appears whole only when length is at least 36.
        std::snprintf(buffer, length, "Unrecognized error value 0x%08X", static_cast<unsigned>(code));
    }
}

uint32_t PackDiffuse(const Color3& color)
{
    // Red lands in bits 16-23, green in 8-15 and blue in 0-7: (255, 128, 0) packs to 0x00FF8000.
    return (LowByte(color.r) << 16) | (LowByte(color.g) << 8) | LowByte(color.b);
}

void FillFaceVertices(const Face& face, const Vertex* vertices, LitVertex out[3])
{
    // Each corner takes its position from vertices through the face's index, and its colour and
    // texture pair from the face itself; v = 0.25 becomes tv = 0.75.
    for (int corner = 0; corner < 3; ++corner) {
        const Vertex& position = vertices[face.vertex[corner]];
        LitVertex& vertex = out[corner];
        vertex.x = position.x;
        vertex.y = position.y;
        vertex.z = position.z;
        vertex.reserved = 0;
        vertex.diffuse = PackDiffuse(face.color[corner]);
        vertex.specular = 0;
        vertex.tu = face.texCoord[corner].u;
        vertex.tv = 1.0f - face.texCoord[corner].v;
    }
}

int32_t RunRecovery(const RecoveryOps& ops)
{
    // RunRecovery decides from cooperative-level results alone; every device action goes through
    // ops with ops.context.
    int32_t level = ops.testCooperativeLevel(ops.context);
    // Another program holds the display exclusively: keep asking every 500 ms until it lets go,
    // unless the user ends the program meanwhile.
    while (level == RESULT_DDERR_EXCLUSIVEMODEALREADYSET) {
        // The wait reports 0 when the program was asked to end; RESULT_RECOVERY_ABANDONED is
        // positive, so FinishPresent counts it as success and calls no endMode.
        if (!ops.wait(ops.context, RECOVERY_WAIT_MS)) {
            return RESULT_RECOVERY_ABANDONED;
        }
        level = ops.testCooperativeLevel(ops.context);
    }
    // A non-negative level means the surfaces can be restored in place, and both outcomes below
    // are non-negative.
    if (level >= 0) {
        // A failed restore is not passed on: the next frame presents, fails and comes back here.
        return ops.restoreAllSurfaces(ops.context) >= 0 ? RESULT_OK : level;
    }
    // The display mode changed under the surfaces, so instead of restoring, the whole context is
    // re-created and that result is returned.
    if (level == RESULT_DDERR_WRONGMODE) {
        return ops.recreate(ops.context);
    }
    // Any other failure, such as DDERR_NOEXCLUSIVEMODE, goes back unchanged for FinishPresent to
    // report.
    return level;
}

int32_t FinishPresent(int32_t presentResult, const RecoveryOps& ops, void (*endMode)(void* context, int32_t code))
{
    int32_t result = presentResult;
    // Only a lost or busy surface starts recovery; any other failure of presenting goes straight
    // to the check below.
    if (result == RESULT_DDERR_SURFACELOST || result == RESULT_DDERR_SURFACEBUSY) {
        result = RunRecovery(ops);
    }
    // Checked after recovery, so a recovered frame (0 or a positive code) ends nothing, and
    // endMode runs at most once per frame.
    if (result < 0) {
        endMode(ops.context, result);
    }
    return result;
}

int32_t CreateDeviceWithFallback(const DeviceCreationOps& ops, DeviceCandidate* chosen)
{
    // DEVICE_CANDIDATES sets the preference: the hardware device in video memory first, then the
    // software device in system memory.
    for (const DeviceCandidate& candidate : DEVICE_CANDIDATES) {
        // A candidate whose buffers fail is skipped without releaseBuffers, so createBuffers must
        // hold nothing when it fails.
        if (ops.createBuffers(ops.context, candidate) < 0) {
            continue;
        }
        if (ops.createDevice(ops.context, candidate) >= 0) {
            *chosen = candidate;
            return RESULT_OK;
        }
        // The device could not be made on these buffers; they are given back so the next candidate
        // starts with none.
        ops.releaseBuffers(ops.context);
    }
    return D3DXERR_NODIRECT3DDEVICEAVAILABLE;
}

void HalveBgr24(const uint8_t* src, int32_t side, uint8_t* dst)
{
    // An odd side drops its last row and column: side 5 gives half 2, reading only rows and
    // columns 0-3.
    const int32_t half = side / 2;
    const size_t srcPitch = static_cast<size_t>(side) * 3;
    for (int32_t y = 0; y < half; ++y) {
        const uint8_t* row0 = src + static_cast<size_t>(2 * y) * srcPitch;
        const uint8_t* row1 = row0 + srcPitch;
        uint8_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(half) * 3;
        for (int32_t x = 0; x < half; ++x) {
            for (int channel = 0; channel < 3; ++channel) {
                const size_t left = static_cast<size_t>(2 * x) * 3 + static_cast<size_t>(channel);
                // Four samples of at most 255 sum to at most 1020; adding 2 before dividing by 4
                // rounds halves up, so 10 + 11 + 12 + 13 = 46 gives 48 / 4 = 12.
                const unsigned sum = row0[left] + row0[left + 3] + row1[left] + row1[left + 3];
                out[static_cast<size_t>(x) * 3 + static_cast<size_t>(channel)] =
                    static_cast<uint8_t>((sum + 2) / 4);
            }
        }
    }
}
