// A small Win32 helper of the end-to-end suite, run under the same Wine server as korvex.exe:
//   korvex_probe window [TITLE]         prints the outer and client rectangles and the client's
//                                       screen origin of the main window (or of the window titled
//                                       or of the class TITLE) and the screen size
//   korvex_probe screen                 prints the screen size (the display mode's)
//   korvex_probe class TITLE            prints the class style of the window titled TITLE
//   korvex_probe usage TITLE            prints the private bytes, handle count and GDI object count
//                                       of the process that owns the window titled TITLE, and the
//                                       open-dialog registry keys Wine leaks in it
//                                       (for both, TITLE may also be a window class name)
//   korvex_probe texts TITLE            prints the texts of the controls of the top-level window
//                                       titled TITLE (a message box's message), one per line,
//                                       in UTF-8
//   korvex_probe overlay IN.ppm OUT.ppm DRAWN TOTAL METHOD VIEWX VIEWY VIEWZ
//                                       draws the software frame's four overlay lines over a
//                                       reference frame exactly as the viewer's GDI path does
//   korvex_probe maximize               maximises the main window and prints its geometry
//   korvex_probe minimize | restore     minimises or restores the main window
//   korvex_probe resize W H             gives the main window a client area of W x H (as the
//                                       window's frame and menu allow) and prints its geometry
// IN and OUT are binary PPM files of any size up to 8192 x 8192 (OUT has IN's); 8-bit channels map to RGB565 by dropping the low
// bits and back by bit replication, which is how the X display shows a 5-6-5 DIB under Wine.
#include <windows.h>

#include <psapi.h>
#include <winternl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int MAX_PPM_SIDE = 8192;

// The top-level window titled NAME, or else of the window class NAME (the main window's title
// changes every second).
HWND FindTitled(const char* title)
{
    HWND window = FindWindowA(nullptr, title);
    if (window == nullptr) {
        window = FindWindowA(title, nullptr);
    }
    if (window == nullptr) {
        std::fprintf(stderr, "korvex_probe: no window titled %s\n", title);
    }
    return window;
}

int PrintWindowGeometry(const char* title)
{
    HWND window = title != nullptr ? FindTitled(title) : FindWindowA("KV3D Class", nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "korvex_probe: no such window\n");
        return 1;
    }
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    std::printf("window %ld %ld %ld %ld\n", outer.left, outer.top, outer.right, outer.bottom);
    std::printf("client %ld %ld\n", client.right - client.left, client.bottom - client.top);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("origin %ld %ld\n", origin.x, origin.y);
    std::printf("screen %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    return 0;
}

int PrintClassStyle(const char* title)
{
    HWND window = FindTitled(title);
    if (window == nullptr) {
        return 1;
    }
    std::printf("style 0x%08lX\n", static_cast<unsigned long>(GetClassLongPtrA(window, GCL_STYLE)));
    return 0;
}

// The handle figure the system's process list gives for processId, -1 if it is not listed. Wine
// gives the size of the process's handle table there, which bounds its handle values.
long long ListedHandleCount(DWORD processId)
{
    std::vector<char> buffer(1 << 20);
    ULONG written = 0;
    if (NtQuerySystemInformation(SystemProcessInformation, buffer.data(), static_cast<ULONG>(buffer.size()),
                                 &written) != 0) {
        return -1;
    }
    size_t offset = 0;
    for (;;) {
        const auto* entry = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + offset);
        if (static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(entry->UniqueProcessId)) == processId) {
            return static_cast<long long>(entry->HandleCount);
        }
        if (entry->NextEntryOffset == 0) {
            return -1;
        }
        offset += entry->NextEntryOffset;
    }
}

