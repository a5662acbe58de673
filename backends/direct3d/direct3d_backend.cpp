// The Direct3D back end over our D3DX layer. The engine's world, view and projection matrices go
// to the device unchanged (row vectors, translation in the fourth row: Direct3D's own layout);
// Direct3D's lighting and culling are off, the engine's LightFaces and CullBackFaces decide.
#include "backends/direct3d/direct3d_backend.h"

#include "backends/direct3d/d3d_logic.h"
#include "backends/direct3d/d3dx_layer.h"
#include "backends/point_cloud_logic.h"
#include "backends/viewer_window.h"
#include "files/system_text.h"
#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "images/bitmap_reader.h"
#include "scene/model_texture.h"
#include "scene/scene.h"
#include "backends/captured_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD TEXTURE_MIP_LEVELS = 8;
constexpr D3DCOLOR FOG_COLOR = 0xFF0000FFu;   // opaque blue
constexpr D3DCOLOR CLEAR_COLOR = 0x000000FFu; // blue, alpha 0
constexpr float FOG_DENSITY = 0.002f;
constexpr DWORD CLEAR_TARGET_AND_DEPTH = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER;
constexpr char TEXTURE_FILE[] = "check.bmp";
constexpr DWORD D3DX_ERROR_TEXT_LENGTH = 100;
constexpr float NEAR_Z = 50.0f; // the projection's planes
constexpr float FAR_Z = 1000.0f;
// Squares per DrawIndexedPrimitive call: four vertices each, WORD indices reach 65535.
constexpr int32_t POINTS_PER_BATCH = 8192;

ID3DXContext* d3dxContext = nullptr;
IDirect3DDevice7* device = nullptr;
IDirectDraw7* directDraw7 = nullptr;
IDirectDrawSurface7* texture = nullptr;
HWND deviceWindow = nullptr;
DisplayHost* modeHost = nullptr; // the start-up's host: a failing frame or resize stops its frames
int deviceReady = 0;
HRESULT startFailure = E_FAIL; // why the last start-up failed, for the box of the frame that meets it

// The texture's full path, fixed at the first start-up: a re-creation reads the same file although
// File > Open has moved the current directory since.
std::string texturePath = "check.bmp"; // UTF-8, as the core reads paths

// This frame's front faces, their lit corner colours (LightFaces) and their corners as lit
// vertices, three per face, handed to DrawPrimitive a batch at a time. Kept from frame to frame
// so that, once grown, they cost no allocation.
std::vector<int32_t> frontFaces;
std::vector<Color3> litColors;
std::vector<LitVertex> frontCorners;
// The most faces one DrawPrimitive takes: Direct3D 7 draws at most 0xFFFF vertices a call.
constexpr size_t FACES_PER_BATCH = 0xFFFF / 3;

DWORD FloatBits(float value)
{
    DWORD bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

void CopyMatrix(D3DMATRIX& destination, const Matrix4& source)
{
    static_assert(sizeof(D3DMATRIX) == sizeof(source.m), "D3DMATRIX holds 16 floats");
    std::memcpy(&destination, source.m, sizeof(source.m));
}

// Releases the interfaces and the D3DX layer: the shutdown without the scene, which is also the
// first half of a re-creation (the loaded model survives it).
void ReleaseDirect3DObjects()
{
    ReleaseInterface(texture);
    ReleaseInterface(directDraw7);
    ReleaseInterface(device);
    ReleaseInterface(d3dxContext);
    deviceReady = 0;
    D3DXUninitialize();
}

void DrawVisibleFaces()
{
    const size_t count = frontFaces.size();
    frontCorners.resize(3 * count);
    const bool lit = litColors.size() == 3 * count;
    Face face;
    for (size_t k = 0; k < count; ++k) {
        GatherFace(frontFaces[k], face);
        if (lit) {
            for (int corner = 0; corner < 3; ++corner) {
                face.color[corner] = litColors[3 * k + static_cast<size_t>(corner)];
            }
        }
        FillFaceVertices(face, modelVertices.data(), &frontCorners[3 * k]);
    }
    for (size_t first = 0; first < count; first += FACES_PER_BATCH) {
        const size_t faces = std::min(FACES_PER_BATCH, count - first);
        device->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_LVERTEX, &frontCorners[3 * first],
                              static_cast<DWORD>(3 * faces), D3DDP_WAIT);
    }
}

