// The OpenGL back end over WGL, OpenGL 1.1 and GLU. The engine's model-view set-up ends with
// Scale(1, 1, -1), turning its eye space (depth grows into the screen) into OpenGL's (the camera
// looks along -z); the GL model-view matrix stays the identity (but while a point cloud's points
// are drawn) and only the projection is GL's.
#include "backends/opengl/opengl_backend.h"

#include "backends/opengl/opengl_logic.h"
#include "backends/point_cloud_logic.h"
#include "backends/viewer_window.h"
#include "scene/model_texture.h"

#include "geometry/lighting.h"
#include "geometry/matrix.h"
#include "geometry/visibility.h"
#include "images/bitmap_reader.h"
#include "scene/scene.h"
#include "backends/captured_image.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr wchar_t WINDOW_CLASS[] = L"OpenGL";
constexpr wchar_t WINDOW_TITLE[] = L"OpenGL";
constexpr DWORD WINDOW_STYLE = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
constexpr BYTE COLOR_BITS = 16;
// Depth testing needs a depth buffer, which a request of 0 bits does not promise.
constexpr BYTE DEPTH_BITS = 16;
constexpr GLdouble FIELD_OF_VIEW_Y = 75.0; // degrees
constexpr GLdouble NEAR_Z = 50.0;
constexpr GLdouble FAR_Z = 1000.0;
constexpr GLfloat FOG_DENSITY = 0.002f;
constexpr GLfloat COLOR_SCALE = 1.0f / 255.0f;

HWND glWindow = nullptr;
HDC glDC = nullptr;
HGLRC glContext = nullptr;

// This frame's front faces, their lit corner colours (LightFaces) and the corners handed to
// glDrawArrays, three per front face: eye positions (x, y, z, w), colours on the 0..1 scale and
// texture coordinates. Kept from frame to frame so that, once grown, they cost no allocation.
std::vector<int32_t> frontFaces;
std::vector<Color3> litColors;
std::vector<GLfloat> cornerPositions;
std::vector<GLfloat> cornerColors;
std::vector<GLfloat> cornerTexCoords;

// The front faces' corners into the client arrays, as the corners of one triangle list.
void GatherFrontCorners()
{
    const size_t corners = 3 * frontFaces.size();
    cornerPositions.resize(4 * corners);
    cornerColors.resize(3 * corners);
    cornerTexCoords.resize(2 * corners);
    const bool lit = litColors.size() == corners;
    Face face;
    for (size_t k = 0; k < frontFaces.size(); ++k) {
        GatherFace(frontFaces[k], face);
        for (int corner = 0; corner < 3; ++corner) {
            const size_t i = 3 * k + static_cast<size_t>(corner);
            const Color3 color = lit ? litColors[i] : face.color[corner];
            const Vertex& eye = eyeVertices[static_cast<size_t>(face.vertex[corner])];
            GLfloat* position = &cornerPositions[4 * i];
            position[0] = eye.x;
            position[1] = eye.y;
            position[2] = eye.z;
            position[3] = eye.w;
            GLfloat* rgb = &cornerColors[3 * i];
            rgb[0] = color.r * COLOR_SCALE;
            rgb[1] = color.g * COLOR_SCALE;
            rgb[2] = color.b * COLOR_SCALE;
            cornerTexCoords[2 * i] = face.texCoord[corner].u;
            cornerTexCoords[2 * i + 1] = face.texCoord[corner].v;
        }
    }
}

// The front faces as one triangle list from the client arrays.
void DrawFrontFaces()
{
    if (frontFaces.empty()) {
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glVertexPointer(4, GL_FLOAT, 0, cornerPositions.data());
    glColorPointer(3, GL_FLOAT, 0, cornerColors.data());
    glTexCoordPointer(2, GL_FLOAT, 0, cornerTexCoords.data());
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(3 * frontFaces.size()));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
}

void ShowStartupError(const char* text)
{
    ShowMessageBox(nullptr, text, "Error", MB_OK);
}

