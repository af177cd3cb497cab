// A start gate for tests that run threads at once: each thread arrives, and
// none goes on before all have, so their work overlaps. Built on a mutex and a
// condition variable rather than std::latch or std::barrier: without a futex,
// as in the MinGW-w64 run time, their atomic wait reads the count before it
// takes its lock and the last arrival signals without that lock, so a thread
// can sleep through the opening.
#pragma once

#include <condition_variable>
#include <mutex>

namespace psdtest {

class StartGate {
public:
    explicit StartGate(int threads) : missing_(threads) {}
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;

    // Blocks until `threads` calls have been made in all.
    void ArriveAndWait();

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    int missing_;
};

}  // namespace psdtest
