// Fuzz target: the whole import of one document through the loaded module, over
// an in-memory stream: attach, count and describe every layer, read the guides,
// and transfer the composite and every layer once for each candidate type.
//
// Besides the sanitizers, an input fails when the import leaks or keeps a
// reference, when a receptor sees a row that does not fit the format it was
// given, or when a transfer reports success without delivering every row.
// As a real host would, hostkit refuses any single request above 16 MB
// (kKroErr_OutOfMemory), so a tiny file cannot ask for gigabytes. The ceiling
// also bounds each transfer's decoding work: a legitimate 45-megapixel bitmap
// of 89 bytes (every row a few PackBits bytes, the rest zero) took 2 s under
// the sanitizers at 64 MB, past the 1-second limit, with nothing wrong in it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "hostkit/Environment.h"
#include "hostkit/Import.h"
#include "hostkit/Module.h"

namespace {

constexpr std::uint64_t kRequestCeiling = std::uint64_t{16} << 20;

std::shared_ptr<hostkit::Module>& LoadedModule() {
    static std::shared_ptr<hostkit::Module> module;
    return module;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* path = std::getenv("PS30_MODULE");
    std::string error;
    LoadedModule() = hostkit::Module::Load(path ? path : PS30_MODULE_PATH, error);
    if (!LoadedModule()) Finding("cannot load the module: " + error);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hostkit::Environment environment(LoadedModule());
    environment.memory().SetCeiling(kRequestCeiling);
    environment.handles().SetCeiling(kRequestCeiling);

    hostkit::ImportOptions options;
    options.probe = false;
    options.everyCandidate = true;
    options.storeRows = false;
    const hostkit::ImportResult result =
        hostkit::ImportBytes(environment, std::span<const std::uint8_t>(data, size), options);

    for (const hostkit::ImportedImage& image : result.images) CheckImage(image);
    const std::string leaks = environment.LeakReport();
    if (!leaks.empty()) Finding("not clean after the import:\n" + leaks);
    return 0;
}
