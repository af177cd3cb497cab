/*
 * Splits the fixed-size, newline-separated name lists of a render record into owned strings, so
 * the result outlives the record.
 */
#include "hostkit/UndrawnNames.h"

#include <cstring>
#include <string_view>

namespace hostkit {
namespace {

// The views point into list, so they must not outlive it; empty lines yield no entry.
std::vector<std::string_view> EntriesOf(const char (&list)[kKroRenderNamesBytes]) {
    const void* end = std::memchr(list, '\0', sizeof(list));
    std::string_view text(list, end ? static_cast<const char*>(end) - list : sizeof(list));
    std::vector<std::string_view> entries;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view entry = text.substr(0, newline);
        if (!entry.empty()) entries.push_back(entry);
        // Without this break, npos + 1 would wrap to 0, remove nothing and loop forever.
        if (newline == std::string_view::npos) break;
        text.remove_prefix(newline + 1);
    }
    return entries;
}

}  // namespace

UndrawnNames ReadUndrawnNames(const KroRenderNames& record) {
    UndrawnNames names;
    for (const std::string_view entry : EntriesOf(record.effects)) names.effects.emplace_back(entry);
    for (const std::string_view entry : EntriesOf(record.adjustments)) {
        // "Exposure\tnot drawn" has its tab at 8: name "Exposure", why "not drawn". With no tab,
        // npos makes the whole entry the name.
        const std::size_t tab = entry.find('\t');
        UndrawnAdjustment adjustment;
        adjustment.name = std::string(entry.substr(0, tab));
        if (tab != std::string_view::npos) adjustment.why = std::string(entry.substr(tab + 1));
        names.adjustments.push_back(std::move(adjustment));
    }
    names.omitted = record.omitted;
    return names;
}

}  // namespace hostkit
