// The viewer's comforts beside the window procedure's own keys and menu: frame (F) and reset
// (Home) the view, wheel zoom, dropped files, opening a model by any route, the key list (F1) and
// the Save Image commands (Ctrl+S, F12).
#include "shell/app.h"

#include "geometry/framing.h"
#include "files/wide_text.h"
#include "scene/model_texture.h"
#include "scene/scene.h"
#include "shell/resources/resource_ids.h"

#include <shellapi.h>

#include <string>

namespace {

const char KEY_LIST[] =
    "Keys\n"
    "Esc\tQuit (in full screen: back to the window)\n"
    "Space\tNext rendering method (0 to 6, then 0)\n"
    "0 to 6\tRendering method (software mode)\n"
    "Left, Right\tMove the eye left or right\n"
    "Up, Down\tMove the eye up or down\n"
    "F\tFrame the model (View > Frame Model)\n"
    "Home\tReset the view (View > Reset View)\n"
    "F11\tFull screen and back (View > Full Screen)\n"
    "Ctrl+O\tOpen a model (File > Open ASE)\n"
    "Ctrl+S\tSave the picture as... (File > Save Image)\n"
    "F12\tSave the picture as korvex-NNNN.png beside the model\n"
    "F1\tThis list (Help > Keys)\n"
    "\n"
    "Mouse\n"
    "Left drag\tTurn the model\n"
    "Right drag up, down\tMove the eye nearer, farther\n"
    "Middle drag, Shift+left drag\tMove the eye sideways, up and down with the picture\n"
    "Wheel\tZoom: each notch a tenth of the distance nearer or farther\n"
    "Drop a file\tOpen it as a model\n"
    "\n"
    "Menus\n"
    "File > Open ASE, Save Image, recent files (1 to 8), Exit\n"
    "Render > Fog, Model Texture, Vertex Colours\n"
    "View > Frame Model, Reset View, Full Screen, Clip at Near Plane, Point Size (1 to 5)\n"
    "Help > About, Keys";

int wheelRemainder = 0; // a wheel's partial notches, kept until they make a whole one

} // namespace

void ShowOpenedModel(HWND hwnd)
{
    modelLoaded = 1;
    InvalidateRect(hwnd, nullptr, TRUE); // the empty window's hint goes
    if (modelTextureEnabled) {
        UpdateSceneTexture(hwnd);
    }
}

int OpenAndShowModel(HWND hwnd, const char* path, int flags)
{
    return OpenModelFile(hwnd, path, flags);
}

void ShowKeyList(HWND hwnd)
{
    ShowMessageBox(hwnd, KEY_LIST, "Keys", MB_ICONINFORMATION);
}

int HandleExtraKey(HWND hwnd, WPARAM key)
{
    switch (key) {
    case 'F':
        FrameModel();
        return 1;
    case VK_HOME:
        ResetView();
        return 1;
    case VK_F1:
        ShowKeyList(hwnd);
        return 1;
    case VK_F12:
        SaveImageNumbered(hwnd);
        return 1;
    case 'S':
        if (GetKeyState(VK_CONTROL) < 0) {
            SaveImageAs(hwnd);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

int HandleExtraCommand(HWND hwnd, WORD command)
{
    switch (command) {
    case IDM_VIEW_FRAME:
        FrameModel();
        return 1;
    case IDM_VIEW_RESET:
        ResetView();
        return 1;
    case IDM_FILE_SAVE_IMAGE:
        SaveImageAs(hwnd);
        return 1;
    case IDM_HELP_KEYS:
        ShowKeyList(hwnd);
        return 1;
    default:
        return OpenRecentCommand(hwnd, command);
    }
}

void HandleMouseWheel(WPARAM wParam)
{
    wheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
    const int notches = wheelRemainder / WHEEL_DELTA; // toward zero: the rest waits for more
    wheelRemainder -= notches * WHEEL_DELTA;
    if (notches != 0) {
        viewZ = WheelZoomViewZ(viewZ, notches);
    }
}

// The first file opens; the others are not looked at.
void HandleDroppedFiles(HWND hwnd, HDROP drop)
{
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFFu, nullptr, 0);
    const UINT needed = count > 0 ? DragQueryFileW(drop, 0, nullptr, 0) : 0; // characters, without the end
    std::wstring path(needed + 1, L'\0');
    const UINT length = needed > 0 ? DragQueryFileW(drop, 0, &path[0], needed + 1) : 0;
    DragFinish(drop);
    if (count == 0) {
        return;
    }
    if (length == 0 || length > needed) {
        ShowMessageBox(hwnd, "The path of the dropped file cannot be read.", "Error", MB_OK);
        return;
    }
    path.resize(length);
    OpenAndShowModel(hwnd, Utf8FromWide(path).c_str(), 0);
}
