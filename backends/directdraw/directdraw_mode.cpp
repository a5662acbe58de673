// Start-up and shutdown of the DirectDraw display mode: the main window, the exclusive display,
// then the software path's display objects and the scene. The frames are SoftwareFrame's.
#include "backends/directdraw/directdraw_backend.h"

#include "backends/software/display_gdi.h"
#include "backends/viewer_window.h"
#include "images/bitmap_reader.h"
#include "scene/model_texture.h"
#include "scene/scene.h"

#include <string>

int InitDirectDrawMode(DisplayHost* host)
{
    if (!RegisterMainWindowClass(*host)) {
        return 0;
    }
    if (!CreateMainWindow(host, L"Korvex3D(DirectDraw)")) {
        return 0;
    }
    if (SetupDirectDraw(host->window) != DD_OK) {
        ReleaseDirectDraw();
        return 0;
    }
    if (!SetupSoftwareDisplay(host)) {
        ShowMessageBox(host->window, "Cannot create the frame buffer", "Error", MB_OK);
        ReleaseDirectDraw();
        return 0;
    }
    // This mode reads no texture: the textured methods draw with the texture absent.
    InitScene();
    return 1;
}

namespace {

// The frame stays 640 x 480 on the 800 x 600 display.
void KeepDisplayFrame(DisplayHost*, int, int) {}

// Without the model's texture this mode goes back to drawing with none, as it starts.
void UseSceneTexture(DisplayHost*, int source, std::string*)
{
    if (source == SCENE_TEXTURE_NONE) {
        textureTexels.clear();
    }
}

} // namespace

const DisplayBackend DIRECTDRAW_BACKEND = {
    "DirectDraw", BITMAP_FORM_RGB565, 0, InitDirectDrawMode, SoftwareFrame, KeepDisplayFrame, CaptureSoftwareFrame,
    UseSceneTexture, nullptr, ShutdownSoftwareDisplay,
};
