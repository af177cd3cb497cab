#include "cli/writers/PngColourChunks.h"

#include <cstring>
#include <zlib.h>

namespace psd30 {
namespace {

// The profile's name in the chunk: readers show it, nothing depends on it.
constexpr char kProfileName[] = "ICC profile";
constexpr std::size_t kIccHeaderBytes = 128;
constexpr std::size_t kTagEntryBytes = 12;

std::uint32_t LoadUInt32BE(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool FieldIs(std::span<const std::uint8_t> profile, std::size_t at, const char (&text)[5]) {
    return std::memcmp(profile.data() + at, text, 4) == 0;
}

// What PNG readers check of a profile before they take it: its own length,
// the signature, a tag table within it, and a data colour space the image has.
bool FitsImage(std::span<const std::uint8_t> profile, bool grayImage) {
    if (profile.size() < kIccHeaderBytes + 4 || profile.size() > 0x7FFFFFFFu) return false;
    if (LoadUInt32BE(profile.data()) != profile.size() || !FieldIs(profile, 36, "acsp")) return false;
    const std::uint64_t tags = LoadUInt32BE(profile.data() + kIccHeaderBytes);
    if (kIccHeaderBytes + 4 + tags * kTagEntryBytes > profile.size()) return false;
    return grayImage ? FieldIs(profile, 16, "GRAY") : FieldIs(profile, 16, "RGB ");
}

}  // namespace

std::optional<std::vector<std::uint8_t>> IccpChunkData(std::span<const std::uint8_t> profile, bool grayImage) {
    if (!FitsImage(profile, grayImage)) return std::nullopt;
    std::vector<std::uint8_t> data(kProfileName, kProfileName + sizeof kProfileName);  // the name and its NUL
    data.push_back(0);  // compression method: zlib
    const std::size_t head = data.size();
    uLongf compressed = compressBound(static_cast<uLong>(profile.size()));
    data.resize(head + compressed);
    if (compress2(data.data() + head, &compressed, profile.data(), static_cast<uLong>(profile.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        return std::nullopt;
    }
    data.resize(head + compressed);
    return data;
}

std::vector<std::uint8_t> SrgbChunkData() { return {0}; }

}  // namespace psd30
