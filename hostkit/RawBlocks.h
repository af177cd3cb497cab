// Raw storage behind the memory and handle services. Small blocks come from the
// C++ heap; large ones are mapped from the system, so that their pages cost
// nothing until first touched (a huge request never written costs nothing) and,
// where the system allows, are backed by transparent huge pages for a cheap
// first touch. Sanitizer builds use the heap throughout so overruns are caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace hostkit {

inline constexpr std::size_t kMappedBlockThreshold = std::size_t{1} << 20;

// Returns null when the system has no memory for it. fill, when given, is
// written over the whole block (tests use it to catch reads of unwritten bytes).
void* AllocateRawBlock(std::size_t size, std::optional<std::uint8_t> fill);
void FreeRawBlock(void* block, std::size_t size);

}  // namespace hostkit
