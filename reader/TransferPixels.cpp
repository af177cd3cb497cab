// TransferPixels: parse the document again, decode the selected image into one
// pixel buffer and hand it to the receptor row by row.
#include "document/CurrentStream.h"
#include "frame/ReaderFormat.h"
#include "reader/CurrentStreamScope.h"
#include "reader/Reader.h"

namespace {

// The transfer's pixel buffer, freed whatever the transfer's result (also
// while locked: the handle service allows that).
class PixelBuffer {
public:
    explicit PixelBuffer(IKroHandles* handles) : handles_(handles) {}
    ~PixelBuffer() {
        if (handle_ != nullptr) {
            handles_->DisposeHandle(handle_);
        }
    }
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    KroHandle* Place() { return &handle_; }
    KroHandle Get() const { return handle_; }

private:
    IKroHandles* handles_;
    KroHandle handle_ = nullptr;
};

}  // namespace

KroResult CPS30Agent_IKroReader::DeliverRows(IKroPixelReceptor* receptor, KroHandle buffer) noexcept {
    if (buffer == nullptr) {
        return kKroOk;  // an image without pixels has no rows
    }
    const auto* const firstRow = static_cast<const std::uint8_t*>(handleService_->LockHandle(buffer));
    if (firstRow == nullptr) {
        return kKroErr_OutOfMemory;
    }
    const std::int32_t rowBytes = pixelFormat_.rowBytes;
    if (rowBytes < 0) {
        return kKroErr_BadFormat;
    }
    // Row numbers and offsets are wide enough for every row of a tall image.
    for (std::int32_t row = 0; row < pixelFormat_.height; ++row) {
        const std::uint8_t* const address = firstRow + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowBytes);
        const KroResult result = receptor->PutRow(row, address, rowBytes);
        if (result != kKroOk) {
            return result;
        }
    }
    return kKroOk;
}

KroResult CPS30Agent_IKroReader::DecodeAndDeliver(IKroPixelReceptor* receptor, KroHandle* buffer) noexcept {
    KroResult result = OpenDocumentStream(&currentStream);
    if (result != kKroOk) {
        return result;
    }
    // The parse rebuilds the layer records, so the selection is made again on them.
    result = document_.ParseDocument(&pixelFormat_, &typeCount_, &candidates_);
    if (result == kKroOk) {
        result = document_.SelectImage(selector_, &pixelFormat_, &typeCount_, &candidates_);
    }
    if (result == kKroOk) {
        std::int32_t ignored = 0;
        result = receptor->Begin(typeCount_, &candidates_, 1, &pixelFormat_, 0, 1, &ignored);
    }
    if (result != kKroOk) {
        return result;
    }
    document_.AdjustFormat(candidates_.pixelTypes[0], &pixelFormat_);  // cannot fail
    result = receptor->SetFormat(&pixelFormat_);
    if (result == kKroOk) {
        std::int32_t rowLengthScratch = 0;
        result = document_.ReadImage(pixelFormat_, buffer, &rowLengthScratch);
    }
    if (result == kKroOk) {
        result = DeliverRows(receptor, *buffer);
    }
    return result == kKroOk ? receptor->End() : result;
}

KroResult KRO_CALL CPS30Agent_IKroReader::TransferPixels(IKroPixelReceptor* receptor,
                                                         const KroGuid& receptorId) noexcept {
    if (!KroGuidEqual(receptorId, kUnderstoodReceptor) || receptor == nullptr) {
        return kKroErr_BadArgument;
    }
    if (dataObject_ == nullptr) {
        return kKroErr_OutOfMemory;  // as opening the stream would report
    }
    if (handleService_ == nullptr) {
        return kKroErr_NoInterface;  // no pixel buffer can be made: open nothing
    }
    CurrentStreamScope streamScope;
    PixelBuffer buffer(handleService_);  // freed before the stream is closed

    KroResult result = DecodeAndDeliver(receptor, buffer.Place());
    // A receptor's stop request ends the transfer with End, asked again for as
    // long as End itself asks to stop.
    while (result == kKroErr_ReceptorStop) {
        result = receptor->End();
    }
    return result;
}
