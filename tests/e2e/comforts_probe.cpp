// The comforts checks' Win32 helper, run under Wine beside the viewer: it sends the viewer's main
// window what a person's actions would (a file dropped from a file manager, wheel turns of any
// size, the system cancelling a drag). Built by the suite with mingw-w64; never shipped.
//   comforts_probe drop PATH...     WM_DROPFILES with the paths (wide), as the shell builds it
//   comforts_probe wheel DELTA...   one WM_MOUSEWHEEL per delta (120 is one notch)
//   comforts_probe cancelmode       WM_CANCELMODE, as when a system box takes the mouse
#include <windows.h>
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
    if (argc == 2 && std::strcmp(argv[1], "cancelmode") == 0) {
        SendMessageA(viewer, WM_CANCELMODE, 0, 0);
        return 0;
    }
    std::fprintf(stderr, "usage: comforts_probe drop PATH... | wheel DELTA... | cancelmode\n");
    return 2;
}
