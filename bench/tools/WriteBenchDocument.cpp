// Writes one of the benchmarks' synthetic documents to a file, for timing whole
// commands on it (bench/compare):
//
//   ps30_bench_document OUT SIZE [LAYERS [KIND]]   an RGB document of SIZE x SIZE
//       pixels with LAYERS layers (default 0) of KIND: "canvas" (the default,
//       full-canvas photo-like layers, at most 200), "pixel" (one-pixel layers)
//       or "empty" (records without a rectangle or channels), at most 32767;
//       "zip16" a 16-bit document (PackBits composite) whose full-canvas layers,
//       at most 200, are ZIP-compressed with prediction (read by the later module),
//       or "styled" (canvas layers, every fourth with bench/TypicalStyle.h's style)
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "bench/BenchDocuments.h"
#include "bench/TypicalStyle.h"

namespace {

bool ParseCount(const char* text, std::int32_t low, std::int32_t high, std::int32_t& value) {
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() && end == view.data() + view.size() && value >= low && value <= high;
}

}  // namespace

int main(int argc, char** argv) {
    std::int32_t size = 0;
    std::int32_t layers = 0;
    const std::string_view kind = argc == 5 ? argv[4] : "canvas";
    const bool knownKind = kind == "canvas" || kind == "pixel" || kind == "empty" || kind == "zip16" ||
                           kind == "styled";
    const std::int32_t mostLayers = kind == "canvas" || kind == "zip16" || kind == "styled" ? 200 : 32767;
    if (argc < 3 || argc > 5 || !knownKind || !ParseCount(argv[2], 1, 30000, size) ||
        (argc >= 4 && !ParseCount(argv[3], 0, mostLayers, layers))) {
        std::fprintf(stderr, "usage: ps30_bench_document OUT SIZE [LAYERS [canvas|pixel|empty|zip16|styled]]\n");
        return 2;
    }
    const bench::Bytes document = kind == "zip16"   ? bench::LayeredPhoto16Document(size, layers, bench::Coding::ZipPredicted)
                                  : layers == 0     ? bench::RgbDocument(size, bench::Coding::PackBits)
                                  : kind == "pixel" ? bench::PixelLayersDocument(size, layers)
                                  : kind == "empty" ? bench::EmptyLayersDocument(size, layers)
                                  : kind == "styled" ? bench::StyledLayeredPhotoDocument(size, layers, bench::TypicalStyleBlock(), 4)
                                                    : bench::LayeredPhotoDocument(size, layers);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::fprintf(stderr, "ps30_bench_document: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    const bool written = std::fwrite(document.data(), 1, document.size(), out) == document.size();
    if (std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "ps30_bench_document: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
