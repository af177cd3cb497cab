/*
 * Finds the first 'kTRC' entry in an ICC profile's tag table and reduces its curve to one
 * exponent. ToneCurveTag locates the bytes, GrayProfileGamma interprets them by their type word,
 * and computed or stored exponents pass through Usable before they are returned.
 */
#include "document/GrayProfileCurve.h"

#include <cmath>
#include <string_view>

#include "document/BigEndian.h"

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kTagBytes = 12;

bool Fits(std::span<const std::uint8_t> bytes, std::uint64_t offset, std::uint64_t length) {
    // Subtracting after the first test keeps a huge offset or length from wrapping around.
    return offset <= bytes.size() && length <= bytes.size() - offset;
}

// The caller must have checked that four bytes exist at `at`.
std::string_view Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    return {reinterpret_cast<const char*>(bytes.data() + at), 4};
}

// The 'kTRC' tag's bytes, or an empty span.
std::span<const std::uint8_t> ToneCurveTag(std::span<const std::uint8_t> profile) {
    if (!Fits(profile, kHeaderBytes, 4)) return {};
    const std::uint32_t count = LoadUInt32BE(profile.data() + kHeaderBytes);
    // Widened to 64 bits, as a large count times 12 would overflow 32. Once the whole table fits,
    // the loop reads entries unchecked.
    if (!Fits(profile, kHeaderBytes + 4, std::uint64_t{count} * kTagBytes)) return {};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = kHeaderBytes + 4 + std::size_t{i} * kTagBytes;
        if (Word(profile, entry) != "kTRC") continue;
        const std::uint32_t offset = LoadUInt32BE(profile.data() + entry + 4);
        const std::uint32_t length = LoadUInt32BE(profile.data() + entry + 8);
        if (!Fits(profile, offset, length)) return {};
        return profile.subspan(offset, length);
    }
    return {};
}

// Both bounds are exclusive.
bool Usable(double gamma) { return std::isfinite(gamma) && gamma > 0.1 && gamma < 10; }

}  // namespace

std::optional<double> GrayProfileGamma(std::span<const std::uint8_t> profile) {
    const std::span<const std::uint8_t> tag = ToneCurveTag(profile);
    if (tag.size() < 12) return std::nullopt;
    if (Word(tag, 0) == "curv") {
        const std::uint32_t points = LoadUInt32BE(tag.data() + 8);
        if (points == 0) return 1.0;  // the identity
        if (!Fits(tag, 12, std::uint64_t{points} * 2)) return std::nullopt;
        if (points == 1) {
            const double gamma = LoadUInt16BE(tag.data() + 12) / 256.0;  // u8Fixed8
            return Usable(gamma) ? std::optional<double>(gamma) : std::nullopt;
        }
        // With 3 points, middle is 1 and x is 0.5; a sample of 16384 gives y of about 0.25, so
        // gamma is about 2. With 2 points x is 1, its logarithm 0, and Usable rejects the infinite
        // quotient.
        const std::uint32_t middle = points / 2;
        const double x = static_cast<double>(middle) / (points - 1);
        const double y = LoadUInt16BE(tag.data() + 12 + 2 * std::size_t{middle}) / 65535.0;
        // A y of 0 has no finite logarithm, and 1 would give an exponent of 0.
        if (!(y > 0 && y < 1)) return std::nullopt;
        const double gamma = std::log(y) / std::log(x);
        return Usable(gamma) ? std::optional<double>(gamma) : std::nullopt;
    }
    if (Word(tag, 0) == "para") {  // the first parameter is the exponent
        const double gamma = static_cast<std::int32_t>(LoadUInt32BE(tag.data() + 12)) / 65536.0;
        return Usable(gamma) ? std::optional<double>(gamma) : std::nullopt;
    }
    return std::nullopt;
}
