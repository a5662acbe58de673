// The platform-free half of the Direct3D back end: the lit-vertex record handed to DrawPrimitive,
// the texts of the result codes the back end can meet, the recovery from a lost surface as a
// decision over TestCooperativeLevel results, and the box filter behind the texture's mip levels.
// Result codes are HRESULT bit patterns held in int32_t (negative = failure).
#pragma once

#include <cstddef>
#include <cstdint>

#include "scene/scene.h"

// The lit-vertex layout of D3DFVF_LVERTEX (0x1E2): position, a reserved word, diffuse and
// specular D3DCOLORs, one texture coordinate pair. 32 bytes, no padding.
struct LitVertex {
    float x, y, z;
    uint32_t reserved;
    uint32_t diffuse;  // 0x00RRGGBB
    uint32_t specular; // always 0
    float tu, tv;
};
static_assert(sizeof(LitVertex) == 32, "LitVertex must match D3DLVERTEX");

// DirectDraw's result codes: failure, facility 0x876, and the code's number.
constexpr int32_t DirectDrawResult(int32_t number)
{
    return static_cast<int32_t>(0x88760000u | static_cast<uint32_t>(number));
}

// Result codes, as the platform defines them (the Windows build checks each against its headers).
constexpr int32_t RESULT_OK = 0;
constexpr int32_t RESULT_E_FAIL = static_cast<int32_t>(0x80004005u);
constexpr int32_t RESULT_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t RESULT_E_INVALIDARG = static_cast<int32_t>(0x80070057u);
constexpr int32_t RESULT_E_NOINTERFACE = static_cast<int32_t>(0x80004002u);
constexpr int32_t RESULT_DDERR_SURFACELOST = DirectDrawResult(450);
constexpr int32_t RESULT_DDERR_SURFACEBUSY = DirectDrawResult(430);
constexpr int32_t RESULT_DDERR_WRONGMODE = DirectDrawResult(587);
constexpr int32_t RESULT_DDERR_EXCLUSIVEMODEALREADYSET = DirectDrawResult(581);
constexpr int32_t RESULT_DDERR_NOEXCLUSIVEMODE = DirectDrawResult(225);
constexpr int32_t RESULT_DDERR_OUTOFVIDEOMEMORY = DirectDrawResult(380);
constexpr int32_t RESULT_DDERR_INVALIDPIXELFORMAT = DirectDrawResult(145);
constexpr int32_t RESULT_DDERR_INVALIDMODE = DirectDrawResult(120);
constexpr int32_t RESULT_E_NOTIMPL = static_cast<int32_t>(0x80004001u); // also DDERR_UNSUPPORTED
constexpr int32_t RESULT_DDERR_NOTFOUND = DirectDrawResult(255);
constexpr int32_t RESULT_DDERR_NOCOOPERATIVELEVELSET = DirectDrawResult(212);
constexpr int32_t RESULT_DDERR_NOCLIPLIST = DirectDrawResult(205);
constexpr int32_t RESULT_D3DERR_INVALID_DEVICE = DirectDrawResult(705);
constexpr int32_t RESULT_D3DERR_SCENE_IN_SCENE = DirectDrawResult(760);
constexpr int32_t RESULT_D3DERR_SCENE_NOT_IN_SCENE = DirectDrawResult(761);
constexpr int32_t RESULT_D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY = DirectDrawResult(745);
constexpr int32_t RESULT_D3DERR_ZBUFF_NEEDS_VIDEOMEMORY = DirectDrawResult(746);

// The codes of our own D3DX layer: failure, facility 0x877, numbered from 3000.
constexpr int32_t D3DX_RESULT_BASE = static_cast<int32_t>(0x88770BB8u);
constexpr int32_t D3DXERR_NOMEMORY = D3DX_RESULT_BASE + 0;
constexpr int32_t D3DXERR_NULLPOINTER = D3DX_RESULT_BASE + 1;
constexpr int32_t D3DXERR_INVALIDPARAMETER = D3DX_RESULT_BASE + 2;
constexpr int32_t D3DXERR_NOTINITIALIZED = D3DX_RESULT_BASE + 3;
constexpr int32_t D3DXERR_NODIRECTDRAWAVAILABLE = D3DX_RESULT_BASE + 4;
constexpr int32_t D3DXERR_NODIRECT3DAVAILABLE = D3DX_RESULT_BASE + 5;
constexpr int32_t D3DXERR_NODIRECT3DDEVICEAVAILABLE = D3DX_RESULT_BASE + 6;
constexpr int32_t D3DXERR_NOZBUFFERFORMATS = D3DX_RESULT_BASE + 7;
constexpr int32_t D3DXERR_NOTEXTUREFORMATS = D3DX_RESULT_BASE + 8;
constexpr int32_t D3DXERR_TEXTUREFILENOTFOUND = D3DX_RESULT_BASE + 9;
constexpr int32_t D3DXERR_CANNOTRESIZEFULLSCREEN = D3DX_RESULT_BASE + 10;

