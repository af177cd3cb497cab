/*
 * Decodes whole layers, or single mask and colour channels, by temporarily rewriting the
 * document's selection and layer record, running the pixel output over them and turning its rows
 * into working samples. DecodeLayer and DecodeMask both go through DecodeSelected, which collects
 * the rows in one handle and either adopts that block as the image or converts it with TakeRows.
 * For Lab, DecodeLayer then overwrites the colour components through DecodeStoredChannel, one pass
 * per channel. A SelectionKeeper must be constructed before the record is edited, since it puts
 * back the copy taken at that moment.
 */
#include "render/LayerDecode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>

#include "pixels/FormatAdjust.h"
#include "pixels/FormatChoice.h"
#include "pixels/OutputLayout.h"
#include "pixels/ReadImage.h"

namespace {

// Keeps every delivered row of a layer in one block: the compositor reads a
// layer's rows in any order, while the pixel output hands them over band by band.
class CollectedRows final : public RowDelivery {
public:
    CollectedRows(HostHandle& into, std::int32_t rowBytes) : into_(into), rowBytes_(rowBytes) {}
    KroResult PutRow(std::int32_t row, const std::uint8_t* pixels, std::int32_t rowBytes) override {
        // Row r starts at r * rowBytes_ (row 3 of 400-byte rows at byte 1200), so a row of another
        // length would not fit the block's spacing.
        if (rowBytes != rowBytes_ || row < 0 || into_.Data() == nullptr) return kKroErr_BadFormat;
        std::memcpy(into_.Data() + std::size_t(row) * std::size_t(rowBytes_), pixels, std::size_t(rowBytes));
        return kKroOk;
    }

private:
    // Borrowed from DecodeSelected; the handle must outlive this object.
    HostHandle& into_;
    std::int32_t rowBytes_;
};


// Restores what a decode changes in the document: its selection and the
// layer record's mask switch.
class SelectionKeeper {
public:
    // Copies the whole record, so an edit to any of its fields is undone on every return path.
    // Keepers nest: during a Lab decode the one in DecodeStoredChannel puts back the record as
    // DecodeLayer had set it, and DecodeLayer's own then puts back the original.
    SelectionKeeper(CPS30Document& document, std::int32_t index)
        : document_(document), selection_(document.currentLayer), index_(index), record_(document.layers[index]) {}
    ~SelectionKeeper() {
        document_.currentLayer = selection_;
        document_.layers[index_] = record_;
    }
    // A copy would restore the same record a second time, possibly over later edits.
    SelectionKeeper(const SelectionKeeper&) = delete;
    SelectionKeeper& operator=(const SelectionKeeper&) = delete;

private:
    CPS30Document& document_;
    std::int32_t selection_;
    std::int32_t index_;
    PS30Layer record_;
};

// The sRGB curve undone: 16-bit samples of 32-bit colours back to linear light.
float LinearFromSrgb(float s) { return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f); }

// A borrowed view of the delivered block, valid only while the handle behind rows lives.
struct DeliveredPixels {
    const std::uint8_t* rows = nullptr;
    std::int32_t rowBytes = 0;
    int components = 0;
    int componentBytes = 1;
    // -1 when no alpha was delivered; TakeRows then writes opaque.
    int alphaComponent = -1;
    bool inverted = false;  // ink amounts: the working form holds them as stored (maximum: no ink)
};

// One delivered component of pixel x in row, as a fraction of its maximum.
float DeliveredValue(const DeliveredPixels& pixels, const std::uint8_t* row, std::int32_t x, int component) {
    // Counted in samples, not bytes: component 2 of pixel 5 in a 4-component row is sample 22,
    // which lies at byte 44 when samples are 16-bit.
    const std::size_t at = std::size_t(x) * std::size_t(pixels.components) + std::size_t(component);
    if (pixels.componentBytes == 2) {
        std::uint16_t value;
        // Copied rather than cast, as a byte pointer promises no 16-bit alignment.
        std::memcpy(&value, row + 2 * at, 2);
        return value / 65535.0f;
    }
    return row[at] / 255.0f;
}

