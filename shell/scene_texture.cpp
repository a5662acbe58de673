// Render > Model Texture in the shell: the switch's menu item, and handing the texture it chooses
// to the running back end: the software modes sample textureTexels, OpenGL and Direct3D upload
// textureRows24 again. The choice is made on a toggle or a model load, never per frame.
#include "shell/app.h"

#include "backends/direct3d/direct3d_backend.h"
#include "backends/opengl/opengl_backend.h"
#include "scene/model_texture.h"
#include "scene/scene.h"
#include "shell/resources/resource_ids.h"

#include <string>

namespace {

constexpr char FALLBACK_TEXTURE_FILE[] = "check.bmp";
constexpr char MODEL_TEXTURE_SETTING[] = "modelTexture"; // the switch, remembered between runs

} // namespace

void KeepStartupTexture()
{
    // The modes that read a texture have just read this file from the current directory, which
    // the open dialog moves later on; DirectDraw reads none, and keeps none to return to.
    if (displayMode != DISPLAY_DIRECTDRAW) {
        KeepFallbackTexture(FALLBACK_TEXTURE_FILE);
    }
}

void LoadModelTextureSetting()
{
    modelTextureEnabled = ReadSettingFlag(MODEL_TEXTURE_SETTING, 0);
}

void ShowModelTextureItem(HWND hwnd)
{
    CheckMenuItem(GetMenu(hwnd), IDM_RENDER_MODEL_TEXTURE, modelTextureEnabled ? MF_CHECKED : MF_UNCHECKED);
}

void UpdateSceneTexture(HWND owner)
{
    const bool rows = displayMode == DISPLAY_OPENGL || displayMode == DISPLAY_DIRECT3D;
    std::string notice;
    const SceneTextureSource source = ApplySceneTexture(rows ? BITMAP_FORM_BGR24 : BITMAP_FORM_RGB565, &notice);
    if (source == SCENE_TEXTURE_NONE && displayMode == DISPLAY_DIRECTDRAW) {
        textureTexels.clear(); // back to drawing without a texture, as this mode starts
    }
    if (source != SCENE_TEXTURE_NONE && displayMode == DISPLAY_OPENGL) {
        ReloadOpenGLTexture();
    }
    if (source != SCENE_TEXTURE_NONE && displayMode == DISPLAY_DIRECT3D && FAILED(ReloadDirect3DTexture())) {
        notice = "The texture could not be handed to Direct3D; the previous one stays.";
    }
    if (!notice.empty()) {
        MessageBoxA(owner, notice.c_str(), "Error", MB_OK);
    }
}

void ToggleModelTexture(HWND hwnd)
{
    modelTextureEnabled = modelTextureEnabled ? 0 : 1;
    ShowModelTextureItem(hwnd);
    StoreSettingFlag(MODEL_TEXTURE_SETTING, modelTextureEnabled);
    UpdateSceneTexture(hwnd);
}
