// The compositor of documents: a parsed document's layers rendered, as
// Photoshop composites them, into straight RGBA rows handed over band by band.
#pragma once

#include <cstddef>
#include <cstdint>

#include "document/DocumentStream.h"
#include "document/PS30Document.h"
#include "host/KroInterfaces.h"

// Rows of the rendered composite, handed over band by band, top to bottom.
class RenderedRows {
public:
    virtual KroResult PutRows(std::int32_t firstRow, std::int32_t rowCount, const std::uint8_t* rows,
                              std::size_t rowBytes) = 0;  // a non-Ok result ends the rendering with it
protected:
    ~RenderedRows() = default;
};

struct RenderOptions {
    const std::uint8_t* hiddenLayers = nullptr;  // per layer record index: nonzero hides it
    std::int32_t hiddenCount = 0;
    std::int64_t bandBytes = std::int64_t{4} << 20;  // about this many bytes of output rows per band
};

// What the renderer left out, by kind (RenderReport::skippedFeatures).
enum RenderSkip : std::uint32_t {
    kRenderSkip_Adjustment = 0x01,      // an adjustment layer: its function is not applied
    kRenderSkip_Effects = 0x02,         // layer effects: the layer is drawn without them
    kRenderSkip_FillWithoutPixels = 0x04,  // a fill layer that stores no pixels
    kRenderSkip_NoPixels = 0x08,        // another layer with content but no stored pixels
    kRenderSkip_UnknownMode = 0x10,     // a blend mode key the compositor does not know: drawn as normal
    kRenderSkip_Undecodable = 0x20,     // pixels the pixel output cannot deliver for this colour mode
    kRenderSkip_VectorOnly = 0x40,      // a vector mask the file stores no pixels of
};

// An adjustment the renderer did not apply, by name, and why (static strings; why may be empty).
struct UndrawnAdjustment {
    const char* name = nullptr;
    const char* why = nullptr;
};

struct RenderReport {                // what the renderer could not draw (for info/probe)
    static constexpr int kMostAdjustments = 16;  // distinct (name, why) pairs kept
    std::int32_t skippedLayers = 0;  // layers left out (no stored pixels, unknown content)
    std::int32_t firstSkipped = -1;
    std::uint32_t skippedFeatures = 0;  // RenderSkip bits
    // What of the layers' styles was not drawn (kUndrawn* bits of render/effects/StyledLayer.h).
    std::uint32_t undrawnStyle = 0;
    UndrawnAdjustment adjustments[kMostAdjustments];
    std::int32_t adjustmentCount = 0;
    std::int32_t adjustmentsOmitted = 0;  // distinct pairs beyond kMostAdjustments
};

// Renders the parsed document's layers (the stream is the attached document's, positioned
// anywhere) into straight (unpremultiplied) RGBA rows, 8 bits per sample for 8-bit documents,
// 16 bits for 16- and 32-bit ones (16-bit samples in the byte order the module delivers type-6
// rows in), rendered in the document's colour space and converted to RGB as the module's rules
// say (CMYK by multiplication, Lab as for delivery, gray replicated).
KroResult RenderComposite(CPS30Document& document, DocumentStream& stream, const RenderOptions& options,
                          RenderedRows& out, RenderReport* report);