// The client area's size, 640 x 480 without a window.
void ClientSize(int32_t* width, int32_t* height)
{
    RECT client{0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
    if (deviceWindow != nullptr) {
        GetClientRect(deviceWindow, &client);
    }
    *width = client.right > client.left ? client.right - client.left : CLIENT_WIDTH;
    *height = client.bottom > client.top ? client.bottom - client.top : CLIENT_HEIGHT;
}

// A point cloud: Direct3D 7 draws points one pixel wide, so each point is a square of pointSize
// pixels, two triangles of pre-transformed vertices placed and coloured as the software frame
// places and colours the point, untextured, in batches of POINTS_PER_BATCH squares per call.
void DrawPointCloudDirect3D()
{
    int32_t width = 0, height = 0;
    ClientSize(&width, &height);
    const PointCloudView view = StartPointCloudView(width, height);
    static std::vector<ScreenVertex> squares(static_cast<size_t>(POINTS_PER_BATCH) * 4);
    static std::vector<WORD> indices;
    if (indices.empty()) {
        indices.resize(static_cast<size_t>(POINTS_PER_BATCH) * 6);
        FillQuadIndices(POINTS_PER_BATCH, indices.data());
    }
    device->SetTexture(0, nullptr);
    int32_t drawn = 0;
    int32_t batched = 0;
    const auto flush = [&batched]() {
        if (batched > 0) {
            device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, SCREEN_VERTEX_FORMAT, squares.data(),
                                         static_cast<DWORD>(batched) * 4, indices.data(), static_cast<DWORD>(batched) * 6,
                                         D3DDP_WAIT);
            batched = 0;
        }
    };
    PlacedPoint placed{};
    for (int32_t index = 0; index < vertexCount; ++index) {
        if (!PlacePoint(view, index, &placed)) {
            continue;
        }
        ++drawn;
        FillPointSquare(placed, view.side, NEAR_Z, FAR_Z, FOG_DENSITY, &squares[static_cast<size_t>(batched) * 4]);
        if (++batched == POINTS_PER_BATCH) {
            flush();
        }
    }
    flush();
    device->SetTexture(0, texture);
    pointCloudDrawn = drawn;
}

void SetFrameTransforms()
{
    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;

    MatrixMode(MATRIX_TRANSFORM);
    LoadIdentity();
    MultiplyModelTransform();
    CopyMatrix(world, transformMatrix);

    LoadIdentity();
    MultiplyViewTransform();
    CopyMatrix(view, transformMatrix);

    // The software frame's projection for the client area's size (640 x 480: focal 320), so the
    // picture keeps its vertical field of view and shows more to the sides when wider.
    RECT client{0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
    if (deviceWindow != nullptr) {
        GetClientRect(deviceWindow, &client);
    }
    const int32_t width = client.right > client.left ? client.right - client.left : CLIENT_WIDTH;
    const int32_t height = client.bottom > client.top ? client.bottom - client.top : CLIENT_HEIGHT;
    MatrixMode(MATRIX_TRANSFORM);
    LoadIdentity();
    Perspective(static_cast<float>(width), static_cast<float>(height), ScreenFocal(height), 50.0f, 1000.0f);
    CopyMatrix(projection, transformMatrix);

    device->SetTransform(D3DTRANSFORMSTATE_WORLD, &world);
    device->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    device->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &projection);
}

// One frame into the render target: fog state, culling, lighting, transforms, clear, faces.
void DrawSceneToTarget()
{
    device->SetRenderState(D3DRENDERSTATE_FOGENABLE, fogEnabled ? TRUE : FALSE);
    if (!SceneIsPointCloud()) { // a point cloud has no faces to cull or light
        CullBackFaces(frontFaces);
        LightFaces(frontFaces, litColors);
    }
    SetFrameTransforms();
    d3dxContext->Clear(CLEAR_TARGET_AND_DEPTH);
    if (SUCCEEDED(device->BeginScene())) {
        DrawVisibleFaces();
        if (SceneIsPointCloud()) {
            DrawPointCloudDirect3D();
        }
        device->EndScene();
    }
}

