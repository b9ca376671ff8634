#pragma once

#include <cstdint>

namespace Pravik::Platform {

// What a crashing runner writes into the crash watcher's report pipe: one fixed-size record,
// written with a single write() so that it arrives whole (it is far below PIPE_BUF).
struct CrashReport
{
    std::uint32_t processId;
    std::uint32_t threadId;
    std::uint64_t address; // the faulting address; 0 when the signal was sent, not caused
    std::uint32_t signalNumber;
    std::uint32_t reserved;
};
static_assert(sizeof(CrashReport) == 24, "the report pipe carries a fixed 24-byte record");

// Bytes the watcher writes into its reply pipe.
constexpr char s_watcherReady = 'R';
constexpr char s_backtraceDone = 'D';

} // namespace Pravik::Platform
