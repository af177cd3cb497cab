// index.html beside the exported images: the document at its size with every
// exported layer placed at its bounds in file order, with its opacity,
// visibility and blend mode (where CSS has one), a list that shows and hides
// each layer, and the composite to compare. Everything is in the one file
// and the images beside it; nothing is loaded from elsewhere.
#pragma once

#include <string>

#include "cli/report/LayersJson.h"

namespace psd30 {

inline constexpr const char* kHtmlPageName = "index.html";

std::string HtmlPage(const ExportRecord& record);

}  // namespace psd30
