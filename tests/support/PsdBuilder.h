// A writer of Photoshop documents for tests (3.0 documents, and the large
// document format, ZIP coding, 32-bit floats and additional-information blocks
// of later versions): each test states its file in a few lines and gets the
// bytes (and, if it wants, where each section landed).
//
// A document is a plain aggregate whose members all have defaults; set the
// ones a test cares about:
//
//     psdtest::Document doc;
//     doc.header.channels = 3;
//     doc.header.height = 2;
//     doc.header.width = 5;
//     doc.composite.coding = psdtest::Coding::PackBits;
//     doc.composite.channels = {psdtest::Gradient(5, 2, 1, 10), psdtest::Fill(5, 2, 7),
//                               psdtest::Fill(5, 2, 9)};
//     std::vector<std::uint8_t> bytes = doc.Build();
//
// (Brace or designated initialisers that name only some members trip GCC 12's
// -Wmissing-field-initializers, which our warnings-as-errors build rejects:
// assign members, or use the helpers below.)
//
// or from a shortcut: `psdtest::CompositeDocument(psdtest::kRGB, planes).Build()`.
//
// Every length the file stores is computed from what is written, unless the
// matching `std::optional` override is set: those are the escape hatches for
// malformed files (a length that lies, a count that disagrees, a wrong
// signature). `raw` members replace a whole part by bytes of the test's own.
//
// Sections are written in file order: header (26 bytes), colour-mode data,
// image resources, layer-and-mask section (layer records, then every layer's
// channel data in record order, then the global mask bytes), composite data.
//
// Pixel samples live in Planes. A Plane keeps one value per pixel (0/1 for
// 1-bit planes, 0..255 for 8-bit, 0..65535 for 16-bit; a float for 32-bit) so
// that a test can predict delivered pixels from the same plane it wrote; the
// builder packs 1-bit rows (a value of 1 sets the bit, first pixel in the most
// significant bit) and writes 16- and 32-bit samples big-endian.
//
// Large documents (version 2, header.version = 2) get their wider fields from
// Build: 8-byte section, layer-info and channel lengths, 4-byte PackBits row
// byte counts, 8-byte lengths for the keys LargeLengthKey names. Layer channels
// are coded before the document exists, so their makers take the Version.
// A uniform plane (UniformPlane) holds one value for all its pixels: a
// 40000 × 40000 channel costs one coded row.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace psdtest {

using Bytes = std::vector<std::uint8_t>;

// Colour modes, the file's numbering.
inline constexpr std::uint16_t kBitmap = 0;
inline constexpr std::uint16_t kGrayscale = 1;
inline constexpr std::uint16_t kIndexed = 2;
inline constexpr std::uint16_t kRGB = 3;
inline constexpr std::uint16_t kCMYK = 4;
inline constexpr std::uint16_t kMultichannel = 7;
inline constexpr std::uint16_t kDuotone = 8;
inline constexpr std::uint16_t kLab = 9;

// Channel ids of layer records.
inline constexpr std::int16_t kTransparencyId = -1;
inline constexpr std::int16_t kUserMaskId = -2;

// Resource ids the plug-in reads.
inline constexpr std::uint16_t kResolutionResourceId = 1005;
inline constexpr std::uint16_t kGuidesResourceId = 1032;

// Channel compression codes. Zip is a zlib stream of the rows; ZipPredicted
// delta-codes each row first (bytes at 8 bits, big-endian words modulo 65536
// at 16 bits; at 32 bits the row's first bytes, then second, third and fourth
// bytes, delta-coded byte-wise across the whole row).
enum class Coding : std::uint16_t { Raw = 0, PackBits = 1, Zip = 2, ZipPredicted = 3 };

// The file format version: Photoshop documents, or large documents.
enum class Version : std::uint16_t { Psd = 1, Psb = 2 };

inline constexpr std::uint16_t kTransparentIndexResourceId = 1047;
inline constexpr std::uint16_t kColorProfileResourceId = 1039;
inline constexpr std::uint16_t kVersionInfoResourceId = 1057;

// ---------------------------------------------------------------- samples

struct Plane {
    std::int32_t width = 0;
    std::int32_t height = 0;
    int bits = 8;                       // 1, 8, 16 or 32
    std::vector<std::uint16_t> values;  // width × height, row by row (1, 8 and 16 bits)
    std::vector<float> floats{};        // width × height, row by row (32 bits)
    bool uniform = false;               // one value (values[0] or floats[0]) for every pixel

