/*
 * Supplies benchmarks with cached documents and with baselines for time and memory. GetDocument
 * builds a document on first request and keeps it for later ones. ResidentPeak reads Linux's
 * /proc: Reset must come before the measured work and PeakGrowth after it.
 */
#include "bench/BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace bench {
namespace {

Bytes MakeDocument(Document document) {
    switch (document) {
    case Document::RgbRaw: return RgbDocument(kImageSize, Coding::Raw);
    case Document::RgbPackBits: return RgbDocument(kImageSize, Coding::PackBits);
    case Document::CmykPackBits: return CmykDocument(kImageSize, Coding::PackBits);
    case Document::IndexedPackBits: return IndexedDocument(kImageSize, Coding::PackBits);
    case Document::Rgb16Raw: return Rgb16Document(kImageSize, Coding::Raw);
    case Document::MaskedLayer: return MaskedLayerDocument(kImageSize);
    case Document::ThousandLayers: return ManyLayersDocument(1000);
    case Document::Rgb32Raw: return Rgb32Document(kImageSize);
    case Document::Rgb16LayerZipPredicted: return Rgb16LayerDocument(kImageSize, Coding::ZipPredicted);
    case Document::Rgb16LayerPackBits: return Rgb16LayerDocument(kImageSize, Coding::PackBits);
    case Document::Rgb16PackBitsLarge: return Rgb16Document(kLargeImageSize, Coding::PackBits);
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// A field of /proc/self/status in kB (VmRSS, VmHWM), or -1.
std::int64_t StatusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The colon rules out longer field names; stoll skips the blanks and stops before the
        // unit.
        if (line.rfind(field + ":", 0) == 0) return std::stoll(line.substr(field.size() + 1));
    }
    return -1;
}

}  // namespace

// The reference stays valid until the program ends; the map is unlocked, so calls must not
// overlap.
const Bytes& GetDocument(Document document) {
    static std::map<Document, std::unique_ptr<const Bytes>> made;
    auto& slot = made[document];
    if (!slot) slot = std::make_unique<const Bytes>(MakeDocument(document));
    return *slot;
}

double MemcpySeconds(std::uint64_t bytes) {
    // Filling both buffers touches their pages before the timing starts.
    std::vector<std::uint8_t> from(bytes, 7), to(bytes, 9);
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        // The fastest of five rounds is the least disturbed.
        best = std::min(best, took.count());
    }
    return best;
}

void ResidentPeak::Reset() {
    std::ofstream clear("/proc/self/clear_refs");
    // Writing 5 resets VmHWM to the current resident size.
    clear << "5";
    // Closing flushes the write, so a refusal shows in the stream state tested next.
    clear.close();
    base_ = clear ? StatusKilobytes("VmRSS") * 1024 : -1;
}

std::int64_t ResidentPeak::PeakGrowth() const {
    const std::int64_t peak = StatusKilobytes("VmHWM");
    // A failed read in Reset left -1024, also negative.
    if (base_ < 0 || peak < 0) return -1;
    return peak * 1024 - base_;
}

}  // namespace bench
