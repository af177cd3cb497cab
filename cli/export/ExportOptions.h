// What the export command line asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/export/PixelTypes.h"
#include "cli/writers/ImageWriter.h"

namespace psd30 {

// Layers first to last; no last: to the document's last layer. With a name
// pattern instead: the layers whose names match it (NamePattern.h).
struct LayerRange {
    std::int32_t first = 0;
    std::optional<std::int32_t> last;
    std::optional<std::string> namePattern;
};

struct LayerSelection {
    bool all = true;                 // every layer
    std::vector<LayerRange> ranges;  // when not all (empty: none)
};

struct ExportOptions {
    std::vector<std::string> files;
    bool recursive = false;
    std::string outputDirectory = ".";  // "-": one image to standard output
    LayerSelection layers;
    bool composite = true;
    // The composite rendered from the layers, whatever the file stores,
    // without the layers hidden names (--hide: the --layers forms).
    bool render = false;
    LayerSelection hidden{false, {}};
    TypeRequest type;
    ImageFormat format = ImageFormat::Png;
    int level = 1;
    std::size_t jobs = 0;  // PNG encoding threads; 0: the machine's cores
    bool force = false;
    bool canvas = false;  // layers at the document's size, at their place
    bool names = false;   // layer files named after the layers
    bool html = false;    // index.html beside the images
    bool quiet = false;   // from the common options
    bool timings = false;
};

}  // namespace psd30
