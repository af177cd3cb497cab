/*
 * Turns the text of a type request into a TypeRequest and resolves it against the type codes a
 * module offers. One table of names and codes serves parsing and printing alike, so a name that is
 * printed can also be typed. The functions keep no state: ParseTypeRequest runs first, ChooseType
 * then takes its result with the candidates, and the Describe functions turn either into text for
 * messages.
 */
#include "cli/export/PixelTypes.h"

#include <algorithm>
#include <charconv>

#include "host/KroRecords.h"
#include "hostkit/RecordingReceptor.h"

namespace psd30 {
namespace {

struct NamedType {
    std::string_view name;
    std::int32_t code;
};
constexpr NamedType kNamedTypes[] = {
    {"rgb", kPixelType_RGB24},   {"rgba", kPixelType_RGBA32},          {"indexed", kPixelType_Indexed8},
    {"rgb48", kPixelType_RGB48}, {"indexed+alpha", kPixelType_IndexedAlpha}, {"cmyk", kPixelType_CMYK},
    {"bits1", kPixelType_Bits1},
};

}  // namespace

std::optional<TypeRequest> ParseTypeRequest(std::string_view text) {
    if (text == "auto") return TypeRequest{TypeRequest::Kind::Auto, 0};
    if (text == "native") return TypeRequest{TypeRequest::Kind::Native, 0};
    for (const NamedType& named : kNamedTypes) {
        if (text == named.name) return TypeRequest{TypeRequest::Kind::Code, named.code};
    }
    std::int32_t code = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
    // The end check refuses trailing characters: "3x" parses as 3 but stops before the x. Empty
    // text already fails with an error from from_chars.
    if (error != std::errc() || end != text.data() + text.size() || code < 0 || code > 7) return std::nullopt;
    return TypeRequest{TypeRequest::Kind::Code, code};
}

std::string Describe(const TypeRequest& request) {
    switch (request.kind) {
    case TypeRequest::Kind::Auto: return "auto";
    case TypeRequest::Kind::Native: return "native";
    case TypeRequest::Kind::Code: break;
    }
    return std::to_string(request.code) + " (" + PixelTypeName(request.code) + ")";
}

std::string PixelTypeName(std::int32_t type) {
    for (const NamedType& named : kNamedTypes) {
        if (named.code == type) return std::string(named.name);
    }
    return "type " + std::to_string(type);
}

std::string DescribeCandidates(std::span<const std::int32_t> candidates) {
    if (candidates.empty()) return "none";
    std::string text;
    for (const std::int32_t type : candidates) {
        if (!text.empty()) text += ", ";
        // A code N that the table lacks reads "N (type N)".
        text += std::to_string(type) + " (" + PixelTypeName(type) + ")";
    }
    return text;
}

std::optional<std::int32_t> ChooseType(const TypeRequest& request, std::span<const std::int32_t> candidates) {
    // Must come before the switch, since front() on an empty span is undefined.
    if (candidates.empty()) return std::nullopt;
    switch (request.kind) {
    case TypeRequest::Kind::Auto: return hostkit::RecordingReceptor::AutoChoice(candidates);
    case TypeRequest::Kind::Native: return candidates.front();
    case TypeRequest::Kind::Code: break;
    }
    // An explicit code has no fallback: asking for 2 when 1 and 0 are offered gives nothing.
    if (std::find(candidates.begin(), candidates.end(), request.code) == candidates.end()) return std::nullopt;
    return request.code;
}

}  // namespace psd30