// Whether handle is a registry key to ComDlg32\LastVisitedMRU: Wine's open dialog leaves one such
// key open behind every call (Windows' does not), which is the dialog's leak, not the caller's.
bool IsOpenDialogMruKey(HANDLE handle)
{
    std::vector<char> buffer(4096);
    ULONG written = 0;
    if (NtQueryObject(handle, static_cast<OBJECT_INFORMATION_CLASS>(1), buffer.data(), // ObjectNameInformation
                      static_cast<ULONG>(buffer.size()), &written) != 0) {
        return false;
    }
    const UNICODE_STRING& name = *reinterpret_cast<const UNICODE_STRING*>(buffer.data());
    const std::wstring text(name.Buffer, name.Length / sizeof(wchar_t));
    const std::wstring suffix = L"\\ComDlg32\\LastVisitedMRU";
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct HandleCounts {
    long long handles;        // open handles but the dialog's MRU keys
    long long dialogMruKeys;  // the MRU keys Wine's open dialog left open
};

// The open handles of a process: every handle value (a multiple of 4 from 4, below limit) that can
// be duplicated out of it. For Wine, which answers GetProcessHandleCount for another process with
// 0 and lists only the size of its handle table.
HandleCounts CountHandlesByDuplication(HANDLE process, uintptr_t limit)
{
    HandleCounts counts{0, 0};
    for (uintptr_t value = 4; value < limit; value += 4) {
        HANDLE copy = nullptr;
        if (DuplicateHandle(process, reinterpret_cast<HANDLE>(value), GetCurrentProcess(), &copy, 0, FALSE,
                            DUPLICATE_SAME_ACCESS)) {
            ++(IsOpenDialogMruKey(copy) ? counts.dialogMruKeys : counts.handles);
            CloseHandle(copy);
        }
    }
    return counts;
}

// "usage PRIVATE HANDLES GDI MRUKEYS": private bytes, open handles and GDI objects of the window's
// process, and the ComDlg32 MRU keys Wine's open dialog left open in it (not in HANDLES; 0 where
// the system counts handles itself). Private bytes are PrivateUsage, or the page-file usage where
// that is not kept (the same figure on Windows; Wine keeps only the latter). A count the system
// does not keep prints as -1.
int PrintProcessUsage(const char* title)
{
    HWND window = FindTitled(title);
    if (window == nullptr) {
        return 1;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_DUP_HANDLE, FALSE, processId);
    if (process == nullptr) {
        std::fprintf(stderr, "korvex_probe: cannot open process %lu\n", static_cast<unsigned long>(processId));
        return 1;
    }
    PROCESS_MEMORY_COUNTERS_EX memory{};
    memory.cb = sizeof(memory);
    long long privateBytes = -1;
    if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof(memory))) {
        privateBytes = static_cast<long long>(memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage);
    }
    DWORD handles = 0;
    HandleCounts counts{GetProcessHandleCount(process, &handles) ? static_cast<long long>(handles) : -1, 0};
    if (counts.handles <= 0) {
        const long long tableSize = ListedHandleCount(processId);
        const uintptr_t limit = tableSize > 0 ? static_cast<uintptr_t>(tableSize + 1) * 4 : 65536;
        counts = CountHandlesByDuplication(process, limit);
    }
    SetLastError(0);
    const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
    const long long gdiCount = gdi == 0 && GetLastError() != 0 ? -1 : static_cast<long long>(gdi);
    CloseHandle(process);
    std::printf("usage %lld %lld %lld %lld\n", privateBytes, counts.handles, gdiCount, counts.dialogMruKeys);
    return 0;
}

// Wide text as the UTF-8 the scripts read, whatever the ANSI code page.
void PrintUtf8Line(const wchar_t* text)
{
    char utf8[4 * 2048];
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr) > 0) {
        std::printf("%s\n", utf8);
    }
}

BOOL CALLBACK PrintControlText(HWND control, LPARAM)
{
    wchar_t text[2048] = L"";
    // WM_GETTEXT rather than GetWindowText, which does not read controls of another process.
    SendMessageTimeoutW(control, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text),
                        SMTO_ABORTIFHUNG, 5000, nullptr);
    text[sizeof text / sizeof text[0] - 1] = L'\0';
    if (text[0] != L'\0') {
        PrintUtf8Line(text);
    }
    return TRUE;
}

int PrintWindowTexts(const char* title)
{
    HWND window = FindWindowA(nullptr, title);
    if (window == nullptr) {
        std::fprintf(stderr, "korvex_probe: no window titled %s\n", title);
        return 1;
    }
    EnumChildWindows(window, PrintControlText, 0);
    return 0;
}

bool ReadPpm(const char* path, std::vector<uint8_t>* rgb, int* widthOut, int* heightOut)
{
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    int maxValue = 0;
    const bool headerOk = std::fscanf(file, "P6 %d %d %d", &width, &height, &maxValue) == 3 && width > 0 &&
                          width <= MAX_PPM_SIDE && height > 0 && height <= MAX_PPM_SIDE && maxValue == 255 &&
                          std::fgetc(file) != EOF;
    rgb->resize(headerOk ? static_cast<size_t>(width) * static_cast<size_t>(height) * 3 : 0);
    *widthOut = width;
    *heightOut = height;
    const bool bodyOk = headerOk && std::fread(rgb->data(), 1, rgb->size(), file) == rgb->size();
    std::fclose(file);
    return bodyOk;
}

bool WritePpm(const char* path, const uint16_t* pixels, int width, int height)
{
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        return false;
    }
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    // A 16-bit DIB's rows are padded to 4 bytes.
    const size_t pitch = (static_cast<size_t>(width) * 2 + 3) / 4 * 2;
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint16_t word = pixels[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)];
            const int r = word >> 11;
            const int g = (word >> 5) & 63;
            const int b = word & 31;
            row[x * 3 + 0] = static_cast<uint8_t>(r << 3 | r >> 2);
            row[x * 3 + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
            row[x * 3 + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
        }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    return std::fclose(file) == 0;
}

