// index.html beside the exported images: the document at its size with every
// exported layer placed at its bounds in file order, nested in its groups'
// elements, with its opacity, visibility, blend mode (where CSS has one) and
// clipping, a list that shows and hides each layer and group, and the
// composite to compare. Everything is in the one file and the PNG images
// beside it; nothing is loaded from elsewhere.
#pragma once

#include <string>

#include "cli/report/LayersJson.h"

namespace psd30 {

inline constexpr const char* kHtmlPageName = "index.html";

std::string HtmlPage(const ExportRecord& record);

}  // namespace psd30
