#include "cli/StreamInput.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace psd30 {
namespace {

constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
constexpr char kSignature[] = {'8', 'B', 'P', 'S'};

bool BeginsADocument(const std::vector<std::uint8_t>& bytes) {
    return bytes.size() < sizeof kSignature || std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

// Doubling, but never past the limit and a block: near 4 GiB the copy holds 6 GiB at most, not 12.
void GrowFor(std::vector<std::uint8_t>& bytes, std::size_t more) {
    if (bytes.capacity() - bytes.size() >= more) return;
    const std::uint64_t wanted = std::max<std::uint64_t>(bytes.capacity() * 2, bytes.size() + more);
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(wanted, kHostStreamBytes + kBlockBytes)));
}

}  // namespace

std::optional<std::vector<std::uint8_t>> ReadDocumentStream(std::FILE* stream, std::string& problem) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t block[kBlockBytes];
    for (;;) {
        const std::size_t got = std::fread(block, 1, sizeof block, stream);
        GrowFor(bytes, got);
        bytes.insert(bytes.end(), block, block + got);
        // The module tells what these bytes are ("not a Photoshop document"): the rest would change nothing.
        if (!BeginsADocument(bytes)) return bytes;
        if (bytes.size() > kHostStreamBytes) {
            problem = "more than 4 GiB (" + std::to_string(kHostStreamBytes) +
                      " bytes), the most a host stream can address";
            return std::nullopt;
        }
        if (got < sizeof block) break;
    }
    if (std::ferror(stream)) {
        problem = std::string("cannot read it: ") + std::strerror(errno);
        return std::nullopt;
    }
    return bytes;
}

}  // namespace psd30
