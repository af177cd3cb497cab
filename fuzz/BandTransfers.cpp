/*
 * Decodes the composite and the first layers of a document twice per pixel type, once in small
 * bands and once in a single band, and aborts on any disagreement. TransferInBands sets up the
 * environment, TransferDocument parses and selects images, TransferEveryType compares, and
 * TransferOnce runs one decode into a KeptRows. The document and environment are shared by all
 * transfers, while each transfer opens its own stream. Callers must have checked the input with
 * IsBandInput first.
 */
#include "fuzz/BandTransfers.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <memory>
#include <vector>

#include "document/PS30Document.h"
#include "hostkit/Environment.h"
#include "hostkit/Stream.h"
#include "pixels/FormatAdjust.h"
#include "pixels/FormatChoice.h"
#include "pixels/ReadImage.h"

namespace fuzzrows {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kRequestCeiling = std::uint64_t{16} << 20;
constexpr std::uint64_t kPixelCap = std::uint64_t{1} << 20;  // larger images are not transferred
// Bounds the layer index, so skipped layers count towards it too; the composite comes on top.
constexpr std::int32_t kMostImages = 8;

// Rows kept as delivered, each checked to follow the one before.
class KeptRows final : public RowDelivery {
public:
    explicit KeptRows(std::int32_t rowBytes) : rowBytes_(rowBytes) {}
    // Since rows must arrive in order from 0 and at one length, comparing two bytes vectors later
    // compares the images row by row.
    KroResult PutRow(std::int32_t row, const std::uint8_t* pixels, std::int32_t rowBytes) override {
        if (row != rows_ || rowBytes != rowBytes_) std::abort();
        ++rows_;
        bytes.insert(bytes.end(), pixels, pixels + rowBytes);
        return kKroOk;
    }
    Bytes bytes;

private:
    std::int32_t rowBytes_;
    std::int32_t rows_ = 0;
};

// One operation's stream over the document's bytes.
class OperationStream {
public:
    OperationStream(hostkit::Environment& env, const Bytes& bytes)
        : stream_(hostkit::Stream::Create(env.sharedAccounting(), hostkit::MemoryBacking(bytes, nullptr))) {
        opened_ = stream_->Open(0, 0) == kKroOk;
        // The union keeps document_ from being constructed by itself; it exists only after a
        // successful open, so Get may be called only when Opened is true.
        if (opened_) ::new (&document_) DocumentStream(DocumentStream::Borrowing(stream_));
    }
    ~OperationStream() {
        if (opened_) {
            // The wrapper borrows stream_, so it goes before the stream is closed and released.
            document_.~DocumentStream();
            stream_->Close();
        }
        stream_->Release();
    }
    OperationStream(const OperationStream&) = delete;
    OperationStream& operator=(const OperationStream&) = delete;
    bool Opened() const { return opened_; }
    DocumentStream& Get() { return document_; }

private:
    hostkit::Stream* stream_;
    bool opened_ = false;
    union {
        DocumentStream document_;
    };
};

KroResult TransferOnce(hostkit::Environment& env, CPS30Document& document, const Bytes& bytes,
                       const KroPixelFormat& format, const StoreConversion& conversion, std::int64_t bandBytes,
                       KeptRows& rows) {
    OperationStream stream(env, bytes);
    if (!stream.Opened()) return kKroErr_ReadFailed;
    HostHandle buffer(&env.handles());
    const KroResult result = ReadImage(document, stream.Get(), format, conversion, buffer, rows, bandBytes);
    // Checked on failure as well as success: ReadImage must give its band back on every path.
    if (buffer.Get() != nullptr) std::abort();  // a band left held
    return result;
}

// The selected image in every type offered: in bands, then in one band;
// false after an allocation failure.
bool TransferEveryType(hostkit::Environment& env, CPS30Document& document, const Bytes& bytes,
                       const KroPixelFormat& described, KroPixelTypeCount count, const KroPixelTypeList& list,
                       std::int64_t bandBytes) {
    // Negative sides count as 0, because the cast would turn them into huge values. An image that
    // is too large returns true, so the caller goes on to the next one.
    if (static_cast<std::uint64_t>(described.width > 0 ? described.width : 0) *
            static_cast<std::uint64_t>(described.height > 0 ? described.height : 0) >
        kPixelCap)
        return true;
    // The second bound keeps the index inside the list's array even if count is larger than its
    // capacity.
    for (KroPixelTypeCount k = 0; k < count && k < static_cast<KroPixelTypeCount>(std::size(list.pixelTypes)); ++k) {
        // Each type starts from a fresh copy, since AdjustFormat changes the format. The row
        // buffers below need the adjusted rowBytes.
        KroPixelFormat format = described;
        const StoreConversion conversion = AdjustFormat(document, list.pixelTypes[k], &format);
        KeptRows banded(format.rowBytes), whole(format.rowBytes);
        const KroResult inBands = TransferOnce(env, document, bytes, format, conversion, bandBytes, banded);
        // An allocation failure gives back the colour table: the next
        // transfer would not be the same one.
        if (inBands == kKroErr_OutOfMemory) return false;
        const KroResult oneBand = TransferOnce(env, document, bytes, format, conversion, INT64_MAX, whole);
        if (inBands != oneBand) std::abort();
        // Rows are compared only after success; for failed transfers just the result codes must
        // agree.
        if (inBands == kKroOk && banded.bytes != whole.bytes) std::abort();
    }
    return true;
}

void TransferDocument(hostkit::Environment& env, const Bytes& bytes, std::int64_t bandBytes) {
    CPS30Document document(kPSDDialect);
    document.AttachServices(&env.handles(), &env.memory(), &env.host());
    KroPixelFormat format{};
    KroPixelTypeCount count = 0;
    KroPixelTypeList list{};
    {
        // This stream lives only for parsing and describing; the inner scope closes it before the
        // transfers open theirs.
        OperationStream stream(env, bytes);
        if (!stream.Opened() || document.ParseDocument(stream.Get()) != kKroOk) return;
        if (DescribeComposite(document, &format, &count, &list) != kKroOk) return;
    }
    if (!TransferEveryType(env, document, bytes, format, count, list, bandBytes)) return;
    for (std::int32_t layer = 0; layer < document.layerCount && layer < kMostImages; ++layer) {
        IKroPropertyList* selector = nullptr;
        if (document.GetLayerProperties(layer, &selector) != kKroOk || selector == nullptr) continue;
        const KroResult selected = SelectImage(document, selector, &format, &count, &list);
        selector->Release();
        // A layer that cannot be selected is skipped, but an allocation failure during a transfer
        // ends the whole run.
        if (selected == kKroOk && !TransferEveryType(env, document, bytes, format, count, list, bandBytes)) return;
    }
}

}  // namespace

bool IsBandInput(const std::uint8_t* data, std::size_t size) {
    // Five bytes are the budget byte plus the four compared here; the size test must come first.
    return size >= 5 && std::memcmp(data + 1, "8BPS", 4) == 0;
}

void TransferInBands(const std::uint8_t* data, std::size_t size) {
    hostkit::Environment env;
    env.memory().SetCeiling(kRequestCeiling);
    env.handles().SetCeiling(kRequestCeiling);
    env.handles().SetFillByte(0xCD);
    const Bytes bytes(data + 1, data + size);
    // The added 1 keeps the budget above zero: byte 0 gives 1 and byte 255 gives 2041.
    TransferDocument(env, bytes, std::int64_t{data[0]} * 8 + 1);
    // TransferDocument has returned, so its document is already destroyed and anything still held
    // counts as a leak.
    if (!env.Clean()) std::abort();  // something leaked or stayed locked
}

}  // namespace fuzzrows
