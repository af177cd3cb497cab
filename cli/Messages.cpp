/*
 * Writes each message as a line on standard error, which leaves standard output to the commands'
 * results; quiet silences notes and warnings, while errors have no such switch and are printed
 * regardless.
 */
#include "cli/Messages.h"

#include <cstdio>

namespace psd30 {

void ReportError(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "psd30: %s: %s\n", file.c_str(), reason.c_str());
}

void ReportError(const std::string& message) { std::fprintf(stderr, "psd30: %s\n", message.c_str()); }

void ReportNote(const std::string& file, const std::string& note, bool quiet) {
    if (!quiet) std::fprintf(stderr, "psd30: %s: %s\n", file.c_str(), note.c_str());
}

void ReportWarning(const std::string& file, const std::string& warning, bool quiet) {
    if (!quiet) std::fprintf(stderr, "psd30: %s: warning: %s\n", file.c_str(), warning.c_str());
}

}  // namespace psd30
