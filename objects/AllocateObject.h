// The allocation routine of the creation callbacks.
#pragma once

#include <cstdint>

#include "host/KroInterfaces.h"

// Asks memory for size bytes. While it gives nothing and the run time has an
// allocation-failure handler installed, calls that handler and asks again, as
// the run time's own allocator does. Null when memory still gives nothing once
// no handler is installed, or when the handler throws (the exception is taken
// as a refused request and never leaves the module).
void* AllocateObject(std::uint32_t size, IKroMemory* memory) noexcept;
