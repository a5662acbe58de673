// A reader's own cost: reads each model file named on the command line into a ModelRead
// (ReadModelFile, the reading half of a load) without installing it, and prints the read's wall
// time and the process's peak resident set so far, then the same after installing it. The peak
// before installing is the reader's; after, the load's. Linux only (getrusage); never a test.
//   korvex-read-peak FILE...
#include "formats/model_loader.h"
#include "scene/scene.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>

namespace {

// User and system CPU seconds so far: the figure to compare on a shared machine.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    InitScene();
    for (int i = 1; i < argc; ++i) {
        const double cpuStart = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        ModelFileRead fileRead;
        ReadModelFile(argv[i], nullptr, fileRead);
        const auto read = std::chrono::steady_clock::now();
        const double cpuRead = CpuSeconds() - cpuStart;
        const long readPeak = PeakKilobytes();
        const size_t triangles = BuildTriangleCount(fileRead.read.mesh);
        const int loaded = fileRead.loaded;
        const int installed = InstallModelFile(fileRead);
        const auto done = std::chrono::steady_clock::now();
        const double cpuLoad = CpuSeconds() - cpuStart;
        std::printf("%s read=%d triangles=%zu read_s=%.3f read_cpu_s=%.3f read_peak_mb=%.1f installed=%d load_s=%.3f "
                    "load_cpu_s=%.3f load_peak_mb=%.1f\n",
                    argv[i], loaded, triangles, std::chrono::duration<double>(read - start).count(), cpuRead,
                    readPeak / 1024.0, installed, std::chrono::duration<double>(done - start).count(), cpuLoad,
                    PeakKilobytes() / 1024.0);
    }
    FreeScene();
    return 0;
}
