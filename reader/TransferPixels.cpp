// TransferPixels: parse the document again (or check it against the layout the
// attach kept), decode the selected image (a band of rows at a time, or into
// one pixel buffer) and hand it to the receptor row by row.
#include "document/Failure.h"
#include "host/ReaderFormat.h"
#include "pixels/FormatAdjust.h"
#include "pixels/FormatChoice.h"
#include "pixels/ReadImage.h"
#include "reader/Reader.h"

namespace {

// How many times End is asked again while it keeps asking to stop: a receptor
// that never stops asking must not keep the transfer forever.
constexpr int kMostEndRequests = 64;

// The receptor as the pixel output's delivery; it remembers a refusal, which
// is the receptor's own result and no failure of the image.
class ReceptorRows final : public RowDelivery {
public:
    explicit ReceptorRows(IKroPixelReceptor* receptor) : receptor_(receptor) {}
    KroResult PutRow(std::int32_t row, const std::uint8_t* pixels, std::int32_t rowBytes) override {
        const KroResult result = receptor_->PutRow(row, pixels, rowBytes);
        refused_ = refused_ || result != kKroOk;
        return result;
    }
    bool Refused() const { return refused_; }

private:
    IKroPixelReceptor* receptor_;
    bool refused_ = false;
};

}  // namespace

// The pixel output's failure placed in the selected image: a channel's rows
// that ran out (which one, the image data check finds against the stream's
// end), or a buffer or format it could not have.
void CPS30Agent_IKroReader::PlaceImageFailure(KroResult result) noexcept {
    const bool layer = document_.currentLayer >= 0;
    Diagnosis diagnosis;
    diagnosis.section = layer ? kKroSection_LayerChannel : kKroSection_Composite;
    diagnosis.layer = layer ? document_.currentLayer : kKroNoLayer;
    diagnosis.subject = kKroSubject_Data;
    if (result == kKroErr_ReadFailed) {
        diagnosis.cause = Failure::kTruncated;
    } else if (result == kKroErr_OutOfMemory) {
        diagnosis.cause = Failure::kNoMemory;
    } else if (result == kKroErr_BadFormat) {
        diagnosis.cause = Failure::kUndeliverable;
    } else {
        return;
    }
    if (!layer) {
        const PS30FileDescription& file = document_.file;
        diagnosis.offset = std::uint64_t(std::uint32_t(file.layerSectionStart)) + file.layerSectionLength;
    }
    document_.diagnostics.Fail(diagnosis);
}

// On a layout the attach kept, the stream is checked against it and the
// selected layer's record compared; otherwise, or where they differ, the whole
// document is parsed again, the layer records rebuilt and the selection made
// again on them.
KroResult CPS30Agent_IKroReader::ParseAndSelect(DocumentStream& stream) noexcept {
    const bool kept = document_.file.layoutKept;
    if (kept) {
        bool matches = false;
        KroResult result = document_.ReparseOnKeptLayout(stream, matches);
        if (result == kKroOk && matches) result = DescribeComposite(document_, &pixelFormat_, &typeCount_, &candidates_);
        if (result != kKroOk) return result;
        if (matches) {
            result = SelectImage(document_, selector_.Get(), &pixelFormat_, &typeCount_, &candidates_);
            const std::int32_t layer = document_.currentLayer;
            if (layer >= 0) {
                const KroResult checked = document_.CheckKeptRecord(stream, layer, matches);
                if (checked != kKroOk) return checked;
            }
            if (matches) return result;
        }
        // The stream is not the kept layout: the whole parse from the start.
        document_.diagnostics.BeginOperation();
        result = stream.Seek(0);
        if (result != kKroOk) return result;
    }
    KroResult result = ParseAndDescribe(stream);
    if (result == kKroOk) document_.KeepLayerLayout();
    if (result == kKroOk) result = SelectImage(document_, selector_.Get(), &pixelFormat_, &typeCount_, &candidates_);
    return result;
}

KroResult CPS30Agent_IKroReader::DecodeAndDeliver(DocumentStream& stream, IKroPixelReceptor* receptor,
                                                  HostHandle& buffer) noexcept {
    KroResult result = OpenDocumentStream(stream);
    if (result != kKroOk) {
        return result;
    }
    result = ParseAndSelect(stream);
    if (result == kKroOk && RendersSelectedComposite()) return DeliverRendered(stream, receptor, buffer, nullptr, 0);
    if (result == kKroOk) {
        std::int32_t ignored = 0;
        result = receptor->Begin(typeCount_, &candidates_, 1, &pixelFormat_, 0, 1, &ignored);
    }
    if (result != kKroOk) {
        return result;
    }
    const StoreConversion conversion = AdjustFormat(document_, candidates_.pixelTypes[0], &pixelFormat_);
    result = receptor->SetFormat(&pixelFormat_);
    if (result == kKroOk) {
        ReceptorRows rows(receptor);
        result = ReadImage(document_, stream, pixelFormat_, conversion, buffer, rows, document_.file.dialect.bandBytes);
        if (result != kKroOk && !rows.Refused()) PlaceImageFailure(result);
    }
    return result == kKroOk ? receptor->End() : result;
}

KroResult KRO_CALL CPS30Agent_IKroReader::TransferPixels(IKroPixelReceptor* receptor,
                                                         const KroGuid& receptorId) noexcept {
    BeginOperation();
    renderReport_ = KroRenderReport{};
    renderNames_ = KroRenderNames{};
    if (!KroGuidEqual(receptorId, kUnderstoodReceptor) || receptor == nullptr) {
        return EndOperation(kKroErr_BadArgument);
    }
    if (!dataObject_) {
        // as opening the stream would report
        return EndOperation(document_.diagnostics.Fail(Failure::kNoDataObject, kKroSection_None, kKroSubject_None, 0, 0));
    }
    if (!handleService_) {
        return EndOperation(kKroErr_NoInterface);  // no pixel buffer can be made: open nothing
    }
    DocumentStream stream;
    HostHandle buffer(handleService_.Get());  // freed before the stream is closed

    KroResult result = DecodeAndDeliver(stream, receptor, buffer);
    // A receptor's stop request ends the transfer with End, asked again (a
    // bounded number of times) for as long as End itself asks to stop.
    for (int asked = 0; result == kKroErr_ReceptorStop && asked < kMostEndRequests; ++asked) {
        result = receptor->End();
    }
    return EndOperation(result);
}
