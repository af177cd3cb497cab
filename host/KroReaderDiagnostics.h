// IKroReaderDiagnostics: an optional interface of the reader that says why its
// last operation failed (the cause, the section, layer and channel, the byte
// offset and the end it needed), what the document uses beyond Photoshop 3.0
// and whose rules the module reads it by. No host of the format asks for it:
// it is reached only by QueryInterface on a reader with its own identifier,
// and asking for it changes nothing the reader's other operations do.
//
// The records are plain and fixed in layout (fixed-width fields, 8-byte
// fields first), the same on each side of a 32-bit DLL boundary.
#pragma once

#include <cstdint>

#include "host/KroGuid.h"
#include "host/KroInterfaces.h"

inline constexpr KroGuid IID_IKroReaderDiagnostics{
    0x4c2e97d1, 0x7a35, 0x4e0b, {0x9f, 0x13, 0x62, 0xd8, 0x0b, 0xa4, 0x5e, 0xc7}};

// Why: the cause of a failure, named as the module names it.
enum KroDiagnosisCause : std::int32_t {
    kKroCause_None = 0,
    kKroCause_Truncated = 1,           // the stream ended before the part did
    kKroCause_SectionPastStream = 2,   // a part ends past any position a stream can have
    kKroCause_SectionTooLarge = 3,     // a section too large to load into one block
    kKroCause_RowTooWide = 4,          // a row or an image no block can hold
    kKroCause_NoMemory = 5,            // the host refused a block
    kKroCause_NoDataObject = 6,        // no document attached
    kKroCause_NoTable = 7,             // no colour table to expand through
    kKroCause_NotADocument = 8,        // no document of the module's rules
    kKroCause_Undeliverable = 9,       // no pixel format describes it
    kKroCause_UnknownCompression = 10, // a compression code the rules do not know
    kKroCause_BadResourceBlock = 11,   // an image resource block that does not fit its section
    kKroCause_BadDescriptor = 12,      // a layer block's descriptor that does not fit the block
    kKroCause_BadAdjustment = 13,      // an adjustment layer's settings that do not read as their kind
};

// Where: the part of the file.
enum KroDiagnosisSection : std::int32_t {
    kKroSection_None = 0,
    kKroSection_Header = 1,
    kKroSection_ColorModeData = 2,
    kKroSection_ImageResources = 3,
    kKroSection_LayerAndMask = 4,   // the layer and mask information section
    kKroSection_LayerInfo = 5,      // the layer info within it
    kKroSection_LayerRecord = 6,    // layer `layer`'s record
    kKroSection_GlobalBlocks = 7,   // the global layer mask and the blocks after it
    kKroSection_LayerChannel = 8,   // layer `layer`'s channel `channel`
    kKroSection_Composite = 9,      // the composite image data
};

// What within the part.
enum KroDiagnosisSubject : std::int32_t {
    kKroSubject_None = 0,
    kKroSubject_Length = 1,          // the part's length field
    kKroSubject_Data = 2,            // the part's content
    kKroSubject_Empty = 3,           // a stream holding no byte at all
    kKroSubject_Signature = 4,       // value: the four bytes found (as many as there were)
    kKroSubject_Version = 5,         // value: the version
    kKroSubject_Size = 6,            // value: width, limit: height (see the traits' sides)
    kKroSubject_ColorMode = 7,       // value: the mode
    kKroSubject_Depth = 8,           // value: the depth
    kKroSubject_DepthOfMode = 9,     // value: the depth, limit: the mode
    kKroSubject_ChannelCount = 10,   // value: the count as stored
    kKroSubject_LayerCount = 11,     // value: the count as stored
    kKroSubject_BlendSignature = 12, // value: the four bytes found
    kKroSubject_Compression = 13,    // value: the code
    kKroSubject_RowLengths = 14,     // the row length table of a channel
    kKroSubject_ImageBytes = 15,     // value: the bytes needed, limit: the most one block holds
    kKroSubject_Bounds = 16,         // a layer rectangle no image has
    kKroSubject_RowBytes = 17,       // value: the bytes one row of a channel needs, limit: the most one block holds
};

inline constexpr std::int32_t kKroNoLayer = -1;
inline constexpr std::int32_t kKroNoChannel = 0x7FFFFFFF;

