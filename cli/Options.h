// What the command line asked for, per command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/export/ExportOptions.h"
#include "cli/export/PixelTypes.h"

namespace psd30 {

// Exit statuses.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

struct CommonOptions {
    std::optional<std::string> plugin;
    bool quiet = false;
};

struct InfoOptions {
    std::vector<std::string> files;
    bool recursive = false;
    bool json = false;
};

// "all", "none" or a list of indexes, ranges and name patterns
// "0,2-5,9-,name:Sun*" (a comma in a pattern written "\,"): nothing when the
// text is none of these (or a range runs backwards, or a pattern is empty).
std::optional<LayerSelection> ParseLayerSelection(const std::string& text);

struct DigestOptions {
    std::vector<std::string> files;
    bool recursive = false;
    TypeRequest type;
};

struct ProbeOptions {
    std::vector<std::string> files;
    bool recursive = false;
};

struct RegisterOptions {
    bool json = false;
};

int RunInfo(const InfoOptions& options, const CommonOptions& common);
int RunExport(const ExportOptions& options, const CommonOptions& common);
int RunDigest(const DigestOptions& options, const CommonOptions& common);
int RunProbe(const ProbeOptions& options, const CommonOptions& common);
int RunRegister(const RegisterOptions& options, const CommonOptions& common);

}  // namespace psd30