    std::uint16_t At(std::int32_t x, std::int32_t y) const { return values[Index(x, y)]; }
    float FloatAt(std::int32_t x, std::int32_t y) const { return floats[Index(x, y)]; }
    std::size_t Index(std::int32_t x, std::int32_t y) const {
        return uniform ? 0 : static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
    }
    // Bytes of one row as the file stores them (packed bits, or big-endian
    // 16-bit samples).
    Bytes RowBytes(std::int32_t y) const;
    std::size_t RowByteCount() const;
};

// Every sample the same value.
Plane Fill(std::int32_t width, std::int32_t height, std::uint16_t value, int bits = 8);
// value(x, y) = (base + x·xStep + y·yStep) modulo 2^bits: predictable, and
// different in every column and row for small steps.
Plane Gradient(std::int32_t width, std::int32_t height, std::int32_t xStep, std::int32_t yStep,
               std::int32_t base = 0, int bits = 8);
// Any function of the position (its result is taken modulo 2^bits).
Plane FromFunction(std::int32_t width, std::int32_t height, int bits,
                   const std::function<std::uint32_t(std::int32_t x, std::int32_t y)>& value);
// Alternating 0 and 1 (x + y even: 0), for 1-bit planes.
Plane Checker(std::int32_t width, std::int32_t height);
// 32-bit samples: any function of the position, written as big-endian floats.
Plane FloatPlane(std::int32_t width, std::int32_t height, const std::function<float(std::int32_t x, std::int32_t y)>& value);
// Every sample `value` without storing one per pixel (bits 1, 8, 16; for 32
// bits, `value` is the float's value).
Plane UniformPlane(std::int32_t width, std::int32_t height, double value, int bits = 8);

// ----------------------------------------------------------- channel data

// Row coding of one image: a compression code, then (PackBits) one row byte
// count per row (2 bytes, 4 in large documents), then the rows. Layer channels
// carry all three each; the composite image has one code and one table for all
// its channels, and ZIP codes all its channels' rows as one zlib stream.
//
// A layer channel's bytes: code, table (PackBits) and rows.
// `code` replaces the compression code written (2 or 3, say) without changing
// how the rows are coded.
Bytes ChannelData(const Plane& plane, Coding coding, std::optional<std::uint16_t> code = {},
                  Version version = Version::Psd);
// The composite image's bytes for channels in file order.
Bytes CompositeData(std::span<const Plane> channels, Coding coding, std::optional<std::uint16_t> code = {},
                    Version version = Version::Psd);
// The PackBits rows of a plane, one coded row each.
std::vector<Bytes> PackBitsRows(const Plane& plane);
// A plane's rows as the file stores them, one after another (predicted: as
// ZipPredicted codes them before compressing).
Bytes PlaneRows(const Plane& plane, bool predicted = false);
// zlib's compress of the bytes.
Bytes ZlibCompress(std::span<const std::uint8_t> bytes);

// ------------------------------------------------------------------ header

struct Header {
    std::array<char, 4> signature = {'8', 'B', 'P', 'S'};
    std::uint16_t version = 1;
    std::array<std::uint8_t, 6> reserved = {};
    std::uint16_t channels = 3;  // written as stored; 0x8000 reads as -32768
    std::uint32_t height = 1;
    std::uint32_t width = 1;
    std::uint16_t depth = 8;
    std::uint16_t mode = kRGB;
};

// ----------------------------------------------------------- colour mode

struct Rgb {
    std::uint8_t red, green, blue;
};
// The palette's three planes (256 reds, 256 greens, 256 blues), 768 bytes.
Bytes PalettePlanes(const std::array<Rgb, 256>& entries);
// A palette every entry of which differs: entry k = (k, 255 - k, k × 7 mod 256).
std::array<Rgb, 256> TestPalette();

// -------------------------------------------------------- image resources

struct Resource {
    std::array<char, 4> signature = {'8', 'B', 'I', 'M'};
    std::uint16_t id = 0;
    Bytes name;                                // name characters, without the length byte
    std::optional<std::uint8_t> nameLength;    // written instead of name.size()
    bool padName = true;                       // pad the name field (length byte included) to even
    Bytes data;
    std::optional<std::uint32_t> size;         // written instead of data.size()
    bool padData = true;                       // pad odd-sized data with one zero byte
};

// Resolution resource (1005): horizontal and vertical resolution as 16.16 fixed point.
Resource ResolutionResource(double pixelsPerInch);
Resource ResolutionResourceFixed(std::int32_t fixed16_16);

