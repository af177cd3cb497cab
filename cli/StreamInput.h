// A document read from a stream into memory: standard input ("-"), a pipe
// (`<(cat f.psd)`) or a named FIFO, which cannot be opened again or seeked as
// the module reads. Reading stops early where the answer is already known: at
// the first bytes when they do not begin a document, and past what a host
// stream can address.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace psd30 {

// The most a host stream addresses (its positions are 32-bit).
inline constexpr std::uint64_t kHostStreamBytes = 0xFFFFFFFFull;

// The stream's bytes (only the first ones when they are no document's), or
// nothing with the reason in problem ("cannot read ...", "more than 4 GiB ...").
std::optional<std::vector<std::uint8_t>> ReadDocumentStream(std::FILE* stream, std::string& problem);

}  // namespace psd30
