// Our D3DX layer over DirectDraw 7 and Direct3D 7; see d3dx_layer.h. Every creation path releases
// what it made in reverse order on failure and leaves its out-parameter untouched.
#include "backends/direct3d/d3dx_layer.h"

#include <new>
#include <vector>

#include "images/bitmap_reader.h"

// The portable table of result codes must agree with the platform's.
static_assert(RESULT_E_FAIL == E_FAIL, "E_FAIL");
static_assert(RESULT_E_OUTOFMEMORY == E_OUTOFMEMORY, "E_OUTOFMEMORY");
static_assert(RESULT_E_INVALIDARG == E_INVALIDARG, "E_INVALIDARG");
static_assert(RESULT_E_NOINTERFACE == E_NOINTERFACE, "E_NOINTERFACE");
static_assert(RESULT_E_NOTIMPL == DDERR_UNSUPPORTED, "DDERR_UNSUPPORTED");
static_assert(RESULT_DDERR_SURFACELOST == DDERR_SURFACELOST, "DDERR_SURFACELOST");
static_assert(RESULT_DDERR_SURFACEBUSY == DDERR_SURFACEBUSY, "DDERR_SURFACEBUSY");
static_assert(RESULT_DDERR_WRONGMODE == DDERR_WRONGMODE, "DDERR_WRONGMODE");
static_assert(RESULT_DDERR_EXCLUSIVEMODEALREADYSET == DDERR_EXCLUSIVEMODEALREADYSET, "DDERR_EXCLUSIVEMODEALREADYSET");
static_assert(RESULT_DDERR_NOEXCLUSIVEMODE == DDERR_NOEXCLUSIVEMODE, "DDERR_NOEXCLUSIVEMODE");
static_assert(RESULT_DDERR_OUTOFVIDEOMEMORY == DDERR_OUTOFVIDEOMEMORY, "DDERR_OUTOFVIDEOMEMORY");
static_assert(RESULT_DDERR_INVALIDPIXELFORMAT == DDERR_INVALIDPIXELFORMAT, "DDERR_INVALIDPIXELFORMAT");
static_assert(RESULT_DDERR_INVALIDMODE == DDERR_INVALIDMODE, "DDERR_INVALIDMODE");
static_assert(RESULT_DDERR_NOTFOUND == DDERR_NOTFOUND, "DDERR_NOTFOUND");
static_assert(RESULT_DDERR_NOCOOPERATIVELEVELSET == DDERR_NOCOOPERATIVELEVELSET, "DDERR_NOCOOPERATIVELEVELSET");
static_assert(RESULT_DDERR_NOCLIPLIST == DDERR_NOCLIPLIST, "DDERR_NOCLIPLIST");
static_assert(RESULT_D3DERR_INVALID_DEVICE == D3DERR_INVALID_DEVICE, "D3DERR_INVALID_DEVICE");
static_assert(RESULT_D3DERR_SCENE_IN_SCENE == D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE");
static_assert(RESULT_D3DERR_SCENE_NOT_IN_SCENE == D3DERR_SCENE_NOT_IN_SCENE, "D3DERR_SCENE_NOT_IN_SCENE");
static_assert(RESULT_D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY == D3DERR_ZBUFF_NEEDS_SYSTEMMEMORY, "ZBUFF_NEEDS_SYSTEMMEMORY");
static_assert(RESULT_D3DERR_ZBUFF_NEEDS_VIDEOMEMORY == D3DERR_ZBUFF_NEEDS_VIDEOMEMORY, "ZBUFF_NEEDS_VIDEOMEMORY");
// An array of LitVertex is handed to drawing as platform vertices, so each record must have the
// platform record's size or every vertex after the first is read at the wrong offset.
static_assert(sizeof(LitVertex) == sizeof(D3DLVERTEX), "LitVertex must match D3DLVERTEX");

namespace {

// Eight halvings of the top level give nine levels; D3DXCreateTextureFromRows uses this both as
// its default and as its cap.
constexpr int32_t MAX_MIP_LEVELS = 9; // 256 x 256 down to 1 x 1

// Counts D3DXInitialize calls not yet matched by D3DXUninitialize; D3DXCreateContext refuses with
// D3DXERR_NOTINITIALIZED while it is 0.
int initializeCount = 0;

// Picks the 16-bit Z-buffer format, or failing that the first Z-buffer format offered.
HRESULT CALLBACK ChooseZBufferFormat(DDPIXELFORMAT* format, void* context)
{
    // context is a DDPIXELFORMAT the caller zeroed; a dwSize of 0 there means nothing has been
    // picked yet.
    DDPIXELFORMAT* chosen = static_cast<DDPIXELFORMAT*>(context);
    if ((format->dwFlags & DDPF_ZBUFFER) == 0) {
        return D3DENUMRET_OK;
    }
    // A 16-bit format wins outright, replacing any earlier pick, and D3DENUMRET_CANCEL stops the
    // enumeration.
    if (format->dwZBufferBitDepth == 16) {
        *chosen = *format;
        return D3DENUMRET_CANCEL;
    }
    // Otherwise only the first Z format seen is kept; a later non-16-bit format cannot displace
    // it, but a 16-bit one still can.
    if (chosen->dwSize == 0) {
        *chosen = *format;
    }
    return D3DENUMRET_OK;
}

// Picks a plain RGB texture format: 32-bit 8-8-8 if offered, else 16-bit 5-6-5.
HRESULT CALLBACK ChooseTextureFormat(DDPIXELFORMAT* format, void* context)
{
    DDPIXELFORMAT* chosen = static_cast<DDPIXELFORMAT*>(context);
    // Palettised formats and formats with alpha are passed over; only plain RGB masks are
    // considered.
    if ((format->dwFlags & DDPF_RGB) == 0 || (format->dwFlags & (DDPF_PALETTEINDEXED8 | DDPF_ALPHAPIXELS)) != 0) {
        return D3DENUMRET_OK;
    }
    if (format->dwRGBBitCount == 32 && format->dwRBitMask == 0x00FF0000u && format->dwGBitMask == 0x0000FF00u &&
        format->dwBBitMask == 0x000000FFu) {
        *chosen = *format;
        return D3DENUMRET_CANCEL;
    }
    // 5-6-5 is remembered but the enumeration goes on, so an 8-8-8 32-bit format offered later
    // still replaces it.
    if (format->dwRGBBitCount == 16 && format->dwRBitMask == 0xF800u && format->dwGBitMask == 0x07E0u &&
        format->dwBBitMask == 0x001Fu) {
        *chosen = *format;
    }
    return D3DENUMRET_OK;
}

void ReleaseRenderBuffers(IDirectDrawSurface7*& target, IDirectDrawSurface7*& zBuffer)
{
    // The Z-buffer is detached from the target before either is released, undoing
    // AddAttachedSurface; the releases then run in reverse order of creation.
    if (target != nullptr && zBuffer != nullptr) {
        target->DeleteAttachedSurface(0, zBuffer);
    }
    ReleaseInterface(zBuffer);
    ReleaseInterface(target);
}

const IID& DeviceIid(DeviceKind kind)
{
    // Any kind other than DEVICE_HAL maps to the RGB software device.
    return kind == DEVICE_HAL ? IID_IDirect3DHALDevice : IID_IDirect3DRGBDevice;
}

// The off-screen render target of the given size with its Z-buffer attached, both in the memory the
// context's device needs.
HRESULT CreateRenderBuffers(ID3DXContext& context, DWORD width, DWORD height, IDirectDrawSurface7** target,
                            IDirectDrawSurface7** zBuffer)
{
    // Target and Z-buffer share one memory type, taken from deviceChoice; CreateCandidateBuffers
    // stores the candidate there before calling here.
    const DWORD memory = context.deviceChoice.systemMemory ? DDSCAPS_SYSTEMMEMORY : DDSCAPS_VIDEOMEMORY;
    IDirectDrawSurface7* newTarget = nullptr;
    IDirectDrawSurface7* newZBuffer = nullptr;

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE | memory;
    HRESULT result = context.directDraw->CreateSurface(&desc, &newTarget, nullptr);
    if (SUCCEEDED(result)) {
        DDSURFACEDESC2 zDesc{};
        zDesc.dwSize = sizeof(zDesc);
        zDesc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        zDesc.dwWidth = width;
        zDesc.dwHeight = height;
        zDesc.ddsCaps.dwCaps = DDSCAPS_ZBUFFER | memory;
        // The Z format comes from the enumeration for the device kind being tried, so the buffer
        // matches that device.
        zDesc.ddpfPixelFormat = context.zBufferFormat;
        result = context.directDraw->CreateSurface(&zDesc, &newZBuffer, nullptr);
    }
    if (SUCCEEDED(result)) {
        result = newTarget->AddAttachedSurface(newZBuffer);
        if (FAILED(result)) {
            ReleaseInterface(newZBuffer);
        }
    }
    // target and zBuffer are written only after all three steps have succeeded.
    if (FAILED(result)) {
        ReleaseRenderBuffers(newTarget, newZBuffer);
        return result;
    }
    *target = newTarget;
    *zBuffer = newZBuffer;
    return D3D_OK;
}

HRESULT SetFullViewport(IDirect3DDevice7* device, DWORD width, DWORD height)
{
    // The viewport covers the whole render target with the full 0..1 depth range; whenever the
    // target's size changes it has to be set again, as Resize does.
    D3DVIEWPORT7 viewport{};
    viewport.dwX = 0;
    viewport.dwY = 0;
    viewport.dwWidth = width;
    viewport.dwHeight = height;
    viewport.dvMinZ = 0.0f;
    viewport.dvMaxZ = 1.0f;
    return device->SetViewport(&viewport);
}

// Releases everything the context holds, in reverse order of creation.
void ReleaseContextObjects(ID3DXContext& context)
{
    // The device goes first because it draws into the render target; the clipper is unhooked from
    // the primary surface before either is released, and the window returns to normal cooperation
    // before DirectDraw itself goes.
    ReleaseInterface(context.device);
    ReleaseRenderBuffers(context.renderTarget, context.zBuffer);
    ReleaseInterface(context.direct3D);
    if (context.primary != nullptr) {
        context.primary->SetClipper(nullptr);
    }
    ReleaseInterface(context.clipper);
    ReleaseInterface(context.primary);
    if (context.directDraw != nullptr) {
        context.directDraw->SetCooperativeLevel(context.window, DDSCL_NORMAL);
    }
    ReleaseInterface(context.directDraw);
}

// The device-creation steps of one candidate, for CreateDeviceWithFallback.
int32_t CreateCandidateBuffers(void* opaque, const DeviceCandidate& candidate)
{
    ID3DXContext& context = *static_cast<ID3DXContext*>(opaque);
    // Stored first because CreateRenderBuffers reads deviceChoice.systemMemory to choose the
    // memory.
    context.deviceChoice = candidate;
    // Zeroed so that a dwSize still 0 after enumeration means this device offered no Z-buffer
    // format; without this, a format picked for the previous candidate would pass the test.
    context.zBufferFormat = DDPIXELFORMAT{};
    context.direct3D->EnumZBufferFormats(DeviceIid(candidate.kind), ChooseZBufferFormat, &context.zBufferFormat);
    if (context.zBufferFormat.dwSize == 0) {
        return D3DXERR_NOZBUFFERFORMATS;
    }
    return CreateRenderBuffers(context, context.width, context.height, &context.renderTarget, &context.zBuffer);
}

void ReleaseCandidateBuffers(void* opaque)
{
    ID3DXContext& context = *static_cast<ID3DXContext*>(opaque);
    // Frees the buffers of a candidate whose device could not be created.
    ReleaseRenderBuffers(context.renderTarget, context.zBuffer);
}

int32_t CreateCandidateDevice(void* opaque, const DeviceCandidate& candidate)
{
    ID3DXContext& context = *static_cast<ID3DXContext*>(opaque);
    const HRESULT result = context.direct3D->CreateDevice(DeviceIid(candidate.kind), context.renderTarget,
                                                          &context.device);
    if (FAILED(result)) {
        // Cleared so that after a failure the field holds only a device that was actually created.
        context.device = nullptr;
    }
    return result;
}

HRESULT CreateContextObjects(ID3DXContext& context)
{
    // Each early return below leaves the objects made so far in the context; D3DXCreateContext
    // then frees them through Release.
    HRESULT result = DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(&context.directDraw), IID_IDirectDraw7,
                                        nullptr);
    if (FAILED(result)) {
        context.directDraw = nullptr;
        return result;
    }
    // Normal (windowed) cooperation: the program shares the display and shows frames through the
    // primary surface.
    result = context.directDraw->SetCooperativeLevel(context.window, DDSCL_NORMAL);
    if (FAILED(result)) {
        return result;
    }

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS;
    desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // The primary surface is the whole visible screen; UpdateFrame blits into it at the window's
    // screen position.
    result = context.directDraw->CreateSurface(&desc, &context.primary, nullptr);
    if (FAILED(result)) {
        return result;
    }
    result = context.directDraw->CreateClipper(0, &context.clipper, nullptr);
    if (FAILED(result)) {
        return result;
    }
    // A clipper bound to the window limits blits to the primary surface to the window's visible
    // region.
    result = context.clipper->SetHWnd(0, context.window);
    if (SUCCEEDED(result)) {
        result = context.primary->SetClipper(context.clipper);
    }
    if (FAILED(result)) {
        return result;
    }

    result = context.directDraw->QueryInterface(IID_IDirect3D7, reinterpret_cast<void**>(&context.direct3D));
    if (FAILED(result)) {
        context.direct3D = nullptr;
        // Any failure to reach Direct3D 7 from this DirectDraw object is reported as
        // D3DXERR_NODIRECT3DAVAILABLE instead of the raw result.
        return D3DXERR_NODIRECT3DAVAILABLE;
    }
    const DeviceCreationOps ops{CreateCandidateBuffers, ReleaseCandidateBuffers, CreateCandidateDevice, &context};
    // On success the winning candidate's render target, Z-buffer and device are in the context,
    // and deviceChoice names that candidate.
    result = CreateDeviceWithFallback(ops, &context.deviceChoice);
    if (FAILED(result)) {
        return result;
    }
    return SetFullViewport(context.device, context.width, context.height);
}

// Stores value (0..255) into the bits of mask, keeping its top bits when the mask is narrower.
DWORD PlaceChannel(uint8_t value, DWORD mask)
{
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    // shift counts the zero bits below the mask; width then counts its contiguous set bits from
    // there, stopping at bit 31.
    while ((mask & (1u << shift)) == 0) {
        ++shift;
    }
    int width = 0;
    while (shift + width < 32 && (mask & (1u << (shift + width))) != 0) {
        ++width;
    }
    // A mask wider than 8 bits shifts the value up; a narrower one keeps its top bits. For 0xF800,
    // shift is 11 and width 5, so 200 becomes 200 >> 3 = 25 and then 25 << 11 = 0xC800.
    const DWORD bits = width >= 8 ? static_cast<DWORD>(value) << (width - 8) : static_cast<DWORD>(value) >> (8 - width);
    return (bits << shift) & mask;
}

// Copies a side x side BGR24 image (rows in file order: the first is the picture's bottom) into a
// locked surface whose first row is the top.
HRESULT FillTextureLevel(IDirectDrawSurface7* surface, const uint8_t* image, int32_t side)
{
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    // DDLOCK_WAIT waits while the surface is busy instead of failing; the filled-in description
    // gives the pitch, size and pixel format actually in use.
    HRESULT result = surface->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr);
    if (FAILED(result)) {
        return result;
    }
    const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
    // Only the overlap of surface and image is copied, so a surface smaller than side in either
    // direction is filled as far as it reaches.
    const int32_t width = static_cast<int32_t>(desc.dwWidth) < side ? static_cast<int32_t>(desc.dwWidth) : side;
    const int32_t height = static_cast<int32_t>(desc.dwHeight) < side ? static_cast<int32_t>(desc.dwHeight) : side;
    for (int32_t y = 0; y < height; ++y) {
        // Surface row y takes image row side - 1 - y, so with side 4, surface row 0 reads image
        // row 3.
        const uint8_t* source = image + static_cast<size_t>(side - 1 - y) * static_cast<size_t>(side) * 3;
        // Rows advance by lPitch, which can exceed the width times the texel size.
        uint8_t* row = static_cast<uint8_t*>(desc.lpSurface) + static_cast<size_t>(y) * static_cast<size_t>(desc.lPitch);
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t* texel = source + static_cast<size_t>(x) * 3;
            // Source bytes are blue, green, red, so texel[2] goes to the red mask and texel[0] to
            // the blue mask.
            const DWORD packed = PlaceChannel(texel[2], format.dwRBitMask) | PlaceChannel(texel[1], format.dwGBitMask) |
                                 PlaceChannel(texel[0], format.dwBBitMask);
            // The store width follows the bit count: 32 writes a DWORD, anything else a WORD,
            // matching the two formats ChooseTextureFormat can pick.
            if (format.dwRGBBitCount == 32) {
                reinterpret_cast<DWORD*>(row)[x] = packed;
            } else {
                reinterpret_cast<WORD*>(row)[x] = static_cast<WORD>(packed);
            }
        }
    }
    return surface->Unlock(nullptr);
}