struct Guide {
    std::int32_t position;  // 1/32 pixel
    std::uint8_t direction; // 0 vertical, 1 horizontal
};
// Grid-and-guides resource (1032): version 1, grid cycle 576 × 576, the count
// (`count` when given, else guides.size()) and the entries.
Resource GuidesResource(const std::vector<Guide>& guides, std::optional<std::int32_t> count = {});
// Transparent index resource (1047): one 16-bit index (65535 for none).
Resource TransparentIndexResource(std::uint16_t index);
// Colour profile resource (1039): the ICC profile's bytes as they are.
Resource ColorProfileResource(Bytes profile);
// Version info resource (1057): version 1, hasRealMergedData, and the writer
// and reader names as empty Unicode strings, file version 1.
Resource VersionInfoResource(bool hasRealMergedData);

// ------------------------------------------- additional-information blocks

// One block: signature, key, length (4 bytes; 8 in large documents for the
// keys LargeLengthKey names), data. Blocks after the global layer mask are
// padded to a multiple of 4 bytes after their data; a layer record's are not.
struct InfoBlock {
    std::array<char, 4> signature = {'8', 'B', 'I', 'M'};
    std::array<char, 4> key = {' ', ' ', ' ', ' '};
    Bytes data{};
    std::optional<std::uint64_t> length{};  // written instead of data.size() (e.g. a huge claim)
    std::optional<bool> largeLength{};      // the 8-byte length field instead of the key's own width
};

// Keys whose length is 8 bytes in large documents (LMsk, Lr16, Lr32, Layr,
// Mt16, Mt32, Mtrn, Alph, FMsk, lnk2, lnk3, lnkE, FEid, FXid, PxSD, cinf,
// extd, extn, artd, pths, FELS).
bool LargeLengthKey(std::string_view key);

InfoBlock Block(std::string_view key, Bytes data = {}, std::optional<std::uint64_t> length = {});
// 'luni': the name as a 4-byte count of UTF-16 code units and the units,
// big-endian (from UTF-8).
InfoBlock UnicodeNameBlock(std::string_view utf8);
// 'lyid': the layer's id.
InfoBlock LayerIdBlock(std::uint32_t id);
// 'lsct' (or 'lsdk'): the section kind (0 layer, 1 open folder, 2 closed
// folder, 3 the marker that ends a group).
InfoBlock GroupBlock(std::uint32_t kind, std::string_view key = "lsct");

// ------------------------------------------------------------------ layers

struct LayerChannel {
    std::int16_t id = 0;
    Bytes data;                              // code, table and rows (ChannelData), or anything
    std::optional<std::uint64_t> length;     // written in the record instead of data.size()
};
// A channel coded from a plane.
LayerChannel Channel(std::int16_t id, const Plane& plane, Coding coding = Coding::Raw,
                     Version version = Version::Psd);
// A channel of any bytes (its length as written, unless given).
LayerChannel RawChannel(std::int16_t id, Bytes data, std::optional<std::uint64_t> length = {});

struct LayerMask {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint8_t defaultColor = 0;
    std::uint8_t flags = 0;                  // bit 0 relative, bit 1 disabled, bit 2 invert
    Bytes afterFlags = {0, 0};               // 2 bytes make the usual M = 20
    std::optional<std::uint32_t> length;     // M written instead of 18 + afterFlags.size()
};

// A mask of the usual 20 bytes.
LayerMask Mask(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
               std::uint8_t defaultColor = 0, std::uint8_t flags = 0);

struct Layer {
    std::int32_t top = 0, left = 0, bottom = 0, right = 0;
    std::vector<LayerChannel> channels;
    std::optional<std::uint16_t> channelCount;  // written instead of channels.size()
    std::array<char, 4> blendSignature = {'8', 'B', 'I', 'M'};
    std::array<char, 4> blendKey = {'n', 'o', 'r', 'm'};
    std::uint8_t opacity = 255;
    std::uint8_t clipping = 0;
    std::uint8_t flags = 0;                  // bit 0 transparency protected, bit 1 hidden
    std::uint8_t filler = 0;

