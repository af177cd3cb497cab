#include "reader/UndrawnNames.h"

#include <cstring>
#include <new>
#include <string_view>

#include "render/effects/StyledLayer.h"

namespace {

// Appends one entry ("name\n", or "name\twhy\n") to a NUL-terminated list
// when it fits whole with the terminator; false when it does not.
bool Append(char (&list)[kKroRenderNamesBytes], std::string_view name, std::string_view why) {
    const std::size_t used = std::strlen(list);
    const std::size_t entry = name.size() + (why.empty() ? 0 : 1 + why.size()) + 1;
    if (entry >= sizeof(list) - used) return false;
    char* at = list + used;
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    if (!why.empty()) {
        *at++ = '\t';
        std::memcpy(at, why.data(), why.size());
        at += why.size();
    }
    *at++ = '\n';
    *at = '\0';
    return true;
}

}  // namespace

KroRenderNames UndrawnNamesOf(const RenderReport& report) noexcept {
    KroRenderNames names{};
    names.rendered = 1;
    try {
        for (const std::string_view name : UndrawnStyleNames(report.undrawnStyle)) {
            if (!Append(names.effects, name, {})) ++names.omitted;
        }
    } catch (const std::bad_alloc&) {  // no room to list them: counted as left out
        ++names.omitted;
    }
    for (std::int32_t i = 0; i < report.adjustmentCount; ++i) {
        const UndrawnAdjustment& adjustment = report.adjustments[i];
        const std::string_view why = adjustment.why == nullptr ? "" : adjustment.why;
        if (!Append(names.adjustments, adjustment.name, why)) ++names.omitted;
    }
    names.omitted += report.adjustmentsOmitted;
    return names;
}