// Point filtering: the top-left texel of every 2 x 2 block.
void HalveBgr24Point(const uint8_t* src, int32_t side, uint8_t* dst)
{
    // As in HalveBgr24, an odd side drops the last row and column; the kept texel comes from
    // source row 2y and column 2x, the first row in memory of its block.
    const int32_t half = side / 2;
    for (int32_t y = 0; y < half; ++y) {
        for (int32_t x = 0; x < half; ++x) {
            const uint8_t* texel = src + (static_cast<size_t>(2 * y) * static_cast<size_t>(side) + static_cast<size_t>(2 * x)) * 3;
            uint8_t* out = dst + (static_cast<size_t>(y) * static_cast<size_t>(half) + static_cast<size_t>(x)) * 3;
            out[0] = texel[0];
            out[1] = texel[1];
            out[2] = texel[2];
        }
    }
}

// Fills the chain from the top of TEXTURE_SIZE down, halving the picture between levels. image is
// taken by value, so each halving can swap the smaller picture in without touching the caller's
// vector.
HRESULT FillMipChain(IDirectDrawSurface7* top, std::vector<uint8_t> image, int32_t levels, D3DX_FILTERTYPE filter)
{
    int32_t side = TEXTURE_SIZE;
    IDirectDrawSurface7* level = top;
    // The extra reference on top lets the loop release level the same way whether it is the
    // caller's surface or an attached level obtained below.
    level->AddRef();
    HRESULT result = D3D_OK;
    for (int32_t index = 0; index < levels; ++index) {
        result = FillTextureLevel(level, image.data(), side);
        // The last requested level ends the loop before any halving, so nine levels halve the
        // image eight times.
        if (FAILED(result) || index + 1 == levels) {
            break;
        }
        std::vector<uint8_t> smaller(static_cast<size_t>(side / 2) * static_cast<size_t>(side / 2) * 3);
        if (filter == D3DX_FT_POINT) {
            HalveBgr24Point(image.data(), side, smaller.data());
        } else {
            HalveBgr24(image.data(), side, smaller.data());
        }
        image.swap(smaller);
        side /= 2;

        DDSCAPS2 caps{};
        caps.dwCaps = DDSCAPS_TEXTURE | DDSCAPS_MIPMAP;
        IDirectDrawSurface7* next = nullptr;
        // GetAttachedSurface hands back the next, smaller level with a reference of its own.
        result = level->GetAttachedSurface(&caps, &next);
        ReleaseInterface(level);
        if (FAILED(result)) {
            break;
        }
        level = next;
    }
    ReleaseInterface(level);
    return result;
}

} // namespace