// The context, the device and the DirectDraw object over the window, then the fixed states. The
// first start-up also sets the scene's defaults; a re-creation keeps the model and the view.
HRESULT StartDevice(HWND window, int resetScene)
{
    HRESULT result = D3DXInitialize();
    if (FAILED(result)) {
        return result;
    }
    result = D3DXCreateContext(D3DX_DEFAULT, 0, window, D3DX_DEFAULT, D3DX_DEFAULT, &d3dxContext);
    if (SUCCEEDED(result)) {
        deviceWindow = window;
        device = d3dxContext->GetD3DDevice();
        directDraw7 = d3dxContext->GetDD();
        if (device == nullptr || directDraw7 == nullptr) {
            result = E_FAIL;
        }
    } else {
        d3dxContext = nullptr;
    }
    if (FAILED(result)) {
        ReleaseDirect3DObjects();
        startFailure = result;
        return result;
    }
    if (resetScene) {
        InitScene();
    }
    deviceReady = 1;
    result = SetupDirect3DStates();
    if (FAILED(result)) {
        // Also the end of a failed re-creation, after which the frames must stop drawing: release
        // the half-set-up device rather than leave it ready.
        ReleaseDirect3DObjects();
        startFailure = result;
    }
    return result;
}

// The recovery's device operations, for RunRecovery.
int32_t TestLevel(void*)
{
    return directDraw7 != nullptr ? directDraw7->TestCooperativeLevel() : RESULT_E_FAIL;
}

int32_t RestoreSurfaces(void*)
{
    return directDraw7 != nullptr ? directDraw7->RestoreAllSurfaces() : RESULT_E_FAIL;
}

int WaitForRecovery(void*, uint32_t milliseconds)
{
    return WaitHandlingMessages(milliseconds);
}

int32_t RecreateFromRecovery(void*)
{
    return RecreateDirect3D();
}

// A frame that cannot be shown any more ends the mode: frames stop, the user reads why, and the
// message loop ends into the ordinary shutdown.
void EndModeWithError(void*, int32_t code)
{
    modeHost->renderingEnabled = 0;
    deviceReady = 0;
    ShowD3DXError(code);
    PostQuitMessage(0);
}

} // namespace

HRESULT InitDirect3DMode(DisplayHost* host)
{
    modeHost = host;
    HWND window = host->window;
    texturePath = SystemFullPath(TEXTURE_FILE);
    if (texturePath.empty()) {
        texturePath = TEXTURE_FILE; // no usable full path: as given
    }
    return StartDevice(window, 1);
}

HRESULT RecreateDirect3D()
{
    HWND window = deviceWindow;
    ReleaseDirect3DObjects();
    return StartDevice(window, 0);
}