// The rendering context's steps, for StartRenderingContext.
int CreateRenderingContext(void*)
{
    glContext = wglCreateContext(glDC);
    return glContext != nullptr ? 1 : 0;
}

int MakeContextCurrent(void*)
{
    return wglMakeCurrent(glDC, glContext) ? 1 : 0;
}

void DeleteRenderingContext(void*)
{
    wglDeleteContext(glContext);
    glContext = nullptr;
}

void ShowContextError(void*, const char* text)
{
    ShowStartupError(text);
}

// Centred, with a 640 x 480 client area, like the main window.
HWND CreateOpenGLWindow(HINSTANCE hInstance)
{
    const WindowPlacement at = CenteredWindowPlacement();
    return CreateWindowExW(0, WINDOW_CLASS, WINDOW_TITLE, WINDOW_STYLE, at.x, at.y, at.width, at.height, nullptr,
                           nullptr, hInstance, nullptr);
}

// 1 when a pixel format is set on glDC; otherwise 0 after showing why.
int SetupPixelFormat()
{
    PIXELFORMATDESCRIPTOR descriptor{};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = COLOR_BITS;
    descriptor.cDepthBits = DEPTH_BITS;
    const int format = ChoosePixelFormat(glDC, &descriptor);
    if (format == 0) {
        ShowStartupError("ChoosePixelFormat() failed:  Cannot find a suitable pixel format.");
        return 0;
    }
    if (!SetPixelFormat(glDC, format, &descriptor)) {
        ShowStartupError("SetPixelFormat() failed:  Cannot set format specified.");
        return 0;
    }
    DescribePixelFormat(glDC, format, sizeof(descriptor), &descriptor);
    return 1;
}

// Width over height of the client area (4 / 3 at start-up), so that a wider window shows more to
// the sides at the same vertical field of view, as the software frame does.
GLdouble viewAspect = 4.0 / 3.0;

void SetViewportFromClient(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    if (client.right > client.left && client.bottom > client.top) { // minimised: keep the last
        viewAspect = static_cast<GLdouble>(client.right - client.left) / static_cast<GLdouble>(client.bottom - client.top);
    }
    // One pixel wider and taller than the client area, as the window's inclusive rectangle.
    glViewport(0, 0, client.right - client.left + 1, client.bottom - client.top + 1);
}

// Rows go up in file order: the file's first row (the picture's bottom) is t = 0. The readers
// always deliver 256 x 256, so GLU reads exactly the block.
void LoadSceneTexture()
{
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, TEXTURE_SIZE, TEXTURE_SIZE, GL_BGR_EXT, GL_UNSIGNED_BYTE,
                      textureRows24.data());
}

void SetupGLState()
{
    LoadSceneTexture();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_TEXTURE_2D);

    const GLfloat fogColor[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    glFogfv(GL_FOG_COLOR, fogColor);
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogf(GL_FOG_DENSITY, FOG_DENSITY);
    glHint(GL_FOG_HINT, GL_FASTEST);
    glEnable(GL_FOG);
    glEnable(GL_DEPTH_TEST);

    glClearColor(0.0f, 0.0f, 1.0f, 0.0f);
    SetViewportFromClient(glWindow);
    glDepthRange(0.0, 1.0);
}

