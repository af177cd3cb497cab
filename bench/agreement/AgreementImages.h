// The two pictures a file is judged by, flattened over white at 8 bits: the
// composite the file stores, as the pixel output delivers it, and the one
// the compositor renders from the layers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/DocumentStream.h"
#include "document/PS30Document.h"
#include "render/RenderDocument.h"

namespace agreement {

struct Picture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> rgb;  // width × height × 3
};

// The stored composite; an empty picture with a message on failure.
Picture StoredComposite(CPS30Document& document, DocumentStream& stream, std::string* message);
// The rendered composite; hidden layers as RenderOptions takes them.
Picture RenderedComposite(CPS30Document& document, DocumentStream& stream, RenderReport* report, std::string* message);

struct Agreement {
    int maxDifference = 0;
    double percentOff = 0.0;  // pixels with a sample off by more than 2
};
Agreement Compare(const Picture& a, const Picture& b);

}  // namespace agreement
