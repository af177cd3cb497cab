// The names of what a module's renderer could not draw (KroRenderNames, from
// the rendering interface), read into lists.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/KroCompositeRendering.h"

namespace hostkit {

struct UndrawnAdjustment {
    std::string name;  // "Exposure"
    std::string why;   // "not drawn in CMYK"; may be empty
};

struct UndrawnNames {
    std::vector<std::string> effects;  // parts of layer styles: "pillow emboss", ...
    std::vector<UndrawnAdjustment> adjustments;
    std::int32_t omitted = 0;  // names the module had no room for

    bool Empty() const { return effects.empty() && adjustments.empty() && omitted <= 0; }
};

// The record's lists, read within their fixed sizes (a list without its NUL
// ends at its size; an entry without its newline, at the list's end).
UndrawnNames ReadUndrawnNames(const KroRenderNames& record);

}  // namespace hostkit
