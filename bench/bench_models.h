// Loading a sample model (and check.bmp) for a benchmark; skips the benchmark when it is missing.
#pragma once

#include <benchmark/benchmark.h>

// "dragon" names the decompressed dragon given by the KORVEX_DRAGON environment variable.
bool LoadBenchModel(benchmark::State& state, const char* model);
