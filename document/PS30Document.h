// CPS30Document: the decoder state that each reader object carries. The parse
// steps (document/) fill its file description from a Photoshop 3.0 file
// through the operation's document stream; the format choice and the pixel
// output (pixels/) are functions of their own that read the description, and
// the pixel output decodes with state of its own (pixels/ImageDecode.h).
// Member functions are defined in the file named for their concern.
#pragma once

#include <cstdint>

#include "document/Diagnosis.h"
#include "document/DocumentDialect.h"
#include "document/DocumentStream.h"
#include "document/HostHandle.h"
#include "document/PS30Layer.h"
#include "host/KroInterfaces.h"
#include "host/KroRecords.h"

// Colour modes, the file format's numbering.
enum PS30ColorMode : std::uint32_t {
    kMode_Bitmap = 0,
    kMode_Grayscale = 1,
    kMode_Indexed = 2,
    kMode_RGB = 3,
    kMode_CMYK = 4,
    kMode_Multichannel = 7,
    kMode_Duotone = 8,
    kMode_Lab = 9,
};

inline constexpr std::int32_t kCompositeImage = -1;
inline constexpr std::uint32_t kColorTableBytes = 768;

// The header fields of a Photoshop 3.0 file.
struct PS30Header {
    std::int16_t channelCount = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int16_t depth = 0;
    std::uint32_t colorMode = 0;
    std::uint16_t version = 1;  // 2: a large document, with wider lengths
};

// Where the layer records came from.
enum class LayerSource : std::uint8_t {
    kNone,       // no layers
    kLayerInfo,  // the layer info of the layer-and-mask section
    kLr16,       // a global block of a 16-bit document
    kLr32,       // a global block of a 32-bit document
    kLayr,
};

// What the parse learns of one file, apart from the blocks it holds (layer
// records, colour table); a transfer only reads it.
struct PS30FileDescription {
    DocumentDialect dialect = kPS30Dialect;
    PS30Header header;
    double resolution = 72.0;
    std::int32_t guideCount = 0;
    PS30Guide guides[kMaxGuides] = {};
    std::int32_t layerSectionStart = 0;
    std::int32_t layerDataStart = 0;
    std::uint32_t layerSectionLength = 0;

    // parse: what later documents say beyond the 3.0 structure (read in the
    // dialects that know it)
    LayerSource layerSource = LayerSource::kNone;
    // The composite's first channel past the colour channels is its
    // transparency: a negative layer count, or a Mtrn, Mt16 or Mt32 block.
    bool mergedTransparency = false;
    // The version info (resource 1057) says the file holds no real merged
    // data: its stored composite is a placeholder (white or blank).
    bool placeholderComposite = false;
    // The palette index shown transparent (resource 1047), or -1 for none.
    std::int32_t transparentIndex = -1;
    // The direction of the global light (resource 1037), in degrees: the
    // angle of the layer effects that use it; Photoshop's default where absent.
    std::int32_t globalLightAngle = 120;
    // Its height above the picture (resource 1049), in degrees, for the
    // effects that light a surface (bevel and emboss).
    std::int32_t globalLightAltitude = 30;
    // The colour profile (resource 1039): where its bytes lie in the file and
    // how many, read only when asked for. Length 0: none, or a block that runs
    // past its section.
    std::uint64_t colorProfileOffset = 0;
    std::uint32_t colorProfileLength = 0;
    // The patterns of fills and effects ('Patt', 'Pat2', 'Pat3' in the global
    // information): where each block's data lies, read only when a layer
    // names a pattern. Length 0: no such block.
    struct BlockPlace {
        std::uint64_t start = 0;
        std::uint64_t length = 0;
    };
    static constexpr int kPatternBlockKeys = 3;
    BlockPlace patternBlocks[kPatternBlockKeys] = {};

    // parse: the layer info's length and count as stored, for comparing the
    // layout kept at the attach with the stream a transfer reads.
    std::uint64_t layerInfoLength = 0;
    std::uint16_t storedLayerCount = 0;
    // Each record's data start is noted (by the parse; not in records made otherwise).
    bool dataStartsNoted = false;
    // A transfer may check the records against the stream (document/LayerLayout.cpp).
    bool layoutKept = false;
};

// Widths of the lengths a document stores: large documents (version 2) widen
// the section, layer info and channel lengths to 8 bytes and the PackBits row
// byte counts to 4.
struct LengthWidths {
    std::uint32_t section = 4;   // layer-and-mask section and layer info lengths
    std::uint32_t channel = 4;   // a layer record's channel data lengths
    std::uint32_t rowCount = 2;  // PackBits row byte counts
};
constexpr LengthWidths LengthWidthsOf(const PS30Header& header) {
    return header.version == 2 ? LengthWidths{8, 8, 4} : LengthWidths{};
}