void DrawText(HDC dc, int x, int y, const char* text)
{
    TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
}

int DrawOverlay(char** argv)
{
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
    if (!ReadPpm(argv[2], &rgb, &width, &height)) {
        std::fprintf(stderr, "korvex_probe: cannot read %s\n", argv[2]);
        return 1;
    }
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    info.header.biHeight = -height;
    info.header.biPlanes = 1;
    info.header.biBitCount = 16;
    info.header.biCompression = BI_BITFIELDS;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc == nullptr || bitmap == nullptr) {
        std::fprintf(stderr, "korvex_probe: no DIB section\n");
        return 1;
    }
    HGDIOBJ previous = SelectObject(dc, bitmap);
    uint16_t* pixels = static_cast<uint16_t*>(bits);
    const size_t pitch = (static_cast<size_t>(width) * 2 + 3) / 4 * 2;
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            const size_t i = y * static_cast<size_t>(width) + x;
            pixels[y * pitch + x] =
                static_cast<uint16_t>((rgb[i * 3] >> 3) << 11 | (rgb[i * 3 + 1] >> 2) << 5 | rgb[i * 3 + 2] >> 3);
        }
    }
    char text[128];
    std::snprintf(text, sizeof text, "numDrawed: %d", std::atoi(argv[4]));
    DrawText(dc, 0, 200, text);
    std::snprintf(text, sizeof text, "numTriangles: %d", std::atoi(argv[5]));
    DrawText(dc, 0, 220, text);
    std::snprintf(text, sizeof text, "Rendering Method: %d", std::atoi(argv[6]));
    DrawText(dc, 400, 0, text);
    std::snprintf(text, sizeof text, "View-X: %4d, View-Y: %4d, View-Z: %4d  ", static_cast<int>(std::atof(argv[7])),
                  static_cast<int>(std::atof(argv[8])), static_cast<int>(std::atof(argv[9])));
    DrawText(dc, 0, 0, text);
    GdiFlush();
    const bool written = WritePpm(argv[3], pixels, width, height);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return written ? 0 : 1;
}

} // namespace

namespace {

// Maximises the main window, or sizes it for a client area of width x height, from inside Wine
// (without a window manager the X side cannot resize a Wine window), then prints its geometry.
int SizeMainWindow(bool maximize, int width, int height)
{
    HWND window = FindWindowA("KV3D Class", nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "korvex_probe: no main window\n");
        return 1;
    }
    if (maximize) {
        ShowWindow(window, SW_MAXIMIZE);
    } else {
        if (IsZoomed(window)) {
            ShowWindow(window, SW_RESTORE);
        }
        RECT rect{0, 0, width, height};
        AdjustWindowRect(&rect, static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)), TRUE);
        SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    return PrintWindowGeometry(nullptr);
}

} // namespace

int main(int argc, char** argv)
{
    // Sizes as the screen has them, not scaled to 96 DPI for a program unaware of its DPI.
    SetProcessDPIAware();
    if (argc == 2 && std::strcmp(argv[1], "maximize") == 0) {
        return SizeMainWindow(true, 0, 0);
    }
    if (argc == 2 && (std::strcmp(argv[1], "minimize") == 0 || std::strcmp(argv[1], "restore") == 0)) {
        HWND window = FindWindowA("KV3D Class", nullptr);
        if (window == nullptr) {
            return 1;
        }
        ShowWindow(window, std::strcmp(argv[1], "minimize") == 0 ? SW_MINIMIZE : SW_RESTORE);
        return PrintWindowGeometry(nullptr);
    }
    if (argc == 4 && std::strcmp(argv[1], "resize") == 0) {
        return SizeMainWindow(false, std::atoi(argv[2]), std::atoi(argv[3]));
    }
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "window") == 0) {
        return PrintWindowGeometry(argc == 3 ? argv[2] : nullptr);
    }
    if (argc == 2 && std::strcmp(argv[1], "screen") == 0) {
        std::printf("screen %d %d\n", GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "class") == 0) {
        return PrintClassStyle(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "usage") == 0) {
        return PrintProcessUsage(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "texts") == 0) {
        return PrintWindowTexts(argv[2]);
    }
    if (argc == 10 && std::strcmp(argv[1], "overlay") == 0) {
        return DrawOverlay(argv);
    }
    std::fprintf(stderr, "usage: korvex_probe window [TITLE] | screen | class TITLE | usage TITLE | texts TITLE | overlay IN.ppm OUT.ppm DRAWN TOTAL METHOD VX VY VZ\n");
    return 2;
}
