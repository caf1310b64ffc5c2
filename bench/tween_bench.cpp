// Per-frame cost of running float tweens, against tweeny as the peer.
//
// 64,000 float tweens from 0 to 1 with the out-quad ease and a one-hour duration (so none completes while the
// benchmark runs), advanced by one 16 ms frame per iteration. The same tweens are built with tweeny (same count,
// ease, duration and step, every value written to a float array as ours write through their float pointers).
//
// Reported: time per frame for each; `allocs_per_iter`, the heap allocations made per frame (counted by the global
// operator new of this program; ours must be 0); and, after the runs, the line "ratio ours/tweeny = X" (CPU time).
// Targets: ours <= 1.0 ms per frame, ratio <= 1.2.
#include <benchmark/benchmark.h>
#include <tweeny/tweeny.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "engine/tween/tween.h"

namespace {

unsigned long long g_allocations = 0;

constexpr int kTweens = 64000;
constexpr float kDurationSeconds = 3600.0f;
constexpr int kStepMs = 16;

}  // namespace

// Not inlined, so the compiler does not pair a visible malloc with a visible delete and warn about it.
[[gnu::noinline]] void* operator new(std::size_t size) {
    ++g_allocations;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

void ReportAllocations(benchmark::State& state, unsigned long long before) {
    const double perIteration =
        state.iterations() > 0 ? static_cast<double>(g_allocations - before) / static_cast<double>(state.iterations())
                               : 0.0;
    state.counters["allocs_per_iter"] = perIteration;
    state.counters["tweens"] = kTweens;
}

void BM_OurFloatTweens(benchmark::State& state) {
    engine::TweenManager manager;
    engine::TweenManager::Scope scope(manager);
    std::vector<float> values(kTweens, 0.0f);
    for (float& v : values) engine::Tween::To(&v, 1.0f, kDurationSeconds).SetEase(engine::Ease::OutQuad);
    const float dt = static_cast<float>(kStepMs) / 1000.0f;
    manager.Update(dt, dt);  // the first update reads the start values; every later one is the steady state

    const unsigned long long before = g_allocations;
    for (auto _ : state) {
        manager.Update(dt, dt);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    const unsigned long long allocations = g_allocations - before;
    ReportAllocations(state, before);
    if (allocations != 0) state.SkipWithError("the tween update allocated on the heap");
    if (manager.TotalPlaying() != kTweens || values.back() <= 0.0f || values.back() >= 1.0f)
        state.SkipWithError("tweens completed or did not move; the comparison would be meaningless");
}
BENCHMARK(BM_OurFloatTweens)->Unit(benchmark::kMicrosecond);

void BM_TweenyFloatTweens(benchmark::State& state) {
    std::vector<tweeny::tween<float>> tweens;
    tweens.reserve(kTweens);
    const auto durationMs = static_cast<int>(kDurationSeconds * 1000.0f);
    for (int i = 0; i < kTweens; ++i)
        tweens.push_back(tweeny::from(0.0f).to(1.0f).during(durationMs).via(tweeny::easing::quadraticOut));
    std::vector<float> values(kTweens, 0.0f);
    for (int i = 0; i < kTweens; ++i) values[static_cast<size_t>(i)] = tweens[static_cast<size_t>(i)].step(kStepMs);

    const unsigned long long before = g_allocations;
    for (auto _ : state) {
        for (int i = 0; i < kTweens; ++i)
            values[static_cast<size_t>(i)] = tweens[static_cast<size_t>(i)].step(kStepMs);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
    ReportAllocations(state, before);
    if (values.back() <= 0.0f || values.back() >= 1.0f) state.SkipWithError("tweeny tweens did not move");
}
BENCHMARK(BM_TweenyFloatTweens)->Unit(benchmark::kMicrosecond);

// Console output as usual, plus the mean CPU time per benchmark for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            if (r.run_type == Run::RT_Iteration) {
                Sum& s = sums_[r.run_name.function_name];
                s.total += r.GetAdjustedCPUTime();
                s.count += 1;
            } else if (r.aggregate_name == "mean") {
                means_[r.run_name.function_name] = r.GetAdjustedCPUTime();  // --benchmark_report_aggregates_only
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Mean(const std::string& name) const {
        auto it = sums_.find(name);
        if (it != sums_.end() && it->second.count > 0) return it->second.total / it->second.count;
        auto m = means_.find(name);
        return m == means_.end() ? 0.0 : m->second;
    }

private:
    struct Sum {
        double total = 0.0;
        int count = 0;
    };
    std::map<std::string, Sum> sums_;
    std::map<std::string, double> means_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.Mean("BM_OurFloatTweens");
    const double peer = reporter.Mean("BM_TweenyFloatTweens");
    if (ours > 0.0 && peer > 0.0) {
        std::printf("ratio ours/tweeny = %.3f (target <= 1.2); ours %.1f us per frame of %d tweens (target <= 1000)\n",
                    ours / peer, ours, kTweens);
    }
    benchmark::Shutdown();
    return 0;
}
