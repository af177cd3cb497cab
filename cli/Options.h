// What the command line asked for, per command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/export/PixelTypes.h"
#include "cli/writers/ImageWriter.h"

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

// Layers first to last; no last: to the document's last layer. With a name
// pattern instead: the layers whose names match it (NamePattern.h).
struct LayerRange {
    std::int32_t first = 0;
    std::optional<std::int32_t> last;
    std::optional<std::string> namePattern;
};

struct LayerSelection {
    bool all = true;                 // every layer
    std::vector<LayerRange> ranges;  // when not all (empty: none)
};

// "all", "none" or a list of indexes, ranges and name patterns
// "0,2-5,9-,name:Sun*" (a comma in a pattern written "\,"): nothing when the
// text is none of these (or a range runs backwards, or a pattern is empty).
std::optional<LayerSelection> ParseLayerSelection(const std::string& text);

struct ExportOptions {
    std::vector<std::string> files;
    bool recursive = false;
    std::string outputDirectory = ".";  // "-": one image to standard output
    LayerSelection layers;
    bool composite = true;
    TypeRequest type;
    ImageFormat format = ImageFormat::Png;
    int level = 1;
    std::size_t jobs = 0;  // PNG encoding threads; 0: the machine's cores
    bool force = false;
    bool canvas = false;  // layers at the document's size, at their place
    bool names = false;   // layer files named after the layers
    bool html = false;    // index.html beside the images
    bool quiet = false;   // from the common options
    bool timings = false;
};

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
