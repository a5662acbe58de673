// Start-up and shutdown of the DirectDraw display mode: the main window, the exclusive display,
// then the software path's display objects and the scene. The frames are SoftwareFrame's.
#include "backends/directdraw/directdraw_backend.h"

#include "backends/software/display_gdi.h"
#include "scene/scene.h"
#include "shell/app.h"

int InitDirectDrawMode(HINSTANCE hInstance, int nCmdShow)
{
    if (!RegisterMainWindowClass(hInstance)) {
        return 0;
    }
    if (!CreateMainWindow("Korvex3D(DirectDraw)", hInstance, nCmdShow)) {
        return 0;
    }
    if (SetupDirectDraw(mainWindow) != DD_OK) {
        ReleaseDirectDraw();
        return 0;
    }
    if (!SetupSoftwareDisplay(mainWindow)) {
        MessageBoxA(mainWindow, "Cannot create the frame buffer", "Error", MB_OK);
        ReleaseDirectDraw();
        return 0;
    }
    // This mode reads no texture: the textured methods draw with the texture absent.
    InitScene();
    return 1;
}

int ShutdownDirectDrawMode(HWND hwnd)
{
    ReleaseSoftwareDisplay(hwnd);
    return 1;
}
