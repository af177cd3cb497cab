// The two renderings of `psd30 info`: a table for people, JSON for programs.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cli/DocumentReport.h"

namespace psd30 {

std::string InfoText(const DocumentReport& report);
// Version 2: an object around the documents, and "ok" beside every result.
inline constexpr int kInfoJsonSchemaVersion = 2;
nlohmann::json InfoJson(const DocumentReport& report);
// {"schemaVersion", "ok" (every document read), "documents"}.
nlohmann::json InfoJsonDocuments(const nlohmann::json& documents);

// "horizontal", "vertical", or "direction N".
std::string GuideDirectionName(long direction);

}  // namespace psd30