class CPS30Document {
public:
    // A document read in dialect: the module's, which every file attached to it keeps.
    explicit CPS30Document(const DocumentDialect& dialect = kPS30Dialect);
    ~CPS30Document();
    CPS30Document(const CPS30Document&) = delete;
    CPS30Document& operator=(const CPS30Document&) = delete;

    // ---- state and parse (document/) ----
    KroResult AttachServices(IKroHandles* handleService, IKroMemory* memoryService, IKroHost* hostServices);
    // Forgets everything taken from a file (header, resolution, guides, layers,
    // positions, colour table), so that a newly attached file starts clean;
    // the dialect stays.
    void ResetFileState();
    // Reads every section in order; the reader then has the format choice
    // describe the composite (pixels/FormatChoice.h).
    KroResult ParseDocument(DocumentStream& stream);

    KroResult ReadHeader(DocumentStream& stream);
    KroResult ReadHeaderInto(DocumentStream& stream, PS30Header* header);  // reads and tests the 26 header bytes
    KroResult ShortHeader(const std::uint8_t* bytes, std::uint32_t count);  // the failure of a header cut short
    KroResult ReadColorModeData(DocumentStream& stream);
    KroResult ReadImageResources(DocumentStream& stream);
    KroResult WalkImageResources(const std::uint8_t* data, std::int32_t n);
    KroResult ReadLayerAndMaskInfo(DocumentStream& stream);
    // The layer and mask section's length, read at the stream's position
    // (lengthAt), and where the section's content starts.
    KroResult ReadLayerSectionLength(DocumentStream& stream, std::uint64_t& length, std::uint32_t& start,
                                     std::uint64_t& lengthAt);
    // The layer count and the records from the stream's position on (layer
    // info, or a global layers block); the position after them becomes
    // layerDataStart. A negative count marks merged transparency.
    KroResult ReadLayers(DocumentStream& stream);
    // The global additional information from `start` to `end`: notes the
    // merged-transparency blocks and reads layers from a layers block.
    KroResult ReadGlobalInformation(DocumentStream& stream, std::uint64_t start, std::uint64_t end);
    KroResult ReadLayerRecord(DocumentStream& stream, PS30Layer* layer);
    KroResult ReadRect(DocumentStream& stream, std::int32_t* topLeftBottomRight);
    KroResult GetLayerProperties(std::int32_t index, IKroPropertyList** list);

    // ---- the kept layer layout (document/LayerLayout.cpp) ----
    // After a whole parse: whether a later transfer may check the stream
    // against the layer records it read instead of parsing them all again
    // (in a dialect that keeps the layout, for records of the layer info).
    void KeepLayerLayout();
    // The parse of a transfer on a kept layout: header, colour-mode data and
    // resources read again, the layer section's lengths and count compared
    // with the kept ones, the global information walked again. matches is
    // false where the stream differs from the kept layout: the caller then
    // parses the whole document. A failed read is the result, as in ParseDocument.
    KroResult ReparseOnKeptLayout(DocumentStream& stream, bool& matches);
    // Parses layer index's record again at its place; matches when it ends
    // where it ended and reads as it read.
    KroResult CheckKeptRecord(DocumentStream& stream, std::int32_t index, bool& matches);
    // Notes each record's data start from layerDataStart and the lengths.
    void NoteDataStarts();
    // Where layer index's channel data begins: after the records and the
    // channel data of every layer before it.
    std::uint64_t LayerDataStart(std::int32_t index) const;

    // Frees the colour table held (if any); both fields become none.
    void ReleaseColorTable();
    // Puts a new, cleared and locked 768-byte colour table in place of the one
    // held. Without a new block the held table stays: kKroErr_OutOfMemory.
    KroResult ReplaceColorTable();
    // Frees the layer array held (if any); no layers remain.
    void ReleaseLayers();

    // ---- from the file ----
    PS30FileDescription file;
    PS30Layer* layers = nullptr;         // layerCount records, from memory
    std::int16_t layerCount = 0;
    KroHandle colorTableHandle = nullptr;
    std::uint8_t* colorTable = nullptr;  // locked address of colorTableHandle

    // ---- the selection: SelectImage (pixels/FormatChoice.h) ----
    std::int32_t currentLayer = kCompositeImage;

    // ---- why the current operation failed ----
    Diagnostics diagnostics;

    // ---- services ----
    IKroMemory* memory = nullptr;    // not counted
    IKroHandles* handles = nullptr;  // counted
    IKroHost* host = nullptr;        // not counted
};