ULONG ID3DXContext::Release()
{
    // The DirectDraw and Direct3D objects and the context itself are freed only when the last
    // reference goes; the count returned is what remains after this call.
    const ULONG remaining = --references;
    if (remaining == 0) {
        ReleaseContextObjects(*this);
        delete this;
    }
    return remaining;
}

IDirect3DDevice7* ID3DXContext::GetD3DDevice()
{
    // The returned interface carries a new reference that the caller must release; a null device
    // comes back as null.
    if (device != nullptr) {
        device->AddRef();
    }
    return device;
}

IDirectDraw7* ID3DXContext::GetDD()
{
    if (directDraw != nullptr) {
        directDraw->AddRef();
    }
    return directDraw;
}

HRESULT ID3DXContext::SetClearColor(D3DCOLOR color)
{
    // Only stored; Clear passes it on each call.
    clearColor = color;
    return D3D_OK;
}

HRESULT ID3DXContext::Clear(DWORD flags)
{
    // When flags include the Z-buffer, it is cleared to 1.0, the far end of the viewport's depth
    // range; stencil is cleared to 0.
    return device->Clear(0, nullptr, flags, clearColor, 1.0f, 0);
}

HRESULT ID3DXContext::UpdateFrame(DWORD /*flags*/)
{
    RECT client{};
    GetClientRect(window, &client);
    if (client.right <= 0 || client.bottom <= 0) {
        return D3D_OK; // minimised: nothing to show
    }
    // Only the part of the render target that fits the client area is shown: a 640 x 480 target in
    // a 500 x 600 client area copies 500 x 480.
    const LONG shownWidth = client.right < static_cast<LONG>(width) ? client.right : static_cast<LONG>(width);
    const LONG shownHeight = client.bottom < static_cast<LONG>(height) ? client.bottom : static_cast<LONG>(height);
    POINT origin{0, 0};
    // The primary surface spans the screen, so the client origin is converted to screen
    // coordinates for the destination.
    ClientToScreen(window, &origin);
    RECT source{0, 0, shownWidth, shownHeight};
    RECT destination{origin.x, origin.y, origin.x + shownWidth, origin.y + shownHeight};
    // Source and destination rectangles are the same size, so nothing is stretched.
    return primary->Blt(&destination, renderTarget, &source, DDBLT_WAIT, nullptr);
}