struct KroDiagnosis {
    std::uint64_t offset;     // where the part begins (its length field where it has one)
    std::uint64_t neededEnd;  // the end the part needed, 0 when unknown
    std::uint64_t streamEnd;  // the stream's end, 0 when not measured
    std::int64_t value;       // by subject
    std::int64_t limit;       // by subject
    std::int32_t result;      // the result the operation returned
    std::int32_t cause;       // KroDiagnosisCause
    std::int32_t section;     // KroDiagnosisSection
    std::int32_t subject;     // KroDiagnosisSubject
    std::int32_t layer;       // kKroNoLayer, or the layer's index
    std::int32_t channel;     // kKroNoChannel, or the channel's id (-1 transparency, -2 user mask)
    char valueName[40];       // the module's name for value where it has one ("ZIP-compressed"); NUL-ended
};
static_assert(sizeof(KroDiagnosis) == 104);

// What a document uses beyond Photoshop 3.0.
enum KroDocumentFeature : std::uint32_t {
    kKroFeature_LargeDocument = 1u << 0,       // version 2
    kKroFeature_FloatSamples = 1u << 1,        // 32 bits per channel
    kKroFeature_Lab = 1u << 2,
    kKroFeature_Multichannel = 1u << 3,
    kKroFeature_TransparentIndex = 1u << 4,    // an indexed document's transparent colour
    kKroFeature_LayersInLr16 = 1u << 5,
    kKroFeature_LayersInLr32 = 1u << 6,
    kKroFeature_LayersInLayr = 1u << 7,
    kKroFeature_Zip = 1u << 8,                 // a channel of compression 2
    kKroFeature_ZipPredicted = 1u << 9,        // a channel of compression 3
    kKroFeature_MergedTransparency = 1u << 10, // a negative layer count, or a Mtrn, Mt16 or Mt32 block
    kKroFeature_PlaceholderComposite = 1u << 11, // resource 1057 says no real merged data: the stored
                                                 // composite is a placeholder (white or blank)
};

enum KroReaderRules : std::int32_t {
    kKroRules_Photoshop30 = 1,  // the Photoshop 3.0 format exactly
    kKroRules_Later = 2,        // also what later versions write
};

struct KroDocumentTraits {
    std::int32_t rules;         // KroReaderRules
    std::int32_t headerRead;    // nonzero: the fields below come from a header
    std::int32_t version;
    std::int32_t width;
    std::int32_t height;
    std::int32_t channels;      // as stored (unsigned 16-bit)
    std::int32_t depth;
    std::int32_t colorMode;
    std::uint32_t features;     // KroDocumentFeature bits: of the last operation (its parse, and the
                                // compression codes a transfer read), or of the survey
    std::int32_t layerCount;
    std::int32_t smallestSide;  // the sides the rules accept
    std::int32_t largestSide[2];  // by version
    std::int32_t newestVersion;
    char colorModeName[24];     // "RGB", "Lab", "colour mode 5"; NUL-ended
    char rulesName[32];         // "Photoshop 3.0", "later Photoshop"; NUL-ended
};
static_assert(sizeof(KroDocumentTraits) == 112);

// The image of CheckImageData that is the composite.
inline constexpr std::int32_t kKroCompositeImage = -1;

class IKroReaderDiagnostics : public IKroUnknown {
public:
    // The first failure of the reader's last operation (cause none when it
    // succeeded). With measureStream, a truncation is placed: the module opens
    // a stream of its own, measures its end and names the first part that
    // runs past it.
    virtual KroResult KRO_CALL GetDiagnosis(KroDiagnosis* diagnosis, std::int32_t measureStream) = 0;
    // The rules, and the header and features as the last parse found them;
    // with survey, as a reading of the whole file by the later rules finds
    // them (a stream of its own; every image's compression codes included).
    virtual KroResult KRO_CALL GetDocumentTraits(KroDocumentTraits* traits, std::int32_t survey) = 0;
    // Checks image (kKroCompositeImage or a layer) of the attached document
    // without decoding it, on a stream of its own: each channel's compression
    // code and whether its data ends within the stream. Ok when a transfer
    // would meet neither; otherwise the result a transfer would see, the
    // problem in diagnosis. The codes seen count among the traits' features.
    virtual KroResult KRO_CALL CheckImageData(std::int32_t image, KroDiagnosis* diagnosis) = 0;
    // The attached document's colour profile (image resource 1039): *length
    // gets its size in bytes, 0 when it has none. With bytes null only the
    // size is told; otherwise, when capacity holds it, the profile is read
    // into bytes on a stream of its own (read failed when the stream no
    // longer holds it). A smaller capacity is a bad argument: nothing copied.
    virtual KroResult KRO_CALL GetColorProfile(std::uint8_t* bytes, std::uint32_t capacity, std::uint32_t* length) = 0;

protected:
    ~IKroReaderDiagnostics() = default;
};
