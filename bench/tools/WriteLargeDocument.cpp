// Writes an RGB PackBits document of any size the formats allow, a row at a
// time (tests/support/LargeDocument.h says what its samples are), for timing
// and measuring whole commands on documents that do not fit in memory:
//
//   ps30_large_document OUT WIDTH HEIGHT [psb|psd]   (default psb)
#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/LargeDocument.h"

namespace {

bool ParseSide(const char* text, std::int32_t& value) {
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() && end == view.data() + view.size();
}

}  // namespace

int main(int argc, char** argv) {
    psdtest::LargeDocumentShape shape;
    const std::string_view version = argc == 5 ? argv[4] : "psb";
    const bool knownVersion = version == "psb" || version == "psd";
    shape.version = version == "psd" ? psdtest::Version::Psd : psdtest::Version::Psb;
    if ((argc != 4 && argc != 5) || !knownVersion || !ParseSide(argv[2], shape.width) ||
        !ParseSide(argv[3], shape.height) || !psdtest::IsWritableShape(shape)) {
        std::fprintf(stderr,
                     "usage: ps30_large_document OUT WIDTH HEIGHT [psb|psd]\n"
                     "  sides 1-300000 (psb) or 1-30000 (psd)\n");
        return 2;
    }
    std::string error;
    if (!psdtest::WriteLargeDocument(argv[1], shape, error)) {
        std::fprintf(stderr, "ps30_large_document: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