HRESULT ID3DXContext::Resize(DWORD newWidth, DWORD newHeight)
{
    // A zero size cannot make a surface; the old buffers stay in use.
    if (newWidth == 0 || newHeight == 0) {
        return D3DXERR_INVALIDPARAMETER;
    }
    IDirectDrawSurface7* newTarget = nullptr;
    IDirectDrawSurface7* newZBuffer = nullptr;
    // New buffers are made first, in the memory of the device already chosen, so any failure up to
    // the switch leaves the context as it was.
    HRESULT result = CreateRenderBuffers(*this, newWidth, newHeight, &newTarget, &newZBuffer);
    if (FAILED(result)) {
        return result;
    }
    // The device stays (with its states and texture); only its render target changes.
    result = device->SetRenderTarget(newTarget, 0);
    if (FAILED(result)) {
        ReleaseRenderBuffers(newTarget, newZBuffer);
        return result;
    }
    // Only after the device has switched are the old buffers released and the context's fields
    // updated.
    ReleaseRenderBuffers(renderTarget, zBuffer);
    renderTarget = newTarget;
    zBuffer = newZBuffer;
    width = newWidth;
    height = newHeight;
    return SetFullViewport(device, width, height);
}

HRESULT D3DXInitialize()
{
    // Calls nest: each D3DXInitialize needs its own D3DXUninitialize before creation is refused
    // again.
    ++initializeCount;
    return S_OK;
}

