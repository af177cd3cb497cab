// The two renderings of `psd30 info`: a table for people, JSON for programs.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "cli/DocumentReport.h"

namespace psd30 {

std::string InfoText(const DocumentReport& report);
nlohmann::json InfoJson(const DocumentReport& report);

// "horizontal", "vertical", or "direction N".
std::string GuideDirectionName(long direction);

}  // namespace psd30