// Rows of the delivered layout into the working form.
template <typename Sample>
void TakeRows(const DeliveredPixels& pixels, const WorkForm& form, WorkImage<Sample>& image) {
    const PixelRect rect = image.Rect();
    const int colours = ColourChannelsOf(form.space);
    // Float samples never match: the delivered integers still need scaling and linearising.
    const bool sameBytes = pixels.componentBytes == int(sizeof(Sample)) && !std::is_same_v<Sample, float>;
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        const std::uint8_t* row = pixels.rows + std::size_t(y - rect.top) * std::size_t(pixels.rowBytes);
        Sample* out = image.At(rect.left, y);
        const std::int32_t width = rect.Width();
        // DecodeSelected adopts a block of this layout when its rows are tightly packed, so this
        // copy serves rows whose rowBytes differs from the pixels' own length.
        if (sameBytes && pixels.components == colours + 1 && pixels.alphaComponent == colours && !pixels.inverted) {
            std::memcpy(out, row, std::size_t(width) * std::size_t(colours + 1) * sizeof(Sample));
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x, out += colours + 1) {
            for (int c = 0; c < colours; ++c) {
                // A colour the layout lacks reads as 0, which the inversion below turns into 1, no
                // ink.
                float v = c < pixels.components ? DeliveredValue(pixels, row, x, c) : 0.0f;
                if (pixels.inverted) v = 1.0f - v;
                if constexpr (std::is_same_v<Sample, float>) v = LinearFromSrgb(v);
                out[c] = SampleOf<Sample>(v);
            }
            // Alpha is coverage rather than colour, so it is neither inverted nor linearised.
            out[colours] = pixels.alphaComponent >= 0
                               ? SampleOf<Sample>(DeliveredValue(pixels, row, x, pixels.alphaComponent))
                               : OpaqueSample<Sample>();
        }
    }
}

// Decodes the document's layer `index` as its record now reads, over rect.
template <typename Sample>
KroResult DecodeSelected(CPS30Document& document, DocumentStream& stream, std::int32_t index, const PixelRect& rect,
                         const WorkForm& form, WorkImage<Sample>& image) {
    const PS30Layer& layer = document.layers[index];
    KroPixelFormat format{};
    KroPixelTypeCount count = 0;
    KroPixelTypeList list{};
    KroResult result =
        ChooseFormat(document, index, layer.colorChannelCount, rect.Width(), rect.Height(), &format, &count, &list);
    if (result != kKroOk) return result;
    if (count <= 0) return kKroErr_BadFormat;
    // AdjustFormat and ReadImage are given no index, so the selection has to be set before they
    // run. It is left changed here; the callers' SelectionKeeper puts it back.
    document.currentLayer = index;
    const StoreConversion conversion = AdjustFormat(document, list.pixelTypes[0], &format);
    // AdjustFormat receives format by pointer, so the layout and the block's size are worked out
    // only after it.
    const OutputLayout layout = DeliveredLayout(document, index, format, conversion, rect.Width());
    HostHandle delivered(document.handles);
    // Widened before multiplying: 40000 bytes by 60000 rows is 2.4 billion, past a signed 32-bit
    // integer. A format without rows or bytes allocates nothing.
    if (format.height > 0 && format.rowBytes > 0 &&
        !delivered.Allocate(std::uint64_t(format.rowBytes) * std::uint64_t(format.height)))
        return kKroErr_OutOfMemory;
    {
        // The inner scope ends the band handle and the collector before the working image is
        // allocated.
        HostHandle band(document.handles);
        CollectedRows collect(delivered, format.rowBytes);
        result = ReadImage(document, stream, format, conversion, band, collect, document.file.dialect.bandBytes);
    }
    if (result != kKroOk) return result;
    // Nothing was allocated, so the decode succeeds with image unheld; callers test Held() before
    // touching pixels.
    if (delivered.Get() == nullptr) return kKroOk;
    const std::uint8_t* rows = delivered.Lock();
    if (rows == nullptr) return kKroErr_OutOfMemory;
    // DeliveredValue reads samples of one or two bytes only.
    if (layout.components <= 0 || (layout.componentBytes != 1 && layout.componentBytes != 2) ||
        format.bitsPerComponent < 8)
        return kKroErr_BadFormat;
    // Every condition must hold for the block to serve as the image without conversion. An 8-bit
    // RGB layer 100 pixels wide needs rows of exactly 400 bytes; at 404 it goes through TakeRows
    // instead.
    const bool workingForm = layout.components == form.Channels() && layout.alphaComponent == form.Channels() - 1 &&
                             layout.componentBytes == int(sizeof(Sample)) && !std::is_same_v<Sample, float> &&
                             format.rowBytes == std::int64_t(rect.Width()) * form.Channels() * int(sizeof(Sample)) &&
                             !(form.space == ColourSpace::Cmyk && !layout.storedInks);
    if (workingForm) {  // the delivered rows are the working rows: kept as they are
        // The move hands the block to image, so delivered must not be used after this.
        image.Adopt(std::move(delivered), rect, form.Channels());
        return kKroOk;
    }
    if (!image.Allocate(rect, form.Channels())) return kKroErr_OutOfMemory;

    DeliveredPixels pixels;
    pixels.rows = rows;
    pixels.rowBytes = format.rowBytes;
    pixels.components = layout.components;
    pixels.componentBytes = layout.componentBytes;
    pixels.alphaComponent = layout.alphaComponent;
    // Ink amounts are flipped to the working sense: 20% ink, delivered as 0.2, becomes 0.8.
    pixels.inverted = form.space == ColourSpace::Cmyk && !layout.storedInks;
    TakeRows(pixels, form, image);
    return kKroOk;
}

