// The main function of the benchmark programs that have none of their own.

#include "BenchContext.h"

#include <benchmark/benchmark.h>

int main(int argc, char** argv)
{
    if (const int status = oru::bench::initialize(&argc, argv); status >= 0)
        return status;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