HRESULT D3DXUninitialize()
{
    // Extra D3DXUninitialize calls leave the count at 0.
    if (initializeCount > 0) {
        --initializeCount;
    }
    return S_OK;
}

HRESULT D3DXCreateContext(DWORD deviceIndex, DWORD flags, HWND window, DWORD width, DWORD height,
                          ID3DXContext** context)
{
    if (context == nullptr) {
        return D3DXERR_NULLPOINTER;
    }
    if (initializeCount == 0) {
        return D3DXERR_NOTINITIALIZED;
    }
    // Only the default device index and no flags are accepted; CreateDeviceWithFallback chooses
    // the device itself.
    if (deviceIndex != D3DX_DEFAULT || flags != 0 || window == nullptr) {
        return D3DXERR_INVALIDPARAMETER;
    }
    RECT client{};
    GetClientRect(window, &client);
    ID3DXContext* created = new (std::nothrow) ID3DXContext{};
    if (created == nullptr) {
        return D3DXERR_NOMEMORY;
    }
    created->references = 1;
    created->window = window;
    // D3DX_DEFAULT takes the client size, at least 1: a minimised window with an empty client area
    // gives a 1 x 1 buffer.
    created->width = width != D3DX_DEFAULT ? width : static_cast<DWORD>(client.right > 0 ? client.right : 1);
    created->height = height != D3DX_DEFAULT ? height : static_cast<DWORD>(client.bottom > 0 ? client.bottom : 1);
    const HRESULT result = CreateContextObjects(*created);
    if (FAILED(result)) {
        // Release drops the only reference, so whatever CreateContextObjects made is freed and the
        // context is deleted; *context keeps its previous value.
        created->Release();
        return result;
    }
    *context = created;
    return S_OK;
}

