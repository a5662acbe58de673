// Opening a model without holding the window. The file is read on a worker thread into a
// ModelFileRead (ReadModelFile touches no scene) while the window goes on drawing the model it
// shows; the worker posts WM_MODEL_READ and the window procedure installs the read on the window's
// thread. Frames run only from the message loop (the software frame thread only while the window
// thread waits for it without dispatching), so an installation never overlaps a frame, whatever
// the back end.
//
// While a load runs, a timer PROGRESS_TIMER_MS apart puts "Loading NAME... 42%" in the title and
// draws a bar BAR_HEIGHT pixels high along the bottom of the client area; the message loop draws
// the bar again over every frame. Esc cancels the load and keeps the model. A second open while
// one runs cancels the first and starts at once: a cancelled load is left to end on its own (each
// reader stops within a block or a few thousand records) and its read is dropped when it posts.
#include "shell/app.h"

#include "files/wide_text.h"
#include "formats/model_loader.h"
#include "geometry/framing.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UINT WM_MODEL_READ = WM_APP + 1; // wParam: the load's serial number
constexpr UINT_PTR PROGRESS_TIMER_ID = 2;  // beside main_window.cpp's FPS timer (1)
constexpr UINT PROGRESS_TIMER_MS = 100;
constexpr int BAR_HEIGHT = 4;                       // pixels
constexpr COLORREF BAR_DONE_COLOUR = RGB(0, 120, 215);
constexpr COLORREF BAR_LEFT_COLOUR = RGB(48, 48, 48);
constexpr int TITLE_SIZE = 512;

struct ModelLoad {
    WPARAM serial;
    HWND window;
    std::string path;      // full path
    int flags;             // MODEL_OPEN_ flags
    LoadProgress progress; // the worker reports, the window reads and cancels
    ModelFileRead fileRead; // the worker's until it posts, the window's after
    HANDLE thread = nullptr;
};

// Every load whose worker has not yet been waited for; the last one, unless cancelled, is the one
// the title and bar show.
std::vector<std::unique_ptr<ModelLoad>> loads;
WPARAM nextSerial = 1;
wchar_t titleBeforeLoad[TITLE_SIZE] = L"";

DWORD WINAPI LoadThreadMain(void* parameter)
{
    ModelLoad& load = *static_cast<ModelLoad*>(parameter);
    ReadModelFile(load.path.c_str(), &load.progress, load.fileRead);
    PostMessageW(load.window, WM_MODEL_READ, load.serial, 0);
    return 0;
}

ModelLoad* ShownLoad()
{
    if (loads.empty() || loads.back()->progress.cancel.load()) {
        return nullptr;
    }
    return loads.back().get();
}

// Reading and parsing count half each.
int PercentDone(const LoadProgress& progress)
{
    const uint64_t total = progress.bytesTotal.load(std::memory_order_relaxed);
    if (total == 0) {
        return 0;
    }
    const uint64_t done = progress.bytesRead.load(std::memory_order_relaxed) + progress.bytesParsed.load(std::memory_order_relaxed);
    const uint64_t percent = done / 2 * 100 / total;
    return static_cast<int>(percent < 100 ? percent : 100);
}

