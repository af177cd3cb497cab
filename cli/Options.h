// What the command line asked for, per command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/ImageWriter.h"
#include "cli/PixelTypes.h"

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
    bool json = false;
};

struct LayerSelection {
    bool all = true;                   // every layer
    std::vector<std::int32_t> indexes;  // when not all (empty: none)
};

// "all", "none" or "N,M,...": nothing when the text is none of these.
std::optional<LayerSelection> ParseLayerSelection(const std::string& text);

struct ExportOptions {
    std::vector<std::string> files;
    std::string outputFolder = ".";
    LayerSelection layers;
    bool composite = true;
    TypeRequest type;
    ImageFormat format = ImageFormat::Png;
    int level = 1;
    std::size_t jobs = 0;  // PNG encoding threads; 0: the machine's cores
    bool force = false;
    bool quiet = false;  // from the common options
    bool timings = false;
};

struct DigestOptions {
    std::vector<std::string> files;
    TypeRequest type;
};

struct ProbeOptions {
    std::vector<std::string> files;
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