HRESULT D3DXCreateTextureFromFile(IDirect3DDevice7* device, IDirectDrawSurface7** texture, DWORD* mipLevels,
                                  const char* fileName, D3DX_FILTERTYPE filter)
{
    if (device == nullptr || texture == nullptr || fileName == nullptr) {
        return D3DXERR_NULLPOINTER;
    }
    BitmapImage image{};
    // Any failure to read the file as BGR24, not only a missing file, is reported as
    // D3DXERR_TEXTUREFILENOTFOUND.
    if (!ReadBitmapFile(fileName, BITMAP_FORM_BGR24, &image)) {
        return D3DXERR_TEXTUREFILENOTFOUND;
    }
    return D3DXCreateTextureFromRows(device, texture, mipLevels, image.rows24, filter);
}

HRESULT D3DXCreateTextureFromRows(IDirect3DDevice7* device, IDirectDrawSurface7** texture, DWORD* mipLevels,
                                  const std::vector<uint8_t>& rows24, D3DX_FILTERTYPE filter)
{
    if (device == nullptr || texture == nullptr) {
        return D3DXERR_NULLPOINTER;
    }
    // Only a full TEXTURE_SIZE x TEXTURE_SIZE image of 3-byte texels is accepted, because the
    // texture is created at that size.
    if (rows24.size() != static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE * 3) {
        return E_INVALIDARG;
    }
    int32_t levels = MAX_MIP_LEVELS;
    // 0, D3DX_DEFAULT and any count of MAX_MIP_LEVELS or more give all nine levels: 4 keeps 4, and
    // 12 gives 9.
    if (mipLevels != nullptr && *mipLevels != D3DX_DEFAULT && *mipLevels != 0 &&
        *mipLevels < static_cast<DWORD>(MAX_MIP_LEVELS)) {
        levels = static_cast<int32_t>(*mipLevels);
    }

    DDPIXELFORMAT format{};
    device->EnumTextureFormats(ChooseTextureFormat, &format);
    if (format.dwSize == 0) {
        return D3DXERR_NOTEXTUREFORMATS;
    }
    IDirectDraw7* directDraw = nullptr;
    IDirectDrawSurface7* target = nullptr;
    // The texture has to come from the DirectDraw object that owns the device's render target;
    // each interface on the way is released once it has been used.
    HRESULT result = device->GetRenderTarget(&target);
    if (SUCCEEDED(result)) {
        IUnknown* owner = nullptr;
        result = target->GetDDInterface(reinterpret_cast<void**>(&owner));
        if (SUCCEEDED(result)) {
            result = owner->QueryInterface(IID_IDirectDraw7, reinterpret_cast<void**>(&directDraw));
            ReleaseInterface(owner);
        }
        ReleaseInterface(target);
    }
    if (FAILED(result)) {
        return result;
    }

    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = TEXTURE_SIZE;
    desc.dwHeight = TEXTURE_SIZE;
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = DDSCAPS_TEXTURE;
    desc.ddsCaps.dwCaps2 = DDSCAPS2_TEXTUREMANAGE;
    // One level is a plain texture; more make a complex surface whose smaller levels hang off the
    // top as attached mipmaps.
    if (levels > 1) {
        desc.dwFlags |= DDSD_MIPMAPCOUNT;
        desc.dwMipMapCount = static_cast<DWORD>(levels);
        desc.ddsCaps.dwCaps |= DDSCAPS_MIPMAP | DDSCAPS_COMPLEX;
    }
    IDirectDrawSurface7* created = nullptr;
    result = directDraw->CreateSurface(&desc, &created, nullptr);
    ReleaseInterface(directDraw);
    if (FAILED(result)) {
        return result;
    }
    // On failure the whole chain is freed with its top surface, and *texture keeps its previous
    // value.
    result = FillMipChain(created, rows24, levels, filter);
    if (FAILED(result)) {
        ReleaseInterface(created);
        return result;
    }
    *texture = created;
    // mipLevels reports the count actually built, which can differ from the one asked for.
    if (mipLevels != nullptr) {
        *mipLevels = static_cast<DWORD>(levels);
    }
    return S_OK;
}

HRESULT D3DXGetErrorString(HRESULT code, DWORD length, LPSTR buffer)
{
    if (buffer == nullptr) {
        return D3DXERR_NULLPOINTER;
    }
    // The code is reinterpreted as int32_t, so an HRESULT missing from the table prints as its
    // eight-digit hexadecimal pattern.
    FormatResultCode(static_cast<int32_t>(code), buffer, length);
    return S_OK;
}