    // Trailing data: mask data (M = 0 when no mask), blending ranges, name.
    std::optional<LayerMask> mask;
    Bytes maskRaw;                           // used when no mask is set and it is not empty: M = its size
    std::vector<std::array<std::uint8_t, 4>> blendRanges;
    std::optional<std::uint32_t> blendLength;  // B written instead of 4 × entries
    std::string name;
    std::optional<std::uint8_t> nameLength;  // written instead of name.size()
    bool padName = true;                     // pad the name (length byte included) to a multiple of 4
    Bytes afterName;                         // appended after the name
    std::vector<InfoBlock> info{};           // additional information, after afterName
    std::optional<Bytes> trailingRaw;        // replaces mask, blending ranges, name and afterName
    std::optional<std::uint32_t> trailingLength;  // E written instead of the trailing size
};

// The layer-and-mask section. With no layers and no overrides it is written as
// a length of 0.
struct LayerSection {
    std::vector<Layer> layers;
    std::optional<std::int16_t> storedCount;        // N written instead of layers.size() (e.g. -3, -32768)
    std::optional<std::uint64_t> layerInfoLength;   // I written instead of the layer info's size
    std::optional<std::uint64_t> sectionLength;     // S written instead of the section's size
    bool writeLayerInfo = false;                    // write I and N even with no layers
    bool padLayerInfo = true;                       // pad the layer info to an even size
    Bytes globalMask;                               // after the layer info (no length added)
    // Global additional information after the global mask (a global mask
    // length of 0 is written first when globalMask is empty).
    std::vector<InfoBlock> globalInfo{};
    std::optional<Bytes> raw;                       // the section's bytes after S
};

// A block ('Lr16', 'Lr32' or 'Layr') holding layers as the layer info does:
// the count (storedCount when given), the records, the channel data.
InfoBlock LayersBlock(std::string_view key, const std::vector<Layer>& layers, Version version = Version::Psd,
                      std::optional<std::int16_t> storedCount = {});

// ----------------------------------------------------------------- document

struct Composite {
    Coding coding = Coding::Raw;
    std::vector<Plane> channels;
    std::optional<std::uint16_t> code;  // compression code written instead of the coding's
    std::optional<Bytes> raw;           // the section's bytes instead of the planes' (nothing: empty)
};

// Where each part of a built document begins (byte offsets in the file).
struct Layout {
    std::uint32_t colorModeStart = 26;  // at the length field
    std::uint32_t resourcesStart = 0;   // at the length field
    std::uint32_t layerSectionStart = 0;  // just after S
    std::uint32_t layerSectionLength = 0; // S as written
    std::uint32_t layerRecordsStart = 0;  // first record (valid with layer info)
    std::uint32_t layerDataStart = 0;     // just after the last record
    std::vector<std::uint32_t> recordStarts;
    std::vector<std::uint32_t> channelDataStarts;  // each layer's channel data
    std::uint32_t compositeStart = 0;     // layerSectionStart + S as written
    std::uint32_t size = 0;
};

struct Document {
    Header header;
    Bytes colorModeData;
    std::optional<std::uint32_t> colorModeLength;   // L written instead of colorModeData.size()
    std::vector<Resource> resources;
    std::optional<Bytes> resourcesRaw;              // the resource blocks' bytes instead of resources
    std::optional<std::uint32_t> resourcesLength;   // n written instead of the blocks' size
    LayerSection layers;
    Composite composite;
    Bytes tail;                                     // appended after everything

    Bytes Build() const;
    Bytes Build(Layout* layout) const;
};

// A document whose header describes the planes (their count, size and depth);
// an indexed document gets TestPalette().
Document CompositeDocument(std::uint16_t mode, std::vector<Plane> channels, Coding coding = Coding::Raw);
// A layer at the given rectangle whose channels (id, plane) are coded alike.
Layer MakeLayer(std::int32_t top, std::int32_t left, std::int32_t bottom, std::int32_t right,
                const std::vector<std::pair<std::int16_t, Plane>>& channels, Coding coding = Coding::Raw,
                Version version = Version::Psd);

// A 40000 x 40000 RGB large document (PSB) of two layers: "whole", over the
// whole document, and a 3 x 2 layer in the bottom right corner. The composite
// and "whole" hold only a compression code: a transfer of either finds no
// rows (read a band at a time, no host block need hold the whole image).
Document FortyThousandSquareDocument();

// Big-endian appenders, for tests that write bytes by hand.
void PutUInt8(Bytes& out, std::uint8_t v);
void PutUInt16(Bytes& out, std::uint16_t v);
void PutUInt32(Bytes& out, std::uint32_t v);
void PutUInt64(Bytes& out, std::uint64_t v);
void PutBytes(Bytes& out, std::span<const std::uint8_t> bytes);
void PutChars(Bytes& out, std::string_view chars);

}  // namespace psdtest
