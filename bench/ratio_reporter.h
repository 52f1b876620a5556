#pragma once
// Runs the registered benchmarks on the console and prints ours/peer ratios of their real times, taking
// the fastest repetition of each, which is the least disturbed by the rest of the machine.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                auto [it, added] = times_.emplace(run.run_name.function_name, run.GetAdjustedRealTime());
                if (!added && run.GetAdjustedRealTime() < it->second)
                    it->second = run.GetAdjustedRealTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // Prints ours / peer; answers false when a time is missing.
    bool printRatio(const std::string& ours, const std::string& peer, double goal) const
    {
        auto a = times_.find(ours);
        auto b = times_.find(peer);
        if (a == times_.end() || b == times_.end() || b->second <= 0)
            return false;
        double ratio = a->second / b->second;
        std::printf("ratio %s / %s = %.3f (goal <= %.2f: %s)\n", ours.c_str(), peer.c_str(), ratio, goal,
            ratio <= goal ? "met" : "NOT met");
        return true;
    }

    // Prints ours / peer for a figure that has no goal; answers false when a time is missing.
    bool reportRatio(const std::string& ours, const std::string& peer) const
    {
        auto a = times_.find(ours);
        auto b = times_.find(peer);
        if (a == times_.end() || b == times_.end() || b->second <= 0)
            return false;
        std::printf("ratio %s / %s = %.3f (reported)\n", ours.c_str(), peer.c_str(), a->second / b->second);
        return true;
    }

private:
    std::map<std::string, double> times_;
};
