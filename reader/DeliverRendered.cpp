// The composite rendered from the layers: for a placeholder composite (the
// version info says the file holds no real merged data) in the module that
// renders those, and on request through the rendering interface. The renderer
// hands its rows over band by band; each row is converted into the chosen
// format (where it differs) and put, so the transfer holds one band and one
// delivered row at a time.
#include <algorithm>

#include "document/Failure.h"
#include "host/ReaderFormat.h"
#include "pixels/RenderedComposite.h"
#include "reader/Reader.h"
#include "reader/UndrawnNames.h"
#include "render/RenderDocument.h"

namespace {

constexpr int kMostEndRequests = 64;  // as a transfer of the stored images asks End again

// The renderer's rows into the receptor, converted where the chosen format
// differs from the rendered one.
class DeliveredRows final : public RenderedRows {
public:
    DeliveredRows(IKroPixelReceptor* receptor, const RenderedLayout& layout, std::int32_t height,
                  std::uint8_t* rowBuffer) noexcept
        : receptor_(receptor), layout_(layout), height_(height), rowBuffer_(rowBuffer) {}

    KroResult PutRows(std::int32_t firstRow, std::int32_t rowCount, const std::uint8_t* rows,
                      std::size_t rowBytes) override {
        const bool within = firstRow >= 0 && rowCount >= 0 && rowCount <= height_ - firstRow;
        const bool rowsGiven = rows != nullptr || rowCount == 0;
        if (!within || !rowsGiven || rowBytes < static_cast<std::size_t>(layout_.inputRowBytes)) {
            return kKroErr_BadFormat;
        }
        for (std::int32_t k = 0; k < rowCount; ++k) {
            const std::uint8_t* row = rows + static_cast<std::size_t>(k) * rowBytes;
            if (!layout_.Unchanged()) {
                ConvertRenderedRow(layout_, row, rowBuffer_);
                row = rowBuffer_;
            }
            const KroResult result = receptor_->PutRow(firstRow + k, row, layout_.outputRowBytes);
            if (result != kKroOk) {
                receptorRefused_ = true;
                return result;
            }
        }
        return kKroOk;
    }

    // The rendering ended by the receptor's result, not by the document's.
    bool ReceptorRefused() const noexcept { return receptorRefused_; }

private:
    IKroPixelReceptor* receptor_;
    const RenderedLayout& layout_;
    std::int32_t height_;
    std::uint8_t* rowBuffer_;
    bool receptorRefused_ = false;
};

// The renderer's bits are the interface's, one for one.
static_assert(std::uint32_t{kRenderSkip_Adjustment} == kKroRenderSkip_Adjustment);
static_assert(std::uint32_t{kRenderSkip_Effects} == kKroRenderSkip_Effects);
static_assert(std::uint32_t{kRenderSkip_FillWithoutPixels} == kKroRenderSkip_FillWithoutPixels);
static_assert(std::uint32_t{kRenderSkip_NoPixels} == kKroRenderSkip_NoPixels);
static_assert(std::uint32_t{kRenderSkip_UnknownMode} == kKroRenderSkip_UnknownMode);
static_assert(std::uint32_t{kRenderSkip_Undecodable} == kKroRenderSkip_Undecodable);
static_assert(std::uint32_t{kRenderSkip_VectorOnly} == kKroRenderSkip_VectorOnly);

// Bits the interface does not name yet pass on as they are.
std::uint32_t SkipsOf(std::uint32_t features) { return features; }

KroRenderReport ToRecord(const RenderReport& report) {
    KroRenderReport record{};
    record.rendered = 1;
    record.skippedLayers = report.skippedLayers;
    record.firstSkipped = report.firstSkipped;
    record.skippedFeatures = SkipsOf(report.skippedFeatures);
    return record;
}

// Restores the reader's selection when a rendering on request, which always
// renders the composite, is over.
class CompositeSelection {
public:
    explicit CompositeSelection(KroPtr<IKroPropertyList>& selector) noexcept
        : selector_(selector), kept_(std::move(selector)) {}
    ~CompositeSelection() { selector_ = std::move(kept_); }
    CompositeSelection(const CompositeSelection&) = delete;
    CompositeSelection& operator=(const CompositeSelection&) = delete;

private:
    KroPtr<IKroPropertyList>& selector_;
    KroPtr<IKroPropertyList> kept_;
};

}  // namespace

bool CPS30Agent_IKroReader::AnswerRendering(const KroGuid& iid, void** out) noexcept {
    if (out == nullptr || !KroGuidEqual(iid, IID_IKroCompositeRendering)) {
        return false;
    }
    rendering_.AddRef();
    *out = static_cast<IKroCompositeRendering*>(&rendering_);
    return true;
}