// Colour channel `id` of layer `index` as stored, into component `id` of
// image (over the layer's rectangle): the record is read as one whose
// transparency is that channel, another colour channel beside it to make
// an image of the mode, the rest passed over by their lengths.
template <typename Sample>
KroResult DecodeStoredChannel(CPS30Document& document, DocumentStream& stream, std::int32_t index, std::int32_t id,
                              const WorkForm& form, WorkImage<Sample>& image) {
    PS30Layer& layer = document.layers[index];
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    int wanted = -1, helper = -1;
    for (int k = 0; k < kept; ++k) {
        // The first match wins; a repeat of the same id can still serve as the helper.
        if (layer.channelIds[k] == id && wanted < 0)
            wanted = k;
        else if (layer.channelIds[k] >= 0 && helper < 0)
            helper = k;
    }
    if (wanted < 0 || helper < 0) return kKroOk;  // a channel not stored stays as delivered
    // Taken before the first edit below, so the copy it restores is the record as the caller left
    // it.
    SelectionKeeper keeper(document, index);
    // For id 1 in a record with ids -1, 0, 1, 2, wanted is 2 and helper is 1, and the ids become
    // -4, 0, -1, -4.
    for (int k = 0; k < kept; ++k) layer.channelIds[k] = k == wanted ? -1 : k == helper ? 0 : -4;
    // A mask left on could be folded into the transparency, and so into the channel's values.
    layer.hasUserMask = 0;
    layer.maskEnabled = 0;
    // The extra one counts the transparency channel; DecodeMask, which has none, passes the
    // colours alone.
    layer.colorChannelCount = static_cast<std::int16_t>(ColourChannelsOf(form.space) + 1);
    WorkImage<Sample> pixels(document.handles);
    const KroResult result = DecodeSelected(document, stream, index, image.Rect(), form, pixels);
    if (result != kKroOk || !pixels.Held()) return result;
    const PixelRect rect = image.Rect();
    const int channels = form.Channels();
    for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
        const Sample* in = pixels.At(rect.left, y);
        Sample* out = image.At(rect.left, y);
        // The channel arrives as alpha, the last component. With 4 channels and id 1, pixel 2's
        // value moves from index 11 to index 9; the other components keep what earlier passes
        // wrote.
        for (std::int32_t x = 0; x < rect.Width(); ++x)
            out[std::size_t(x) * channels + std::size_t(id)] = in[std::size_t(x) * channels + channels - 1];
    }
    return kKroOk;
}

}  // namespace

// Depth is stored before the mode is checked, so form counts only when the result is true. The lab
// flag is set but not cleared, so form must arrive default-constructed.
bool WorkFormOf(const CPS30Document& document, WorkForm* form) {
    const PS30Header& header = document.file.header;
    if (header.depth != 8 && header.depth != 16 && header.depth != 32) return false;
    form->depth = header.depth;
    switch (header.colorMode) {
        case kMode_RGB:
            form->space = ColourSpace::Rgb;
            return true;
        case kMode_Lab:
            // Lab takes the RGB space for its three colour channels; the lab flag is what tells
            // the two apart.
            form->space = ColourSpace::Rgb;
            form->lab = true;
            return header.depth != 32;
        case kMode_Grayscale:
        case kMode_Duotone:
            form->space = ColourSpace::Gray;
            return true;
        case kMode_CMYK:
            form->space = ColourSpace::Cmyk;
            return header.depth != 32;
        default:
            return false;
    }
}

PixelRect LayerRect(const PS30Layer& layer) { return PixelRect{layer.left, layer.top, layer.right, layer.bottom}; }

