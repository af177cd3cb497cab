// Messages to standard error: one line each, "psd30: FILE: reason".
#pragma once

#include <string>

namespace psd30 {

void ReportError(const std::string& file, const std::string& reason);
void ReportError(const std::string& message);
// Notes that are not failures (an empty layer skipped); silent under --quiet.
void ReportNote(const std::string& file, const std::string& note, bool quiet);
// "psd30: FILE: warning: ..." for a run that did less than asked; silent under --quiet.
void ReportWarning(const std::string& file, const std::string& warning, bool quiet);

}  // namespace psd30
