// IKroCompositeRendering: an optional interface of the reader that delivers
// the composite rendered from the document's layers on request, also where
// the file stores a real composite, with chosen layers left out, and says
// what the renderer could not draw. Like the diagnostics, no host of the
// format asks for it: it is reached only by QueryInterface on a reader with
// its own identifier, and asking for it changes nothing the reader's other
// operations do.
//
// The report is plain and fixed in layout, the same on each side of a 32-bit
// DLL boundary.
#pragma once

#include <cstdint>

#include "host/KroGuid.h"
#include "host/KroInterfaces.h"

inline constexpr KroGuid IID_IKroCompositeRendering{
    0xe73418e5, 0xff5f, 0x4dc9, {0xb4, 0xad, 0x48, 0x02, 0x11, 0x82, 0x24, 0x74}};

// What the renderer left out of a rendering, by kind.
enum KroRenderSkip : std::uint32_t {
    kKroRenderSkip_Adjustment = 1u << 0,         // adjustment layers: their function is not applied
    kKroRenderSkip_Effects = 1u << 1,            // layer effects: layers drawn without them
    kKroRenderSkip_FillWithoutPixels = 1u << 2,  // fill layers that store no pixels
    kKroRenderSkip_NoPixels = 1u << 3,           // other layers with content but no stored pixels
    kKroRenderSkip_UnknownMode = 1u << 4,        // blend modes the renderer does not know: drawn as normal
    kKroRenderSkip_Undecodable = 1u << 5,        // layer pixels that cannot be decoded in the colour mode
    kKroRenderSkip_VectorOnly = 1u << 6,         // vector masks the file stores no pixels of
};

struct KroRenderReport {
    std::int32_t rendered;         // nonzero: the transfer delivered a composite rendered from the layers
    std::int32_t skippedLayers;    // layers left out (hidden ones not counted)
    std::int32_t firstSkipped;     // the first of them, -1 for none
    std::uint32_t skippedFeatures; // KroRenderSkip bits
};
static_assert(sizeof(KroRenderReport) == 16);

// What the renderer could not draw of the last transfer, by name: the parts
// of layer styles it left out ("bevel and emboss", "noise") and the
// adjustments it did not apply, each with why ("Exposure" and "not drawn in
// CMYK"). Each list is its names one after another, each ended by a newline;
// an adjustment's name and reason are parted by a tab. A name is listed once;
// names that do not fit are counted in `omitted`. Plain text of the module's
// own (ASCII), NUL-terminated.
inline constexpr int kKroRenderNamesBytes = 248;

struct KroRenderNames {
    std::int32_t rendered;  // nonzero: the last transfer delivered a composite rendered from the layers
    std::int32_t omitted;   // names left out for want of room
    char effects[kKroRenderNamesBytes];
    char adjustments[kKroRenderNamesBytes];
};
static_assert(sizeof(KroRenderNames) == 8 + 2 * kKroRenderNamesBytes);

class IKroCompositeRendering : public IKroUnknown {
public:
    // Transfers the composite image rendered from the layers, offered and
    // delivered as a placeholder composite is (RGBA first, then the stored
    // composite's types; without alpha, flattened over white), whatever layer
    // is selected and whether or not the file stores a real composite.
    // hiddenLayers[i] nonzero leaves layer i out (hiddenCount entries; layers
    // past them are shown; null for none hidden). report, when not null, gets
    // what the renderer could not draw (rendered 0 when the transfer failed
    // before rendering).
    virtual KroResult KRO_CALL TransferRendered(IKroPixelReceptor* receptor, const KroGuid& receptorId,
                                                const std::uint8_t* hiddenLayers, std::int32_t hiddenCount,
                                                KroRenderReport* report) = 0;
    // The report of the reader's last transfer (TransferPixels or
    // TransferRendered): rendered 0 when it delivered no rendered composite.
    virtual KroResult KRO_CALL GetRenderReport(KroRenderReport* report) = 0;
    // The names of what the last transfer's renderer could not draw (all
    // empty, rendered 0, when it delivered no rendered composite). Added after
    // the calls above, which keep their places.
    virtual KroResult KRO_CALL GetUndrawnNames(KroRenderNames* names) = 0;

protected:
    ~IKroCompositeRendering() = default;
};
