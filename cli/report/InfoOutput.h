// The two renderings of `psd30 info`: a table for people, JSON for programs.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/report/DocumentReport.h"

namespace psd30 {

// kind: what the document is to the module ("Photoshop 3.0"); warnings: what
// the tool sees in the file that the module will refuse.
std::string InfoText(const DocumentReport& report, const std::string& kind, const std::vector<std::string>& warnings);
// Version 2: an object around the documents, and "ok" beside every result.
inline constexpr int kInfoJsonSchemaVersion = 2;
nlohmann::json InfoJson(const DocumentReport& report, const std::string& kind, const std::vector<std::string>& warnings);
// {"schemaVersion", "ok" (every document read), "documents"}.
nlohmann::json InfoJsonDocuments(const nlohmann::json& documents);

// "horizontal", "vertical", or "direction N".
std::string GuideDirectionName(long direction);

}  // namespace psd30
