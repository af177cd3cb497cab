/*
 * Builds the colour target that fills and effects convert their colours to, reading the colour
 * profile only for a gray form that is not 32 bits deep. A missing, oversized or unreadable
 * profile ends as an empty optional, which the caller turns into the default gamma.
 */
#include "render/effects/DocumentColours.h"

#include <new>
#include <optional>
#include <vector>

#include "document/GrayProfileCurve.h"

namespace {

// Profiles larger than any gray profile are not read.
constexpr std::uint32_t kMostProfileBytes = std::uint32_t{1} << 20;

std::optional<double> ProfileGamma(const LayerCall& call) {
    const PS30FileDescription& file = call.document.file;
    // The length is bounded before it sizes the vector, which also keeps the cast to 32 bits below
    // lossless.
    if (file.colorProfileLength == 0 || file.colorProfileLength > kMostProfileBytes) return std::nullopt;
    try {
        std::vector<std::uint8_t> bytes(file.colorProfileLength);
        if (call.stream.Seek(file.colorProfileOffset) != kKroOk ||
            call.stream.Read(bytes.data(), static_cast<std::uint32_t>(bytes.size())) != kKroOk) {
            return std::nullopt;
        }
        return GrayProfileGamma(bytes);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace

ColourTarget DocumentColourTarget(const LayerCall& call, const WorkForm& form) {
    ColourTarget target(form.space, form.lab, form.depth);
    if (form.space == ColourSpace::Gray) {
        target.grayGamma = form.depth == 32 ? 1.0 : ProfileGamma(call).value_or(kGrayGammaWithoutProfile);
    }
    return target;
}
