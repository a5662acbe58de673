// Loading a sample model (and check.bmp) for a benchmark; skips the benchmark when it is missing.
#pragma once

#include <benchmark/benchmark.h>

#include <string>

// "dragon" names the decompressed dragon given by the KORVEX_DRAGON environment variable.
bool LoadBenchModel(benchmark::State& state, const char* model);

// The scene is shared by every benchmark: one that builds its own mesh names it here, so that the
// next LoadBenchModel (or the next build of the same mesh) knows what the scene holds.
const std::string& LoadedBenchModel();
void SetLoadedBenchModel(const std::string& name);

// check.bmp from the sample folder as the software texture, and the frame 640 x 480 of our own.
void LoadBenchTexture();