// A point cloud, once the projection is set: GL_POINTS of pointSize pixels (squares: no
// smoothing), untextured, from the model positions through the engine's model-view matrix (loaded
// for the draw, the identity again after it), coloured as the software frame colours them: the
// vertex colours as they are, else this frame's lit colours. Counts the points the software frame
// of the client's size would draw.
void DrawPointCloudOpenGL()
{
    RECT client{};
    GetClientRect(glWindow, &client);
    const int32_t width = client.right > client.left ? client.right - client.left : 1;
    const int32_t height = client.bottom > client.top ? client.bottom - client.top : 1;
    const PointCloudView view = StartPointCloudView(width, height);
    static std::vector<VertexColor> pointColors; // kept from frame to frame: no allocation once grown
    if (view.shading.colors == nullptr) {
        pointColors.resize(static_cast<size_t>(vertexCount));
    }
    int32_t drawn = 0;
    PlacedPoint placed{};
    for (int32_t index = 0; index < vertexCount; ++index) {
        if (PlacePoint(view, index, &placed)) {
            ++drawn;
            if (view.shading.colors == nullptr) {
                pointColors[static_cast<size_t>(index)] = placed.color;
            }
        } else if (view.shading.colors == nullptr) {
            pointColors[static_cast<size_t>(index)] = PointColor(view.shading, static_cast<size_t>(index),
                                                               modelVertices[static_cast<size_t>(index)]);
        }
    }
    pointCloudDrawn = drawn;

    SetupModelView();
    Scale(1.0f, 1.0f, -1.0f);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(transformMatrix.m); // row vectors on the left: GL's column-major layout as it is
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_POINT_SMOOTH);
    glPointSize(static_cast<GLfloat>(view.side));
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(Vertex), &modelVertices[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(VertexColor),
                   view.shading.colors != nullptr ? view.shading.colors : pointColors.data());
    glDrawArrays(GL_POINTS, 0, vertexCount);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glEnable(GL_TEXTURE_2D);
    glLoadIdentity();
}

} // namespace

HWND InitOpenGLMode(DisplayHost* host)
{
    // The window's DC is kept from start-up to shutdown, which only a class DC of its own allows.
    if (!RegisterViewerWindowClass(*host, CS_OWNDC, WINDOW_CLASS)) {
        ShowStartupError("RegisterClass() failed:  Cannot register window class.");
        return nullptr;
    }
    glWindow = CreateOpenGLWindow(host->instance);
    if (glWindow == nullptr) {
        ShowStartupError("CreateWindow() failed:  Cannot create a window.");
        return nullptr;
    }
    glDC = GetDC(glWindow);
    if (!SetupPixelFormat()) {
        // The window goes with the process: destroying it here would post a quit message that
        // closes the caller's error box at once.
        ReleaseDC(glWindow, glDC);
        glDC = nullptr;
        return nullptr;
    }
    const RenderingContextOps contextOps{CreateRenderingContext, MakeContextCurrent, DeleteRenderingContext,
                                         ShowContextError, nullptr};
    if (!StartRenderingContext(contextOps)) {
        ReleaseDC(glWindow, glDC);
        glDC = nullptr;
        return nullptr;
    }
    ShowWindow(glWindow, host->showCommand);

    BitmapImage image{};
    std::string refusal; // empty when the file is missing
    if (!ReadBitmapFile("check.bmp", BITMAP_FORM_BGR24, &image, &refusal)) {
        ShowMessageBox(glWindow, refusal.empty() ? "Cannot find Texture check.bmp" : refusal.c_str(), "Error", MB_OK);
        ShutdownOpenGLMode();
        return nullptr;
    }
    textureRows24 = std::move(image.rows24);
    InitScene();
    SetupGLState();
    host->renderingEnabled = 1;
    return glWindow;
}

void OpenGLFrame(DisplayHost* host)
{
    if (!modelLoaded) {
        return;
    }
    RenderSceneOpenGL();
    SwapBuffers(glDC);
    host->frameCounter++;
}

void RenderSceneOpenGL()
{
    if (fogEnabled) {
        glEnable(GL_FOG);
    } else {
        glDisable(GL_FOG);
    }
    if (SceneIsPointCloud()) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(FIELD_OF_VIEW_Y, viewAspect, NEAR_Z, FAR_Z);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawPointCloudOpenGL(); // no faces to cull or light, no eye positions to keep
        glFlush();
        return;
    }
    if (!EnsureEyeVertices()) {
        return; // out of memory: no frame until there is room for the eye positions
    }
    CullBackFaces(frontFaces);
    LightFaces(frontFaces, litColors);

    SetupModelView();
    Scale(1.0f, 1.0f, -1.0f);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(FIELD_OF_VIEW_Y, viewAspect, NEAR_Z, FAR_Z);

    // Only corners of front faces are active; TransformVertex leaves the others untouched.
    for (int32_t index = 0; index < vertexCount; ++index) {
        TransformVertex(eyeVertices[static_cast<size_t>(index)], modelVertices[static_cast<size_t>(index)]);
    }

    GatherFrontCorners();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    DrawFrontFaces();
    glFlush();
}

