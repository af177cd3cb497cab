// layers.json beside the exported images: the document's size and every
// layer's place, name, opacity, blend mode, visibility, clipping, group,
// file and pixel type, so that a program can put the images back together.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "cli/export/ImageExport.h"
#include "cli/report/DocumentReport.h"

namespace psd30 {

inline constexpr int kLayersJsonSchemaVersion = 1;

struct ExportedImage {
    std::string fileName;
    ImageOutcome outcome;
    // A composite's "rendered" and "rendering" entries (null: not known, a file kept from an earlier export
    // that did not say).
    nlohmann::ordered_json rendering;
};

// The composite's "rendered" (whether it was rendered from the layers) and
// "rendering" (what the renderer left out) entries, for the report of its transfer.
nlohmann::ordered_json CompositeRenderingJson(const std::optional<RenderingReport>& rendering);

struct ExportRecord {
    const DocumentReport& report;
    std::optional<ExportedImage> composite;
    std::map<std::int32_t, ExportedImage> layers;  // by layer index
    bool canvas = false;                           // layer images are document-sized
};

// Keys in a fixed order, for people reading the file.
nlohmann::ordered_json LayersJson(const ExportRecord& record);

// The images an earlier layers.json of this document lists (by layer index,
// -1 the composite), when it describes the same source at the same canvas
// setting; whether their files are still there is for the caller to see.
std::map<std::int32_t, ExportedImage> ListedImages(const std::filesystem::path& layersJson, const std::string& source,
                                                   bool canvas);

// "normal", "multiply", ...: the CSS mix-blend-mode of a blend key, or nothing when CSS has none.
std::optional<std::string> CssBlendMode(std::int32_t key);

}  // namespace psd30
