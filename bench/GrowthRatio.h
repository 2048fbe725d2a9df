#pragma once
// How a measurement grows from a small to a large size: both sizes in every
// iteration, the order alternating so that drift hits both alike.
#include <benchmark/benchmark.h>

#include <string>

// `ms(size)` measures one run at `size` in milliseconds. Sets the counters
// "ms_<small>", "ms_<large>" (means) and "ratio" (large over small). With
// `manualTime` each iteration reports a nominal millisecond, as the ratio is
// the result, not the iteration's time.
template <class TMeasureMs>
void MeasureGrowthRatio(benchmark::State& state, int smallSize, int largeSize, TMeasureMs ms, bool manualTime = false)
{
    double small = 0, large = 0;
    bool smallFirst = true;
    for (auto _ : state) {
        if (smallFirst) {
            small += ms(smallSize);
            large += ms(largeSize);
        } else {
            large += ms(largeSize);
            small += ms(smallSize);
        }
        smallFirst = !smallFirst;
        if (manualTime)
            state.SetIterationTime(0.001);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ms_" + std::to_string(smallSize)] = small / n;
    state.counters["ms_" + std::to_string(largeSize)] = large / n;
    state.counters["ratio"] = large / small;
}
