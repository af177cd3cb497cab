// Fuzz target: the adjustment layers' settings and their kernels.
//
// Input: byte 0 picks a kind's key (its value modulo the number of kinds);
// byte 1 bit 0 set reads the rest as a layer record's information blocks
// (the walk that finds the adjustment among them), clear as one block's data
// of that key. Whatever parses is then applied to a row of every colour space
// at 8 bits, 16 bits and in floats, the row's samples taken from the input.
// A failure must leave no settings behind and name a place within the input;
// the rows are exactly as large as their contract asks, so the sanitizer sees
// any sample read or written past them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "document/AdjustmentParse.h"
#include "document/DocumentStream.h"
#include "hostkit/Accounting.h"
#include "hostkit/Stream.h"
#include "render/adjustments/AdjustRow.h"

namespace {

constexpr std::string_view kKeys[] = {"levl", "curv", "hue2", "brit", "blnc", "mixr", "selc", "phfl",
                                      "expA", "grdm", "nvrt", "post", "thrs", "vibA", "blwh", "clrL"};
constexpr std::size_t kPixels = 3;

template <typename Sample>
void ApplyEverywhere(const Adjustment& adjustment, const std::uint8_t* data, std::size_t size) {
    for (const ColourSpace space : {ColourSpace::Rgb, ColourSpace::Gray, ColourSpace::Cmyk}) {
        std::vector<Sample> row(kPixels * static_cast<std::size_t>(ColourChannelsOf(space) + 1));
        for (std::size_t i = 0; i < row.size(); ++i) {
            const std::uint8_t byte = size > 0 ? data[i % size] : 0;
            if constexpr (std::is_floating_point_v<Sample>) row[i] = static_cast<Sample>(byte) / 200.0f - 0.1f;
            else row[i] = static_cast<Sample>(byte * (sizeof(Sample) == 1 ? 1 : 257));
        }
        AdjustRow(adjustment, space, row.data(), kPixels);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::string_view key = kKeys[data[0] % std::size(kKeys)];
    const bool asBlocks = (data[1] & 1) != 0;
    const std::vector<std::uint8_t> block(data + 2, data + size);  // exactly sized: overreads are seen

    auto accounting = hostkit::Accounting::Make();
    hostkit::Stream* stream = hostkit::Stream::Create(accounting, hostkit::MemoryBacking(block, nullptr));
    Adjustment adjustment;
    Diagnosis failure;
    KroResult result = kKroOk;
    if (stream->Open(0, 1) == kKroOk) {
        {
            DocumentStream documentStream = DocumentStream::Borrowing(stream);
            result = asBlocks ? ReadLayerAdjustment(documentStream, 1, 0, block.size(), adjustment, failure)
                              : ParseAdjustment(documentStream, key, 0, block.size(), adjustment, failure);
        }
        stream->Close();
    }
    stream->Release();
    if (result != kKroOk && (!std::holds_alternative<std::monostate>(adjustment) || failure.offset > block.size())) {
        std::abort();
    }
    ApplyEverywhere<std::uint8_t>(adjustment, data, size);
    ApplyEverywhere<std::uint16_t>(adjustment, data, size);
    ApplyEverywhere<float>(adjustment, data, size);
    return 0;
}