HRESULT SetupDirect3DStates()
{
    const struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } renderStates[] = {
        {D3DRENDERSTATE_DITHERENABLE, TRUE},
        {D3DRENDERSTATE_CULLMODE, D3DCULL_NONE},
        {D3DRENDERSTATE_LIGHTING, FALSE},
        {D3DRENDERSTATE_FOGENABLE, TRUE},
        {D3DRENDERSTATE_FOGVERTEXMODE, D3DFOG_EXP},
        {D3DRENDERSTATE_FOGDENSITY, FloatBits(FOG_DENSITY)},
        {D3DRENDERSTATE_FOGCOLOR, FOG_COLOR},
    };
    for (const auto& entry : renderStates) {
        const HRESULT result = device->SetRenderState(entry.state, entry.value);
        if (FAILED(result)) {
            return result;
        }
    }

    DWORD mipLevels = TEXTURE_MIP_LEVELS;
    // The texture the Model Texture switch put in the scene, else check.bmp read as ever; a
    // re-creation after a lost device so keeps the texture on screen.
    HRESULT result = textureRows24.empty()
                         ? D3DXCreateTextureFromFile(device, &texture, &mipLevels, texturePath.c_str(), D3DX_FT_LINEAR)
                         : D3DXCreateTextureFromRows(device, &texture, &mipLevels, textureRows24, D3DX_FT_LINEAR);
    if (FAILED(result)) {
        return result;
    }
    const struct {
        D3DTEXTURESTAGESTATETYPE state;
        DWORD value;
    } stageStates[] = {
        {D3DTSS_MAGFILTER, D3DTFG_LINEAR},
        {D3DTSS_MINFILTER, D3DTFN_LINEAR},
        {D3DTSS_MIPFILTER, D3DTFP_POINT},
    };
    for (const auto& entry : stageStates) {
        result = device->SetTextureStageState(0, entry.state, entry.value);
        if (FAILED(result)) {
            return result;
        }
    }
    result = device->SetTexture(0, texture);
    if (FAILED(result)) {
        return result;
    }
    result = d3dxContext->SetClearColor(CLEAR_COLOR);
    if (FAILED(result)) {
        return result;
    }
    result = d3dxContext->Clear(CLEAR_TARGET_AND_DEPTH);
    if (FAILED(result)) {
        return result;
    }
    return 0;
}

HRESULT ReloadDirect3DTexture()
{
    if (!deviceReady) {
        return E_FAIL;
    }
    DWORD mipLevels = TEXTURE_MIP_LEVELS;
    IDirectDrawSurface7* replacement = nullptr;
    HRESULT result = D3DXCreateTextureFromRows(device, &replacement, &mipLevels, textureRows24, D3DX_FT_LINEAR);
    if (SUCCEEDED(result)) {
        result = device->SetTexture(0, replacement);
    }
    if (FAILED(result)) {
        ReleaseInterface(replacement);
        return result;
    }
    ReleaseInterface(texture);
    texture = replacement;
    return 0;
}

HRESULT Direct3DFrame(DisplayHost* host)
{
    if (!modelLoaded) {
        return 0;
    }
    if (!deviceReady) {
        // The device is gone (a re-creation failed): say why once and end, rather than spin on
        // frames that draw nothing. The ending stops the frames, so this runs once.
        EndModeWithError(nullptr, startFailure);
        return E_FAIL;
    }
    host->frameCounter++; // counted whatever the drawing's outcome

    DrawSceneToTarget();
    const RecoveryOps ops{TestLevel, RestoreSurfaces, WaitForRecovery, RecreateFromRecovery, nullptr};
    return FinishPresent(d3dxContext->UpdateFrame(0), ops, EndModeWithError);
}

int WaitHandlingMessages(uint32_t milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return 0;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) {
            return 1;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
}

HRESULT ShutdownDirect3DMode()
{
    ReleaseDirect3DObjects();
    FreeScene();
    std::vector<int32_t>().swap(frontFaces);
    std::vector<Color3>().swap(litColors);
    std::vector<LitVertex>().swap(frontCorners);
    return 0;
}

void ResizeDirect3D(int width, int height)
{
    if (!deviceReady || width <= 0 || height <= 0) {
        return;
    }
    const HRESULT result = d3dxContext->Resize(static_cast<DWORD>(width), static_cast<DWORD>(height));
    if (FAILED(result)) {
        ShowD3DXError(result);
        deviceReady = 0;
        modeHost->renderingEnabled = 0; // no frame after the box: the quit message ends the loop
        PostQuitMessage(0);
    }
}

void ShowD3DXError(HRESULT code)
{
    char text[D3DX_ERROR_TEXT_LENGTH];
    D3DXGetErrorString(code, D3DX_ERROR_TEXT_LENGTH, text);
    ShowMessageBox(nullptr, text, "D3DX Error", MB_OK);
}