bool CPS30Agent_IKroReader::RendersSelectedComposite() const noexcept {
    const PS30FileDescription& file = document_.file;
    return file.dialect.rendersPlaceholderComposite && file.placeholderComposite && document_.layerCount > 0 &&
           document_.currentLayer == kCompositeImage;
}

KroResult CPS30Agent_IKroReader::DeliverRendered(DocumentStream& stream, IKroPixelReceptor* receptor,
                                                 HostHandle& buffer, const std::uint8_t* hidden,
                                                 std::int32_t hiddenCount) noexcept {
    const KroPixelFormat stored = pixelFormat_;
    OfferRenderedComposite(document_, stored, typeCount_, candidates_, &pixelFormat_, &typeCount_, &candidates_);
    std::int32_t ignored = 0;
    KroResult result = receptor->Begin(typeCount_, &candidates_, 1, &pixelFormat_, 0, 1, &ignored);
    if (result != kKroOk) return result;

    // A type the offer did not hold is delivered as the rendered RGBA, as a
    // stored image is delivered in its native type.
    RenderedLayout layout;
    if (AdjustRenderedFormat(document_, candidates_.pixelTypes[0], stored, &pixelFormat_, &layout) != kKroOk &&
        AdjustRenderedFormat(document_, RenderedRgbaType(document_), stored, &pixelFormat_, &layout) != kKroOk) {
        return document_.diagnostics.Fail(Failure::kUndeliverable, kKroSection_Composite, kKroSubject_Data, 0, 0);
    }
    result = receptor->SetFormat(&pixelFormat_);
    if (result != kKroOk) return result;
    if (!layout.Unchanged() && !buffer.Allocate(static_cast<std::uint64_t>(layout.outputRowBytes))) {
        return document_.diagnostics.Fail(Failure::kNoMemory, kKroSection_Composite, kKroSubject_Data, 0, 0);
    }
    RenderOptions options;
    options.hiddenLayers = hidden;
    options.hiddenCount = hidden == nullptr ? 0 : std::min<std::int32_t>(hiddenCount, document_.layerCount);
    RenderReport report;
    DeliveredRows rows(receptor, layout, pixelFormat_.height, buffer.Data());
    result = RenderComposite(document_, stream, options, rows, &report);
    renderReport_ = ToRecord(report);
    renderNames_ = UndrawnNamesOf(report);
    if (result != kKroOk) {
        if (!rows.ReceptorRefused()) PlaceImageFailure(result);
        return result;
    }
    return receptor->End();
}

KroResult KRO_CALL CPS30Agent_IKroReader::RenderingInterface::TransferRendered(IKroPixelReceptor* receptor,
                                                                          const KroGuid& receptorId,
                                                                          const std::uint8_t* hiddenLayers,
                                                                          std::int32_t hiddenCount,
                                                                          KroRenderReport* report) noexcept {
    CPS30Agent_IKroReader& reader = reader_;
    reader.BeginOperation();
    reader.renderReport_ = KroRenderReport{};
    reader.renderNames_ = KroRenderNames{};
    const auto finish = [&](KroResult result) {
        if (report != nullptr) *report = reader.renderReport_;
        return reader.EndOperation(result);
    };
    if (!KroGuidEqual(receptorId, kUnderstoodReceptor) || receptor == nullptr || hiddenCount < 0) {
        return finish(kKroErr_BadArgument);
    }
    if (!reader.dataObject_) {
        return finish(reader.document_.diagnostics.Fail(Failure::kNoDataObject, kKroSection_None, kKroSubject_None, 0, 0));
    }
    if (!reader.handleService_) return finish(kKroErr_NoInterface);

    CompositeSelection composite(reader.selector_);
    DocumentStream stream;
    HostHandle buffer(reader.handleService_.Get());  // freed before the stream is closed
    KroResult result = reader.OpenDocumentStream(stream);
    if (result == kKroOk) result = reader.ParseAndSelect(stream);
    if (result == kKroOk) result = reader.DeliverRendered(stream, receptor, buffer, hiddenLayers, hiddenCount);
    for (int asked = 0; result == kKroErr_ReceptorStop && asked < kMostEndRequests; ++asked) {
        result = receptor->End();
    }
    return finish(result);
}

KroResult KRO_CALL CPS30Agent_IKroReader::RenderingInterface::GetRenderReport(KroRenderReport* report) noexcept {
    if (report == nullptr) return kKroErr_BadArgument;
    *report = reader_.renderReport_;
    return kKroOk;
}

KroResult KRO_CALL CPS30Agent_IKroReader::RenderingInterface::GetUndrawnNames(KroRenderNames* names) noexcept {
    if (names == nullptr) return kKroErr_BadArgument;
    *names = reader_.renderNames_;
    return kKroOk;
}
