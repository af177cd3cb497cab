// The 26-byte file header, read by the tool itself only to put a failure into
// words ("colour mode Lab is not supported") and to name the colour mode in
// `info`; everything else comes from the module.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "host/KroResults.h"

namespace psd30 {

struct FileHeader {
    std::array<char, 4> signature{};
    std::uint16_t version = 0;
    std::uint16_t channels = 0;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::uint16_t depth = 0;
    std::uint16_t colorMode = 0;

    bool IsPhotoshop30() const;
};

// The header, or nothing when the file is shorter than a header or unreadable.
std::optional<FileHeader> ReadFileHeader(const std::filesystem::path& path);
std::optional<FileHeader> ParseFileHeader(std::span<const std::uint8_t> bytes);

// "RGB", "Grayscale", ..., "colour mode 5" for a number without a name.
std::string ColorModeName(std::uint16_t mode);
bool ColorModeSupported(std::uint16_t mode);

// Which rules the module applies to a header: the Photoshop 3.0 ones, or those
// of later documents (PSB, 32-bit, Lab, multichannel).
enum class HeaderRules { Photoshop30, Later };

// Why a document could not be attached, in words, from the module's results
// and (when readable) the header judged by the module's rules.
std::string DescribeDocumentFailure(KroResult attach, std::optional<KroResult> probe,
                                    const std::optional<FileHeader>& header, HeaderRules rules);

// Why a file cannot be read at all ("no such file"), or nothing when it can be opened.
std::optional<std::string> UnopenableReason(const std::filesystem::path& path);

}  // namespace psd30
