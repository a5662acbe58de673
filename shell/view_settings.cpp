// The window's render and view settings beside the original menus: Render > Vertex Colours, View >
// Clip at Near Plane and View > Point Size (1 to 5), each a scene setting remembered in the
// settings file; and the hint an empty window shows until a model is loaded.
#include "shell/app.h"

#include "backends/viewer_window_logic.h"
#include "scene/scene.h"
#include "shell/resources/resource_ids.h"

#include <algorithm>
#include <string>

namespace {

// The hint's wording; the arrow falls back to '>' in a font without it.
const wchar_t EMPTY_WINDOW_HINT[] = L"Drop a model here, or File \u25B8 Open ASE (Ctrl+O)";
constexpr wchar_t HINT_ARROW = L'\u25B8';
constexpr int HINT_FONT_PIXELS = 16; // at 100 %
constexpr COLORREF HINT_COLOR = RGB(160, 160, 160);

ViewSettings SceneViewSettings()
{
    return ViewSettings{vertexColorsEnabled, clipNearPlane, pointSize};
}

void Check(HMENU menu, UINT id, int on)
{
    CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

} // namespace

void LoadViewSettings()
{
    // The scene's start-up values are the defaults of a file without the keys.
    const ViewSettings view = ReadViewSettings(SceneViewSettings());
    vertexColorsEnabled = view.vertexColors;
    clipNearPlane = view.clipNearPlane;
    pointSize = view.pointSize;
}

void ShowViewSettingItems(HWND hwnd)
{
    HMENU menu = ViewerMenu(hwnd);
    if (menu == nullptr) {
        return;
    }
    Check(menu, IDM_RENDER_VERTEX_COLORS, vertexColorsEnabled);
    Check(menu, IDM_VIEW_CLIP_NEAR_PLANE, clipNearPlane);
    CheckMenuRadioItem(menu, IDM_VIEW_POINT_SIZE_FIRST, IDM_VIEW_POINT_SIZE_LAST,
                       IDM_VIEW_POINT_SIZE_FIRST + pointSize - POINT_SIZE_MIN, MF_BYCOMMAND);
}

int HandleViewSettingCommand(HWND hwnd, WORD command)
{
    if (command == IDM_RENDER_VERTEX_COLORS) {
        vertexColorsEnabled = vertexColorsEnabled ? 0 : 1;
    } else if (command == IDM_VIEW_CLIP_NEAR_PLANE) {
        clipNearPlane = clipNearPlane ? 0 : 1;
    } else if (command >= IDM_VIEW_POINT_SIZE_FIRST && command <= IDM_VIEW_POINT_SIZE_LAST) {
        pointSize = POINT_SIZE_MIN + (command - IDM_VIEW_POINT_SIZE_FIRST);
    } else {
        return 0;
    }
    ShowViewSettingItems(hwnd);
    StoreViewSettingsFile(SceneViewSettings());
    return 1;
}

void DrawEmptyWindowHint(HWND hwnd, HDC dc)
{
    RECT client;
    if (!GetClientRect(hwnd, &client) || client.right <= 0 || client.bottom <= 0) {
        return;
    }
    HFONT font = CreateFontW(-ScaleForDpi(HINT_FONT_PIXELS, WindowDpi(hwnd)), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, L"Segoe UI");
    HGDIOBJ previousFont = SelectObject(dc, font != nullptr ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    std::wstring text = EMPTY_WINDOW_HINT;
    WORD glyph = 0;
    if (GetGlyphIndicesW(dc, &HINT_ARROW, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) != 1 || glyph == 0xFFFF) {
        std::replace(text.begin(), text.end(), HINT_ARROW, L'>');
    }
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    const COLORREF previousColor = SetTextColor(dc, HINT_COLOR);
    DrawTextW(dc, text.c_str(), -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SetTextColor(dc, previousColor);
    SetBkMode(dc, previousMode);
    SelectObject(dc, previousFont);
    if (font != nullptr) {
        DeleteObject(font);
    }
}
