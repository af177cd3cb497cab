// The number of interface objects alive in the module: the creation callbacks
// add one, the last Release of an object takes it away. DllCanUnloadNow reports
// whether it is zero. It is the module's only state, shared by every thread.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<std::int32_t> instanceCount;