const char* NameOf(const std::string& path)
{
    const size_t slash = path.find_last_of("\\/:");
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

RECT BarRect(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    client.top = client.bottom > BAR_HEIGHT ? client.bottom - BAR_HEIGHT : 0;
    return client;
}

void ShowProgress(HWND hwnd, const ModelLoad& load)
{
    const std::string title =
        "Loading " + std::string(NameOf(load.path)) + "... " + std::to_string(PercentDone(load.progress)) + "%";
    SetWindowTextW(hwnd, WideFromUtf8(title).c_str());
    DrawModelLoadBar(hwnd);
}

// The title and the window as they were before the load; the bar's strip is painted again.
void EndProgress(HWND hwnd)
{
    KillTimer(hwnd, PROGRESS_TIMER_ID);
    SetWindowTextW(hwnd, titleBeforeLoad);
    RECT bar = BarRect(hwnd);
    InvalidateRect(hwnd, &bar, TRUE);
}

void CancelShownLoad(HWND hwnd)
{
    if (ModelLoad* load = ShownLoad()) {
        load->progress.cancel.store(true);
        EndProgress(hwnd);
    }
}

// The worker of the load with this serial has posted: it is waited for (it has returned, or is
// about to) and, when it is the shown load, its read installed and shown, or the failure told.
void FinishLoad(HWND hwnd, WPARAM serial)
{
    for (size_t i = 0; i < loads.size(); ++i) {
        if (loads[i]->serial != serial) {
            continue;
        }
        std::unique_ptr<ModelLoad> load = std::move(loads[i]);
        loads.erase(loads.begin() + static_cast<std::ptrdiff_t>(i));
        WaitForSingleObject(load->thread, INFINITE);
        CloseHandle(load->thread);
        if (load->progress.cancel.load()) {
            return; // cancelled: its read goes with it, the model stays
        }
        EndProgress(hwnd);
        if (InstallOpenedModel(hwnd, load->path.c_str(), load->fileRead)) {
            ShowOpenedModel(hwnd);
            if ((load->flags & MODEL_OPEN_FRAMED) != 0) {
                FrameModel();
            }
        } else if ((load->flags & MODEL_OPEN_FROM_RECENT) != 0) {
            ForgetRecentFile(hwnd, load->path.c_str());
        }
        return;
    }
}

} // namespace

int StartModelLoad(HWND hwnd, const char* path, int flags)
{
    CancelShownLoad(hwnd);
    auto load = std::make_unique<ModelLoad>();
    load->serial = nextSerial++;
    load->window = hwnd;
    load->path = path;
    load->flags = flags;
    load->thread = CreateThread(nullptr, 0, LoadThreadMain, load.get(), 0, nullptr);
    if (load->thread == nullptr) {
        ShowMessageBox(hwnd, "The model cannot be opened: no thread to read it on.", "Error", MB_OK);
        return 0;
    }
    if (GetWindowTextW(hwnd, titleBeforeLoad, TITLE_SIZE) <= 0) {
        titleBeforeLoad[0] = L'\0';
    }
    loads.push_back(std::move(load));
    SetTimer(hwnd, PROGRESS_TIMER_ID, PROGRESS_TIMER_MS, nullptr);
    return 1;
}

int ModelLoadRunning()
{
    return ShownLoad() != nullptr ? 1 : 0;
}

int CancelModelLoad(HWND hwnd)
{
    if (ShownLoad() == nullptr) {
        return 0;
    }
    CancelShownLoad(hwnd);
    return 1;
}

int HandleModelLoadMessage(HWND hwnd, UINT message, WPARAM wParam)
{
    if (message == WM_MODEL_READ) {
        FinishLoad(hwnd, wParam);
        return 1;
    }
    if (message == WM_TIMER && wParam == PROGRESS_TIMER_ID) {
        if (const ModelLoad* load = ShownLoad()) {
            ShowProgress(hwnd, *load);
        }
        return 1;
    }
    return 0;
}

void DrawModelLoadBar(HWND hwnd)
{
    const ModelLoad* load = ShownLoad();
    if (load == nullptr) {
        return;
    }
    const RECT bar = BarRect(hwnd);
    RECT done = bar;
    done.right = bar.left + (bar.right - bar.left) * PercentDone(load->progress) / 100;
    RECT left = bar;
    left.left = done.right;
    HDC dc = GetDC(hwnd);
    HBRUSH doneBrush = CreateSolidBrush(BAR_DONE_COLOUR);
    HBRUSH leftBrush = CreateSolidBrush(BAR_LEFT_COLOUR);
    FillRect(dc, &done, doneBrush);
    FillRect(dc, &left, leftBrush);
    DeleteObject(doneBrush);
    DeleteObject(leftBrush);
    ReleaseDC(hwnd, dc);
}

void StopModelLoads()
{
    for (const std::unique_ptr<ModelLoad>& load : loads) {
        load->progress.cancel.store(true);
    }
    for (const std::unique_ptr<ModelLoad>& load : loads) {
        WaitForSingleObject(load->thread, INFINITE);
        CloseHandle(load->thread);
    }
    loads.clear();
}
