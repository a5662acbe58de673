// Render > Model Texture in the shell: the switch's menu item, and handing the texture it chooses
// to the running back end (its table row says which form it samples and takes it). The choice is made on a toggle or a model load, never per frame.
#include "shell/app.h"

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
    if (CurrentBackend().keepsFallbackTexture) {
        KeepFallbackTexture(FALLBACK_TEXTURE_FILE);
    }
}

void LoadModelTextureSetting()
{
    modelTextureEnabled = ReadSettingFlag(MODEL_TEXTURE_SETTING, 0);
}

void ShowModelTextureItem(HWND hwnd)
{
    CheckMenuItem(ViewerMenu(hwnd), IDM_RENDER_MODEL_TEXTURE, modelTextureEnabled ? MF_CHECKED : MF_UNCHECKED);
}

void UpdateSceneTexture(HWND owner)
{
    const DisplayBackend& backend = CurrentBackend();
    std::string notice;
    const SceneTextureSource source = ApplySceneTexture(backend.textureForm, &notice);
    backend.useSceneTexture(&viewerHost, source, &notice);
    if (!notice.empty()) {
        ShowMessageBox(owner, notice.c_str(), "Error", MB_OK);
    }
}

void ToggleModelTexture(HWND hwnd)
{
    modelTextureEnabled = modelTextureEnabled ? 0 : 1;
    ShowModelTextureItem(hwnd);
    StoreSettingFlag(MODEL_TEXTURE_SETTING, modelTextureEnabled);
    UpdateSceneTexture(hwnd);
}
