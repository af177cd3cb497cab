/*
 * Reads the fixed header at the start of a document and turns failures into words for the user.
 * ReadFileHeader and ParseFileHeader only extract fields and judge nothing.
 * DescribeDocumentFailure combines the module's results with the header, checking it against one
 * of two rule sets to find a more exact reason than the result code gives. UnopenableReason covers
 * the earlier case, where the path cannot be opened at all.
 */
#include "cli/FileHeader.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include "cli/report/ResultText.h"

namespace psd30 {
namespace {

// The last field read, the colour mode, takes bytes 24 and 25, so 26 bytes are the least that will
// do.
constexpr std::size_t kHeaderBytes = 26;

std::uint16_t BigEndian16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }
std::uint32_t BigEndian32(const unsigned char* p) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more would overflow a
    // signed int. The bytes 00 00 75 30 give 30000.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool DepthSupported(std::uint16_t depth) { return depth == 1 || depth == 8 || depth == 16; }

}  // namespace

bool FileHeader::IsPhotoshop30() const { return signature == std::array<char, 4>{'8', 'B', 'P', 'S'} && version == 1; }

std::optional<FileHeader> ReadFileHeader(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::uint8_t bytes[kHeaderBytes];
    // A short read fails the stream, so a file under 26 bytes gives nothing, just like one that
    // cannot be opened.
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return std::nullopt;
    return ParseFileHeader(bytes);
}

std::optional<FileHeader> ParseFileHeader(std::span<const std::uint8_t> span) {
    if (span.size() < kHeaderBytes) return std::nullopt;
    const std::uint8_t* bytes = span.data();
    FileHeader header;
    std::memcpy(header.signature.data(), bytes, 4);
    // Bytes 6 to 11 are skipped: channels follow at 12.
    header.version = BigEndian16(bytes + 4);
    header.channels = BigEndian16(bytes + 12);
    header.height = BigEndian32(bytes + 14);
    header.width = BigEndian32(bytes + 18);
    header.depth = BigEndian16(bytes + 22);
    header.colorMode = BigEndian16(bytes + 24);
    return header;
}

std::string ColorModeName(std::uint16_t mode) {
    switch (mode) {
    case 0: return "Bitmap";
    case 1: return "Grayscale";
    case 2: return "Indexed";
    case 3: return "RGB";
    case 4: return "CMYK";
    case 7: return "Multichannel";
    case 8: return "Duotone";
    case 9: return "Lab";
    default: return "colour mode " + std::to_string(mode);
    }
}

// Narrower than the list of names above: Multichannel (7) and Lab (9) have names but are refused
// here.
bool ColorModeSupported(std::uint16_t mode) { return mode <= 4 || mode == 8; }

namespace {

// What the later rules refuse in a header, or nothing when they accept it.
std::optional<std::string> LaterHeaderRefusal(const FileHeader& header) {
    if (header.signature != std::array<char, 4>{'8', 'B', 'P', 'S'}) return "not a Photoshop document";
    if (header.version != 1 && header.version != 2) {
        return "not a Photoshop document (version " + std::to_string(header.version) + ")";
    }
    // The limit depends on the version: a side of 40000 is refused in version 1 and accepted in
    // version 2.
    const std::uint32_t largest = header.version == 2 ? 300000 : 30000;
    if (header.width < 1 || header.width > largest || header.height < 1 || header.height > largest) {
        return std::to_string(header.width) + " x " + std::to_string(header.height) + " pixels is outside 1 to " +
               std::to_string(largest) + " on a side" + (header.version == 2 ? "" : " (a PSD; a PSB holds more)");
    }
    const std::uint16_t mode = header.colorMode;
    if (mode == 5 || mode == 6 || mode > 9) return ColorModeName(mode) + " is not supported";
    const std::uint16_t depth = header.depth;
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32) {
        return "a depth of " + std::to_string(depth) + " bits is not supported";
    }
    if (depth == 32 && mode != 1 && mode != 3) return "32-bit " + ColorModeName(mode) + " is not supported";
    // Depth 32 was refused for these modes just above, so 1 bit is the case left to refuse here.
    if ((mode == 7 || mode == 9) && depth != 8 && depth != 16) {
        return "colour mode " + ColorModeName(mode) + " at " + std::to_string(depth) + " bits is not supported";
    }
    return std::nullopt;
}

std::optional<std::string> Photoshop30HeaderRefusal(const FileHeader& header) {
    // Tested before IsPhotoshop30, which would refuse version 2 as well but with the less helpful
    // message.
    if (header.signature == std::array<char, 4>{'8', 'B', 'P', 'S'} && header.version == 2) {
        return "not a Photoshop 3.0 file (a large document format file, version 2)";
    }
    if (!header.IsPhotoshop30()) return "not a Photoshop 3.0 file";
    if (!ColorModeSupported(header.colorMode)) {
        const std::string name = ColorModeName(header.colorMode);
        // Names without a word of their own already read "colour mode 5", so the prefix is added
        // just for Multichannel and Lab.
        return (header.colorMode == 7 || header.colorMode == 9 ? "colour mode " + name : name) + " is not supported";
    }
    if (!DepthSupported(header.depth)) return "a depth of " + std::to_string(header.depth) + " bits is not supported";
    return std::nullopt;
}

}  // namespace

std::string DescribeDocumentFailure(KroResult attach, std::optional<KroResult> probe,
                                    const std::optional<FileHeader>& header, HeaderRules rules) {
    // The header is consulted only for a bad format. If the rules find no fault in it, the damage
    // must lie deeper when attaching failed; when only the probe complained, the result words
    // below are used.
    if (attach == kKroErr_BadFormat || (probe && *probe == kKroErr_BadFormat)) {
        if (!header) return "truncated or unreadable";
        const std::optional<std::string> refusal =
            rules == HeaderRules::Later ? LaterHeaderRefusal(*header) : Photoshop30HeaderRefusal(*header);
        if (refusal) return *refusal;
        if (attach == kKroErr_BadFormat) return "damaged or unsupported document structure";
    }
    // The probe's result matters only if attaching succeeded; otherwise the attach failure is the
    // one to tell.
    if (probe && *probe != kKroOk && attach == kKroOk) return ResultWords(*probe);
    return ResultWords(attach);
}

std::optional<std::string> UnopenableReason(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    // status follows links, so a link to a missing file is also told as "no such file".
    if (error || !std::filesystem::exists(status)) return "no such file";
    // Checked before opening, because on some platforms a stream opens a directory without an
    // error.
    if (std::filesystem::is_directory(status)) return "is a directory (use -r to read the documents below it)";
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::string("cannot be opened: ") + std::strerror(errno);
    return std::nullopt;
}

}  // namespace psd30