template <typename Sample>
KroResult DecodeLayer(CPS30Document& document, DocumentStream& stream, std::int32_t index, const WorkForm& form,
                      const DecodeChoice& choice, WorkImage<Sample>& image) {
    // Freed first, so an early return cannot leave an earlier layer's pixels in image.
    image.Free();
    if (index < 0 || index >= document.layerCount || document.layers == nullptr) return kKroErr_BadArgument;
    const PS30Layer& layer = document.layers[index];
    const PixelRect rect = LayerRect(layer);
    // Tested before emptiness, so that a damaged rectangle is reported as an error rather than
    // taken for a layer without pixels.
    if (!rect.Plausible()) return kKroErr_BadFormat;
    if (rect.Empty() || layer.colorChannelCount <= 0) return kKroOk;
    SelectionKeeper keeper(document, index);
    // Must follow the keeper, whose copy has to hold the original switch.
    if (!choice.foldUserMask) document.layers[index].maskEnabled = 0;
    const KroResult result = DecodeSelected(document, stream, index, rect, form, image);
    // Other modes are finished after one pass. Lab goes on only with a held image, which supplies
    // the rectangle and keeps its alpha from this pass.
    if (result != kKroOk || !form.lab || !image.Held()) return result;
    // The colours were delivered as RGB: each Lab channel read again as it is stored.
    for (std::int32_t id = 0; id < 3; ++id) {
        // On failure image stays held with some channels already replaced, so callers must go by
        // the result, not by Held().
        const KroResult channel = DecodeStoredChannel(document, stream, index, id, form, image);
        if (channel != kKroOk) return channel;
    }
    return kKroOk;
}

template <typename Sample>
KroResult DecodeMask(CPS30Document& document, DocumentStream& stream, std::int32_t index, std::int32_t channelId,
                     const PixelRect& maskRect, const WorkForm& form, WorkImage<Sample>& mask) {
    mask.Free();
    if (index < 0 || index >= document.layerCount || document.layers == nullptr) return kKroErr_BadArgument;
    if (!maskRect.Plausible()) return kKroErr_BadFormat;
    if (maskRect.Empty()) return kKroOk;
    PS30Layer& layer = document.layers[index];
    const int kept = std::min<int>(layer.channelCount, kMaxLayerChannels);
    int found = -1;
    // The last match wins when an id repeats, unlike the search in DecodeStoredChannel.
    for (int k = 0; k < kept; ++k)
        if (layer.channelIds[k] == channelId) found = k;
    if (found < 0) return kKroOk;
    SelectionKeeper keeper(document, index);
    // Every other channel is passed over by its length (ids below -2 are not
    // read); the mask is read as the first colour channel of an image of its
    // rectangle, the other colours absent.
    for (int k = 0; k < kept; ++k) layer.channelIds[k] = k == found ? 0 : -4;
    // The record's rectangle has to agree with maskRect, whose width and height DecodeSelected
    // passes to ChooseFormat.
    layer.top = maskRect.top;
    layer.left = maskRect.left;
    layer.bottom = maskRect.bottom;
    layer.right = maskRect.right;
    layer.hasUserMask = 0;
    layer.maskEnabled = 0;
    layer.colorChannelCount = static_cast<std::int16_t>(ColourChannelsOf(form.space));
    WorkImage<Sample> pixels(document.handles);
    const KroResult result = DecodeSelected(document, stream, index, maskRect, form, pixels);
    if (result != kKroOk || !pixels.Held()) return result;
    if (!mask.Allocate(maskRect, 1)) return kKroErr_OutOfMemory;
    for (std::int32_t y = maskRect.top; y < maskRect.bottom; ++y) {
        const Sample* in = pixels.At(maskRect.left, y);
        Sample* out = mask.At(maskRect.left, y);
        // The mask is component 0 of each pixel, so with 4 channels pixel 2 is read from index 8.
        for (std::int32_t x = 0; x < maskRect.Width(); ++x) out[x] = in[std::size_t(x) * form.Channels()];
    }
    return kKroOk;
}

// The template bodies are visible only in this file, so each sample type used elsewhere must be
// instantiated here; a new one needs a line for both functions or callers fail to link.
template KroResult DecodeLayer(CPS30Document&, DocumentStream&, std::int32_t, const WorkForm&, const DecodeChoice&,
                               WorkImage<std::uint8_t>&);
template KroResult DecodeLayer(CPS30Document&, DocumentStream&, std::int32_t, const WorkForm&, const DecodeChoice&,
                               WorkImage<std::uint16_t>&);
template KroResult DecodeLayer(CPS30Document&, DocumentStream&, std::int32_t, const WorkForm&, const DecodeChoice&,
                               WorkImage<float>&);
template KroResult DecodeMask(CPS30Document&, DocumentStream&, std::int32_t, std::int32_t, const PixelRect&,
                              const WorkForm&, WorkImage<std::uint8_t>&);
template KroResult DecodeMask(CPS30Document&, DocumentStream&, std::int32_t, std::int32_t, const PixelRect&,
                              const WorkForm&, WorkImage<std::uint16_t>&);
template KroResult DecodeMask(CPS30Document&, DocumentStream&, std::int32_t, std::int32_t, const PixelRect&,
                              const WorkForm&, WorkImage<float>&);
