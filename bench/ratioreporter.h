#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// Console output as usual, then one line per (measured, baseline) pair: how many times the
// baseline's time per iteration the measured benchmark took. A pair names a benchmark in full
// ("rawRelay/iterations:20000/real_time") or by its function alone ("rawRelay"). Ratios, unlike absolute times,
// compare across machines and across runs on a busy one.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs)
        : m_pairs(std::move(pairs))
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                m_timePerIteration[run.benchmark_name()] = run.GetAdjustedRealTime();
                m_timePerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[measured, baseline] : m_pairs) {
            const auto m = m_timePerIteration.find(measured);
            const auto b = m_timePerIteration.find(baseline);
            if (m == m_timePerIteration.end() || b == m_timePerIteration.end() || b->second <= 0)
                continue;
            std::printf("ratio %s / %s = %.2f\n", measured.c_str(), baseline.c_str(),
                        m->second / b->second);
        }
    }

private:
    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::map<std::string, double> m_timePerIteration;
};

// main() of a benchmark program whose results are read as ratios.
#define PRAVIK_BENCHMARK_MAIN_WITH_RATIOS(...)                                   \
    int main(int argc, char **argv)                                              \
    {                                                                            \
        benchmark::Initialize(&argc, argv);                                      \
        RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{__VA_ARGS__}); \
        benchmark::RunSpecifiedBenchmarks(&reporter);                            \
        benchmark::Shutdown();                                                   \
        return 0;                                                                \
    }
