// Small documents that together reach every path of the import: composite and
// layers, raw and PackBits rows, transparency and user masks (enabled,
// disabled, inverted, off the layer), 1-, 8- and 16-bit samples, RGB, CMYK,
// grayscale, duotone, indexed and bitmap documents, resolution, guides and a
// colour profile (whole, or its length past the file's end).
// The fault and corruption sweeps run over them and the fuzzers start from them,
// so they are kept a few hundred bytes each.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/PsdBuilder.h"

namespace psdtest {

struct NamedDocument {
    std::string name;
    Bytes bytes;
};

// Test listings name a fixture, not its bytes.
inline void PrintTo(const NamedDocument& document, std::ostream* out) { *out << document.name; }

std::vector<NamedDocument> HostileFixtures();
// Documents of later versions (large documents, layers in global blocks,
// groups, Unicode names), which only a module reading them imports whole.
std::vector<NamedDocument> LaterDocumentFixtures();

}  // namespace psdtest
