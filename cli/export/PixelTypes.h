// Pixel type codes, their names, and the receptor's choice among the
// candidates the module offers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace psd30 {

// What --type asks for.
struct TypeRequest {
    enum class Kind {
        Auto,    // the first candidate of type 6, 1, 0 or 2 (PNG keeps those whole); else the first
        Native,  // the first candidate: the module's own preference
        Code,    // that type code, which must be offered
    };
    Kind kind = Kind::Auto;
    std::int32_t code = 0;
};

// "auto", "native", "rgb", "rgba", "indexed", "rgb48" or a decimal code 0-7.
std::optional<TypeRequest> ParseTypeRequest(std::string_view text);
std::string Describe(const TypeRequest& request);

// "rgb", "rgba", "indexed", "indexed+alpha", "cmyk", "rgb48", "bits1", or "type N".
std::string PixelTypeName(std::int32_t type);
// "1 (rgba), 0 (rgb)".
std::string DescribeCandidates(std::span<const std::int32_t> candidates);

// The type the receptor chooses, or nothing when the request names a type not offered.
std::optional<std::int32_t> ChooseType(const TypeRequest& request, std::span<const std::int32_t> candidates);

}  // namespace psd30
