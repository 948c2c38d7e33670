// The micro-benchmarks of the scan and the listing; never part of the tests.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