// Writes the name of code (for example "DDERR_SURFACELOST") into buffer, cut to fit and always
// terminated when length > 0; an unknown code reads "Unrecognized error value 0x%08X".
// Returns the code's text before cutting (never null).
const char* ResultCodeName(int32_t code);
void FormatResultCode(int32_t code, char* buffer, size_t length);

// A corner colour (0..255 scale) as a D3DCOLOR 0x00RRGGBB: each component truncated toward zero,
// reduced to its low 8 bits; the alpha byte is 0. Components outside the int32 range (or NaN)
// count as 0 so that no float reaches an undefined conversion.
uint32_t PackDiffuse(const Color3& color);

// Fills the three lit vertices of one face: model-space positions, packed diffuse colours,
// tu = u and tv = 1 - v (the texture's first file row sits at the bottom of the surface).
// The caller guarantees that the face's vertex indices address vertices.
void FillFaceVertices(const Face& face, const Vertex* vertices, LitVertex out[3]);

// The recovery after presenting reported a lost or busy surface. The operations are the device's;
// RunRecovery only decides: restore the surfaces, wait 500 ms and ask again, re-create the whole
// context, or give the result back.
struct RecoveryOps {
    int32_t (*testCooperativeLevel)(void* context);
    int32_t (*restoreAllSurfaces)(void* context);
    // Waits while the window's messages go on being handled; 0 when the program was asked to end
    // meanwhile (Esc, the close box), 1 otherwise.
    int (*wait)(void* context, uint32_t milliseconds);
    int32_t (*recreate)(void* context); // release, then start-up: first negative result, else 0
    void* context;
};

constexpr uint32_t RECOVERY_WAIT_MS = 500;
// S_FALSE: the program is ending, so the recovery stopped waiting and recovered nothing.
constexpr int32_t RESULT_RECOVERY_ABANDONED = 1;

int32_t RunRecovery(const RecoveryOps& ops);

// The end of a frame after presenting with presentResult: a lost or busy surface runs the
// recovery; a failure that is left (a re-creation that could not complete, a device that no longer
// presents) calls endMode once with its code, which tells the user and ends the mode. Returns the
// frame's result.
int32_t FinishPresent(int32_t presentResult, const RecoveryOps& ops, void (*endMode)(void* context, int32_t code));

// The device a context draws with, and where its render target and Z-buffer live: the hardware
// device renders into video memory, the software (RGB) device only into system memory.
enum DeviceKind : int32_t {
    DEVICE_HAL = 0,
    DEVICE_RGB = 1,
};
struct DeviceCandidate {
    DeviceKind kind;
    int systemMemory; // 1: render target and Z-buffer in system memory
};
constexpr DeviceCandidate DEVICE_CANDIDATES[] = {{DEVICE_HAL, 0}, {DEVICE_RGB, 1}};

struct DeviceCreationOps {
    // The render target and its attached Z-buffer for the candidate: negative result on failure.
    int32_t (*createBuffers)(void* context, const DeviceCandidate& candidate);
    void (*releaseBuffers)(void* context);
    int32_t (*createDevice)(void* context, const DeviceCandidate& candidate);
    void* context;
};

// Tries the candidates in order: buffers, then the device on them. A candidate that fails gives its
// buffers back before the next is tried. Returns 0 with the buffers and device of the first that
// worked, else D3DXERR_NODIRECT3DDEVICEAVAILABLE with nothing kept; *chosen names the winner.
int32_t CreateDeviceWithFallback(const DeviceCreationOps& ops, DeviceCandidate* chosen);

// Halves a square BGR24 image (side > 1) by averaging 2 x 2 blocks, rounding to nearest.
// dst holds (side / 2)^2 texels of 3 bytes.
void HalveBgr24(const uint8_t* src, int32_t side, uint8_t* dst);