void ReloadOpenGLTexture()
{
    if (glContext != nullptr && textureRows24.size() == static_cast<size_t>(TEXTURE_SIZE) * TEXTURE_SIZE * 3) {
        LoadSceneTexture();
    }
}

void ResizeOpenGL(HWND hwnd)
{
    SetViewportFromClient(hwnd);
}

void ShutdownOpenGLMode()
{
    wglMakeCurrent(nullptr, nullptr);
    if (glDC != nullptr) {
        ReleaseDC(glWindow, glDC);
        glDC = nullptr;
    }
    if (glContext != nullptr) {
        wglDeleteContext(glContext);
        glContext = nullptr;
    }
    FreeScene();
    std::vector<int32_t>().swap(frontFaces);
    std::vector<Color3>().swap(litColors);
    std::vector<GLfloat>().swap(cornerPositions);
    std::vector<GLfloat>().swap(cornerColors);
    std::vector<GLfloat>().swap(cornerTexCoords);
}

int ReadOpenGLFrame(CapturedImage* image)
{
    if (!modelLoaded || glContext == nullptr) {
        return 0;
    }
    RECT client{};
    GetClientRect(glWindow, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    if (width <= 0 || height <= 0) {
        return 0;
    }
    RenderSceneOpenGL();
    std::vector<uint8_t> rows(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_BGR_EXT, GL_UNSIGNED_BYTE, rows.data());
    const bool read = glGetError() == GL_NO_ERROR;
    SwapBuffers(glDC);
    if (!read) {
        return 0;
    }
    // OpenGL's rows go up from the bottom.
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    image->width = width;
    image->height = height;
    image->bgr.resize(rows.size());
    for (int y = 0; y < height; ++y) {
        std::memcpy(&image->bgr[static_cast<size_t>(y) * rowBytes], &rows[static_cast<size_t>(height - 1 - y) * rowBytes],
                    rowBytes);
    }
    return 1;
}

namespace {

int StartOpenGLMode(DisplayHost* host)
{
    host->window = InitOpenGLMode(host);
    if (host->window == nullptr) {
        ShowMessageBox(nullptr, "OpenGL", "Error", MB_OK);
        return 0;
    }
    return 1;
}

// WM_SIZE: the viewport follows the client area, one pixel wider and taller.
void ResizeOpenGLView(DisplayHost* host, int, int)
{
    ResizeOpenGL(host->window);
}

int CaptureOpenGLFrame(DisplayHost*, CapturedImage* image)
{
    return ReadOpenGLFrame(image);
}

void UseSceneTexture(DisplayHost*, int source, std::string*)
{
    if (source != SCENE_TEXTURE_NONE) {
        ReloadOpenGLTexture();
    }
}

const char* GlText(GLenum name)
{
    const GLubyte* value = glGetString(name);
    return value != nullptr ? reinterpret_cast<const char*>(value) : "";
}

void AppendOpenGLInfo(char* text, size_t size)
{
    const size_t used = std::strlen(text);
    if (used + 1 >= size) {
        return;
    }
    std::snprintf(text + used, size - used, "Vendor: %s\nRenderer: %s\nVersion: %s\nExtensions: %s\n",
                  GlText(GL_VENDOR), GlText(GL_RENDERER), GlText(GL_VERSION), GlText(GL_EXTENSIONS));
}

void ShutdownOpenGLView(DisplayHost*)
{
    ShutdownOpenGLMode();
}

} // namespace

const DisplayBackend OPENGL_BACKEND = {
    "OpenGL", BITMAP_FORM_BGR24, 1, StartOpenGLMode, OpenGLFrame, ResizeOpenGLView, CaptureOpenGLFrame,
    UseSceneTexture, AppendOpenGLInfo, ShutdownOpenGLView,
};
