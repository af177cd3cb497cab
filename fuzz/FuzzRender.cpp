// Fuzz target: the compositor on any document. The bytes are parsed as the
// later module parses them and, when they parse, rendered from their layers
// into rows of exactly the size promised; every block comes from hostkit's
// handle service, whose leaks end the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "document/DocumentStream.h"
#include "document/PS30Document.h"
#include "hostkit/Environment.h"
#include "hostkit/Stream.h"
#include "render/RenderDocument.h"

namespace {

// Documents past this many pixels are parsed but not rendered: the canvas
// alone would exceed what a fuzzing run may hold.
constexpr std::int64_t kMostPixels = std::int64_t{1} << 22;

class CheckedRows final : public RenderedRows {
public:
    CheckedRows(std::int32_t height, std::size_t rowBytes) : height_(height), rowBytes_(rowBytes) {}
    KroResult PutRows(std::int32_t firstRow, std::int32_t rowCount, const std::uint8_t* rows,
                      std::size_t rowBytes) override {
        if (firstRow != next_ || rowCount <= 0 || firstRow + rowCount > height_ || rowBytes != rowBytes_) std::abort();
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < rowBytes * std::size_t(rowCount); ++i) sum += rows[i];  // every byte readable
        sink_ += sum;
        next_ += rowCount;
        return kKroOk;
    }

private:
    std::int32_t height_;
    std::size_t rowBytes_;
    std::int32_t next_ = 0;
    std::uint32_t sink_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hostkit::Environment env;
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(data, data + size);
    hostkit::Stream* stream = hostkit::Stream::Create(env.sharedAccounting(), hostkit::MemoryBacking(*bytes, bytes));
    stream->Open(0, 0);
    {
        CPS30Document document(kPSDDialect);
        document.AttachServices(&env.handles(), &env.memory(), &env.host());
        DocumentStream documentStream = DocumentStream::Borrowing(stream);
        const PS30Header& header = document.file.header;
        if (document.ParseDocument(documentStream) == kKroOk &&
            std::int64_t{header.width} * header.height <= kMostPixels) {
            const std::size_t rowBytes = std::size_t(header.width) * 4 * (header.depth == 8 ? 1 : 2);
            CheckedRows rows(header.height, rowBytes);
            RenderOptions options;
            options.bandBytes = 1 << 12;
            RenderReport report;
            RenderComposite(document, documentStream, options, rows, &report);
        }
    }
    stream->Close();
    stream->Release();
    if (!env.Clean()) std::abort();
    return 0;
}
