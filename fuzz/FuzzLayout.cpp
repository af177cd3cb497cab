// The tool's own walk over a document's sections (what `psd30 probe` and the
// refusal words read): any input must be walked without reading outside it,
// and what the walk reports must stay within the file it was given.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "cli/FileLayout.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const psd30::FileLayout layout = psd30::ReadFileLayout(std::span<const std::uint8_t>(data, size));
    if (layout.fileSize != size) std::abort();
    for (const psd30::LayoutLayer& layer : layout.layers) {
        for (const psd30::LayoutChannel& channel : layer.channels) {
            // A compression code is only reported when its two bytes lie in the file.
            if (channel.compression && channel.offset + 2 > size) std::abort();
        }
    }
    (void)psd30::NeededFeatures(layout);
    for (std::int32_t id = -1; id <= static_cast<std::int32_t>(layout.layers.size()); ++id) {
        (void)layout.TruncationOf(id);
    }
    return 0;
}