namespace {

// A channel of a locked pixel, widened to 8 bits by repeating its top bits.
uint8_t Channel(DWORD pixel, DWORD mask)
{
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1u) == 0) {
        ++shift;
    }
    int bits = 0;
    while (((mask >> (shift + bits)) & 1u) != 0 && shift + bits < 32) {
        ++bits;
    }
    DWORD value = (pixel & mask) >> shift;
    if (bits >= 8) {
        return static_cast<uint8_t>(value >> (bits - 8));
    }
    DWORD wide = 0;
    for (int filled = 0; filled < 8; filled += bits) {
        wide = (wide << bits) | value;
    }
    const int total = ((8 + bits - 1) / bits) * bits;
    return static_cast<uint8_t>(wide >> (total - 8));
}

} // namespace

int ReadDirect3DFrame(CapturedImage* image)
{
    if (!modelLoaded || !deviceReady) {
        return 0;
    }
    DrawSceneToTarget();
    IDirectDrawSurface7* target = nullptr;
    if (FAILED(device->GetRenderTarget(&target)) || target == nullptr) {
        return 0;
    }
    DDSURFACEDESC2 desc{};
    desc.dwSize = sizeof desc;
    int read = 0;
    if (SUCCEEDED(target->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr))) {
        const DDPIXELFORMAT& format = desc.ddpfPixelFormat;
        const DWORD bytes = format.dwRGBBitCount / 8;
        RECT client{};
        GetClientRect(deviceWindow, &client);
        const int width = std::min(static_cast<int>(desc.dwWidth), static_cast<int>(client.right - client.left));
        const int height = std::min(static_cast<int>(desc.dwHeight), static_cast<int>(client.bottom - client.top));
        if ((format.dwFlags & DDPF_RGB) != 0 && bytes >= 2 && bytes <= 4 && width > 0 && height > 0) {
            image->width = width;
            image->height = height;
            image->bgr.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = static_cast<const uint8_t*>(desc.lpSurface) + static_cast<size_t>(y) * desc.lPitch;
                uint8_t* out = &image->bgr[static_cast<size_t>(y) * static_cast<size_t>(width) * 3];
                for (int x = 0; x < width; ++x) {
                    DWORD pixel = 0;
                    std::memcpy(&pixel, row + static_cast<size_t>(x) * bytes, bytes);
                    out[3 * x] = Channel(pixel, format.dwBBitMask);
                    out[3 * x + 1] = Channel(pixel, format.dwGBitMask);
                    out[3 * x + 2] = Channel(pixel, format.dwRBitMask);
                }
            }
            read = 1;
        }
        target->Unlock(nullptr);
    }
    target->Release();
    d3dxContext->UpdateFrame(0);
    return read;
}

namespace {

// The main window, then the device over it.
int StartDirect3DMode(DisplayHost* host)
{
    RegisterMainWindowClass(*host);
    CreateMainWindow(host, L"Direct3d");
    if (InitDirect3DMode(host) != 0) {
        ShowMessageBox(host->window, "Direct3D", "Error", MB_OK);
        return 0;
    }
    host->renderingEnabled = 1;
    return 1;
}

void DrawDirect3DFrame(DisplayHost* host)
{
    Direct3DFrame(host);
}

void ResizeDirect3DView(DisplayHost*, int width, int height)
{
    ResizeDirect3D(width, height);
}

int CaptureDirect3DFrame(DisplayHost*, CapturedImage* image)
{
    return ReadDirect3DFrame(image);
}

void UseSceneTexture(DisplayHost*, int source, std::string* notice)
{
    if (source != SCENE_TEXTURE_NONE && FAILED(ReloadDirect3DTexture())) {
        *notice = "The texture could not be handed to Direct3D; the previous one stays.";
    }
}

void ShutdownDirect3DView(DisplayHost*)
{
    ShutdownDirect3DMode();
}

} // namespace

const DisplayBackend DIRECT3D_BACKEND = {
    "Direct3D", BITMAP_FORM_BGR24, 1, StartDirect3DMode, DrawDirect3DFrame, ResizeDirect3DView, CaptureDirect3DFrame,
    UseSceneTexture, nullptr, ShutdownDirect3DView,
};
