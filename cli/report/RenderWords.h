// What the tool says of a composite rendered from the layers: that the file
// stores only a placeholder, and what the renderer had to leave out.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/report/DocumentReport.h"
#include "host/KroCompositeRendering.h"

namespace psd30 {

// Whether the module's traits say the stored composite is only a placeholder.
bool StoresPlaceholderComposite(const DocumentReport& report);

// Whether the module delivers the document's composite rendered from the
// layers (a placeholder, layers to render it from, the later rules).
bool ModuleRendersComposite(const DocumentReport& report);

// "the stored composite is only a placeholder: the module renders it from the
// layers", with what the renderer left out; nothing for a real composite.
std::optional<std::string> PlaceholderWords(const DocumentReport& report);

// "skipped layer effects (emboss), in 2 layers, the first layer 3",
// or nothing when the renderer drew everything (or rendered nothing).
std::optional<std::string> RenderSkipWords(const RenderingReport& rendering);

// The kinds of what the renderer left out: "adjustment layers", "layer effects", ...
std::vector<std::string> RenderSkipKinds(std::uint32_t skippedFeatures);
// The same with what the module named of them: "layer effects (pillow
// emboss, noise)", "adjustment layers (Exposure, not drawn in CMYK)".
std::vector<std::string> NamedKinds(std::uint32_t skippedFeatures, const hostkit::UndrawnNames& undrawn);

}  // namespace psd30
