// Fuzz target: the whole import of one document through each loaded module (the
// Photoshop 3.0 reader and the reader of later documents, or the one module the
// PS30_MODULE variable names), over an in-memory stream: attach, count and
// describe every layer, read the guides, and transfer the composite and every
// layer once for each candidate type, and once more with a type the receptor
// was not offered. The description also asks the reader's diagnostics: its
// survey of the whole file, the check of every image's data and the colour profile.
//
// Besides the sanitizers, an input fails when the import leaks or keeps a
// reference, when a receptor sees a row that does not fit the format it was
// given, or when a transfer reports success without delivering every row.
// As a real host would, hostkit refuses any single request above 16 MB
// (kKroErr_OutOfMemory), so a tiny file cannot ask for gigabytes. And as
// image-decoder harnesses do, images of more than a megapixel are described
// but not transferred: a file of a few hundred bytes legitimately describes
// millions of pixels (each row a few PackBits bytes, the rest zero), and
// decoding them for every candidate type takes seconds under the sanitizers
// with nothing wrong. The sweeps and the huge-claim test cover large claims.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hostkit/Environment.h"
#include "hostkit/Import.h"
#include "hostkit/Module.h"

namespace {

constexpr std::uint64_t kRequestCeiling = std::uint64_t{16} << 20;
// Images (and masks) above this many pixels are described but not transferred.
constexpr std::uint64_t kPixelCap = std::uint64_t{1} << 20;

std::vector<std::shared_ptr<hostkit::Module>>& LoadedModules() {
    static std::vector<std::shared_ptr<hostkit::Module>> modules;
    return modules;
}

[[noreturn]] void Finding(const std::string& what) {
    std::fprintf(stderr, "fuzz_import: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void CheckImage(const hostkit::ImportedImage& image) {
    const std::string name = image.id < 0 ? "composite" : "layer " + std::to_string(image.id);
    if (image.anomalies != 0) Finding(name + ": receptor anomaly: " + image.firstAnomaly);
    if (image.result != kKroOk || !image.format) return;
    // The receptor never stops here, so a success delivers every row (none for
    // an image without pixels), and End once.
    if (image.endCalls != 1) Finding(name + ": success with " + std::to_string(image.endCalls) + " End calls");
    const KroPixelFormat& format = *image.format;
    const std::int32_t rows = format.width > 0 && format.height > 0 ? format.height : 0;
    if (image.rowCount != rows) {
        Finding(name + ": success after " + std::to_string(image.rowCount) + " of " + std::to_string(rows) +
                " rows (" + std::to_string(format.width) + " x " + std::to_string(format.height) + ")");
    }
}

// The area of a rectangle given as top, left, bottom, right (0 when empty).
std::uint64_t Area(std::int64_t top, std::int64_t left, std::int64_t bottom, std::int64_t right) {
    return bottom > top && right > left ? static_cast<std::uint64_t>(bottom - top) * static_cast<std::uint64_t>(right - left)
                                        : 0;
}

std::uint64_t CompositePixels(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 22) return 0;
    const auto at = [&](std::size_t i) {
        return std::uint32_t{bytes[i]} << 24 | std::uint32_t{bytes[i + 1]} << 16 | std::uint32_t{bytes[i + 2]} << 8 |
               bytes[i + 3];
    };
    return Area(0, 0, at(14), at(18));  // height and width of the header
}

// A layer's pixels and its mask's, from its property list.
std::uint64_t LayerPixels(const std::vector<hostkit::PropertyEntry>& entries) {
    std::uint64_t pixels = 0;
    for (const hostkit::PropertyEntry& entry : entries) {
        if (entry.name != "kKroSelectorKey_layerBounds" && entry.name != "kKroSelectorKey_maskBounds") continue;
        if (entry.bytes.size() != 16) continue;
        std::int32_t r[4];
        std::memcpy(r, entry.bytes.data(), sizeof r);
        pixels += Area(r[0], r[1], r[2], r[3]);
    }
    return pixels;
}

std::vector<std::int32_t> SmallLayers(const hostkit::ImportResult& described) {
    std::vector<std::int32_t> small;
    for (std::size_t i = 0; i < described.layers.size(); ++i) {
        if (LayerPixels(described.layers[i].entries) <= kPixelCap) small.push_back(static_cast<std::int32_t>(i));
    }
    return small;
}

void ImportThrough(const std::shared_ptr<hostkit::Module>& module, const std::uint8_t* data, std::size_t size) {
    hostkit::Environment environment(module);
    environment.memory().SetCeiling(kRequestCeiling);
    environment.handles().SetCeiling(kRequestCeiling);
    const std::span<const std::uint8_t> bytes(data, size);

    // First the document alone: attach, layers, guides.
    hostkit::ImportOptions options;
    options.probe = false;
    options.composite = false;
    options.allLayers = false;
    options.storeRows = false;
    options.diagnose = true;
    options.checkImages = true;
    options.colorProfile = true;
    const hostkit::ImportResult described = hostkit::ImportBytes(environment, bytes, options);
    options.diagnose = false;
    options.checkImages = false;
    options.colorProfile = false;

    // Then the transfers of every image small enough, once per candidate type.
    options.composite = CompositePixels(bytes) <= kPixelCap;
    options.layers = SmallLayers(described);
    options.everyCandidate = true;
    if (described.attachResult == kKroOk) {
        const hostkit::ImportResult result = hostkit::ImportBytes(environment, bytes, options);
        for (const hostkit::ImportedImage& image : result.images) CheckImage(image);

        // A receptor may choose a type it was not offered, even one that does
        // not exist: every image once more with such a choice, picked by the input.
        static constexpr std::int32_t kStrayChoices[] = {0, 1, 2, 3, 4, 5, 6, 7, -1, 8, 0x7FFFFFFF};
        std::uint32_t pick = 0;
        for (std::size_t i = 0; i < size; i += 97) pick = pick * 31 + data[i];
        options.everyCandidate = false;
        options.policy = hostkit::ChoicePolicy::Given;
        options.givenType = kStrayChoices[(pick + size) % std::size(kStrayChoices)];
        const hostkit::ImportResult stray = hostkit::ImportBytes(environment, bytes, options);
        for (const hostkit::ImportedImage& image : stray.images) CheckImage(image);
    }

    const std::string leaks = environment.LeakReport();
    if (!leaks.empty()) Finding(module->Path() + " not clean after the import:\n" + leaks);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::vector<std::string> paths{PS30_MODULE_PATH, PSD_MODULE_PATH};
    if (const char* path = std::getenv("PS30_MODULE")) paths = {path};
    for (const std::string& path : paths) {
        std::string error;
        std::shared_ptr<hostkit::Module> module = hostkit::Module::Load(path, error);
        if (!module) Finding("cannot load the module " + path + ": " + error);
        LoadedModules().push_back(std::move(module));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const std::shared_ptr<hostkit::Module>& module : LoadedModules()) ImportThrough(module, data, size);
    return 0;
}
