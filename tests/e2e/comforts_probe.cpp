// The comforts checks' Win32 helper, run under Wine beside the viewer: it sends the viewer's main
// window what a person's actions would (a file dropped from a file manager, wheel turns of any
// size, the system cancelling a drag). Built by the suite with mingw-w64; never shipped.
//   comforts_probe drop PATH...     WM_DROPFILES with the paths (wide), as the shell builds it
//   comforts_probe wheel DELTA...   one WM_MOUSEWHEEL per delta (120 is one notch)
//   comforts_probe cancelmode       WM_CANCELMODE, as when a system box takes the mouse
//   comforts_probe filename TITLE PATH
//                                   PATH (wide) in the file-name box of the common file dialog
//                                   titled TITLE, as if typed; prints what the box then holds
#include <windows.h>
#include <dlgs.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND FindViewer()
{
    for (const char* windowClass : {"KV3D Class", "OpenGL"}) {
        if (HWND window = FindWindowA(windowClass, nullptr)) {
            return window;
        }
    }
    return nullptr;
}

// The DROPFILES block, wide as the shell builds it, is written into the viewer's own memory, where
// DragQueryFile reads it.
int Drop(HWND viewer, int count, wchar_t** paths)
{
    std::wstring names;
    for (int i = 0; i < count; ++i) {
        names += paths[i];
        names += L'\0';
    }
    names += L'\0';
    std::string block(sizeof(DROPFILES), '\0');
    block.append(reinterpret_cast<const char*>(names.data()), names.size() * sizeof(wchar_t));
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(&block[0], &header, sizeof header);

    DWORD processId = 0;
    GetWindowThreadProcessId(viewer, &processId);
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    void* remote = process != nullptr ? VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE,
                                                       PAGE_READWRITE)
                                      : nullptr;
    if (remote == nullptr || !WriteProcessMemory(process, remote, block.data(), block.size(), nullptr)) {
        std::fprintf(stderr, "comforts_probe: cannot write into the viewer\n");
        return 1;
    }
    CloseHandle(process);
    return PostMessageW(viewer, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) ? 0 : 1;
}

// The first Edit among WINDOW and its descendants.
HWND FindEdit(HWND window)
{
    wchar_t windowClass[16] = L"";
    GetClassNameW(window, windowClass, 16);
    if (lstrcmpiW(windowClass, L"Edit") == 0) {
        return window;
    }
    HWND found = nullptr;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM result) -> BOOL {
            wchar_t childClass[16] = L"";
            GetClassNameW(child, childClass, 16);
            if (lstrcmpiW(childClass, L"Edit") != 0) {
                return TRUE;
            }
            *reinterpret_cast<HWND*>(result) = child;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The file-name box of the common file dialog: the edit edt1 of the classic and Wine's layouts, or
// the edit inside the combo box cmb13 of the Explorer layout. WM_SETTEXT carries the text across
// processes wide, whatever the code page; the box is read back the same way.
int SetFileName(const wchar_t* title, const wchar_t* path)
{
    HWND dialog = FindWindowW(L"#32770", title);
    if (dialog == nullptr) {
        std::fprintf(stderr, "comforts_probe: no dialog titled %ls\n", title);
        return 1;
    }
    HWND box = nullptr;
    for (int id : {edt1, cmb13}) {
        if (HWND control = GetDlgItem(dialog, id)) {
            if ((box = FindEdit(control)) != nullptr) {
                break;
            }
        }
    }
    if (box == nullptr || !SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path))) {
        std::fprintf(stderr, "comforts_probe: no file-name box in the dialog\n");
        return 1;
    }
    wchar_t held[1024] = L"";
    SendMessageW(box, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(held));
    char utf8[4096] = "";
    WideCharToMultiByte(CP_UTF8, 0, held, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s\n", utf8);
    return lstrcmpW(held, path) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    HWND viewer = FindViewer();
    if (viewer == nullptr) {
        std::fprintf(stderr, "comforts_probe: no viewer window\n");
        return 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "drop") == 0) {
        // The paths from the wide command line: names of any characters, whatever the code page.
        int count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
        return wide != nullptr && count == argc ? Drop(viewer, count - 2, wide + 2) : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "wheel") == 0) {
        RECT rect{};
        GetWindowRect(viewer, &rect);
        const LPARAM at = MAKELPARAM((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        for (int i = 2; i < argc; ++i) {
            const short delta = static_cast<short>(std::atoi(argv[i]));
            SendMessageA(viewer, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), at);
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "filename") == 0) {
        int count = 0;
        wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
        return wide != nullptr && count == argc ? SetFileName(wide[2], wide[3]) : 1;
    }
    if (argc == 2 && std::strcmp(argv[1], "cancelmode") == 0) {
        SendMessageA(viewer, WM_CANCELMODE, 0, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: comforts_probe drop PATH... | wheel DELTA... | cancelmode | filename TITLE PATH\n");
    return 2;
}
