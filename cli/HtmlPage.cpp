/*
 * Returns a bare HTML doctype line, whatever the export record holds.
 */
#include "cli/HtmlPage.h"

namespace psd30 {

std::string HtmlPage(const ExportRecord&) { return "<!DOCTYPE html>\n"; }

}  // namespace psd30
