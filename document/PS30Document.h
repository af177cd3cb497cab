// CPS30Document: the decoder state that each reader object carries. The parse
// steps (document/) fill it from a Photoshop 3.0 file through currentStream; the
// format choice and pixel output (pixels/) read it and keep their working values
// in it. Member functions are defined in the file named for their concern.
#pragma once

#include <cstdint>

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

// Conversions the pixel output applies (storeFlags).
enum PS30StoreFlag : std::uint32_t {
    kStore_HighByte = 0x01,
    kStore_ExpandRGBA = 0x02,
    kStore_ExpandRGB = 0x04,
    kStore_DropSurplus = 0x08,
    kStore_CMYKToRGB = 0x20,
    kStore_BitsToRGB = 0x40,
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
};

class CPS30Document {
public:
    CPS30Document();
    ~CPS30Document();
    CPS30Document(const CPS30Document&) = delete;
    CPS30Document& operator=(const CPS30Document&) = delete;

    // ---- state and parse (document/) ----
    KroResult AttachServices(IKroHandles* handleService, IKroMemory* memoryService, IKroHost* hostServices);
    // Forgets everything taken from a file (header, resolution, guides, layers,
    // positions, colour table), so that a newly attached file starts clean.
    void ResetFileState();
    KroResult CheckHeader();
    KroResult ParseDocument(KroPixelFormat* format, KroPixelTypeCount* count, KroPixelTypeList* list);

    KroResult ReadHeader();
    KroResult ReadHeaderInto(PS30Header* header);  // reads and tests the 26 header bytes
    KroResult ReadColorModeData();
    KroResult ReadImageResources();
    KroResult WalkImageResources(const std::uint8_t* data, std::int32_t n);
    KroResult ReadLayerAndMaskInfo();
    KroResult ReadLayerRecord(PS30Layer* layer);
    KroResult ReadRect(std::int32_t* topLeftBottomRight);
    KroResult GetLayerProperties(std::int32_t index, IKroPropertyList** list);

    // Frees the colour table held (if any); both fields become none.
    void ReleaseColorTable();
    // Puts a new, cleared and locked 768-byte colour table in place of the one
    // held. Without a new block the held table stays: kKroErr_OutOfMemory.
    KroResult ReplaceColorTable();
    // Frees the layer array held (if any); no layers remain.
    void ReleaseLayers();

    // ---- format negotiation (pixels/) ----
    std::int32_t ImageChannelCount(std::int32_t image) const;
    KroResult ChooseFormat(std::int32_t image, std::int16_t channels, std::int32_t imageWidth,
                           std::int32_t imageHeight, KroPixelFormat* format, KroPixelTypeCount* count,
                           KroPixelTypeList* list);
    KroResult SelectImage(IKroPropertyList* selector, KroPixelFormat* format, KroPixelTypeCount* count,
                          KroPixelTypeList* list);
    std::int32_t AdjustFormat(std::int32_t chosen, KroPixelFormat* format);

    // ---- pixel output (pixels/) ----
    // Decodes the selected image into a new pixel buffer whose first
    // format.height rows of format.rowBytes bytes are exactly the rows to hand
    // to the receptor. The handle is written before any channel is read and is
    // the caller's to free whatever the result; an image without pixels yields
    // success and no handle.
    KroResult ReadImage(const KroPixelFormat& format, KroHandle* buffer, std::int32_t* rowLengthScratch);

    struct PixelSink;     // the pixel buffer being filled (pixels/PixelSink.h)
    struct ChannelStore;  // where and how one channel is stored (pixels/ChannelStore.h)

    // Reads one row of the channel being decoded (byteCount bytes from the
    // stream) and points *rowSamples at its samples: bytes, or machine-order
    // 16-bit values when sampleBytes is 2.
    KroResult ReadChannelRow(std::uint8_t* packed, std::uint8_t* samples, std::uint32_t byteCount,
                             std::int32_t rowWidth, const std::uint8_t** rowSamples);
    // Read every row of one channel (rowLengths: its row byte counts, big-endian,
    // or null for raw rows) and store them as store says.
    KroResult ReadChannel(const std::uint8_t* rowLengths, const ChannelStore& store, PixelSink& sink);
    KroResult ReadUserMaskChannel(const std::uint8_t* rowLengths, const ChannelStore& store, PixelSink& sink);

    // ---- fields from the file (header: ReadHeader) ----
    std::int16_t channelCount = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int16_t depth = 0;
    std::uint32_t colorMode = 0;
    std::uint8_t* colorTable = nullptr;  // locked address of colorTableHandle
    double resolution = 72.0;
    std::uint16_t compression = 0;       // code of the channel being decoded
    std::int16_t layerCount = 0;
    std::int32_t guideCount = 0;
    PS30Guide guides[kMaxGuides] = {};
    PS30Layer* layers = nullptr;         // layerCount records, from memory
    std::int32_t currentLayer = kCompositeImage;
    std::int32_t layerSectionStart = 0;
    std::int32_t layerDataStart = 0;
    std::uint32_t layerSectionLength = 0;

    // ---- working fields of the pixel output ----
    std::int32_t sourceWidth = 0;
    std::int32_t sourceHeight = 0;
    std::int32_t sourceChannels = 0;
    std::uint32_t storeFlags = 0;
    KroHandle colorTableHandle = nullptr;
    std::uint8_t sampleBytes = 1;  // bytes per decoded sample: 2 only for delivered 16-bit samples
    std::uint8_t invertRows = 0;   // the channel being decoded holds CMYK ink, stored inverted

    // ---- services ----
    IKroMemory* memory = nullptr;    // not counted
    IKroHandles* handles = nullptr;  // counted
    IKroHost* host = nullptr;        // not counted

    std::uint8_t combineAlpha = 0;
    std::uint8_t invertSamples = 0;
    std::uint8_t alphaStored = 0;
};
