// The number of interface objects alive in the module: the creation callbacks
// add one, the last Release of an object takes it away. DllCanUnloadNow reports
// whether it is zero.
#pragma once

#include <cstdint>

extern std::int32_t instanceCount;
