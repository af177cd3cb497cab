// The parse harness's document and stream read as a later document and
// rendered, for tests of the compositor: the rendered rows are collected.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "document/PS30Document.h"
#include "render/RenderDocument.h"
#include "tests/support/PsdBuilder.h"
#include "tests/unit/ParseHarness.h"

namespace rendertest {

using Pixel = std::array<std::uint8_t, 4>;  // red, green, blue, alpha

// Keeps every row handed over; refuses the band after `refuseAfter` bands (never, when negative).
class CollectedRows final : public RenderedRows {
public:
    KroResult PutRows(std::int32_t firstRow, std::int32_t rowCount, const std::uint8_t* rows,
                      std::size_t rowBytes) override {
        firstRows.push_back(firstRow);
        bytes.insert(bytes.end(), rows, rows + std::size_t(rowCount) * rowBytes);
        return refuseAfter-- == 0 ? kKroErr_ReceptorStop : kKroOk;
    }
    std::vector<std::uint8_t> bytes;
    std::vector<std::int32_t> firstRows;
    int refuseAfter = -1;
};

class RenderTest : public parsetest::ParseTest {
protected:
    void SetUp() override {
        doc = std::make_unique<CPS30Document>(kPSDDialect);
        ParseTest::SetUp();
    }
    KroResult Render(const psdtest::Document& file, const RenderOptions& options = {}) {
        return Render(file.Build(), options);
    }
    KroResult Render(psdtest::Bytes bytes, const RenderOptions& options = {}) {
        UseBytes(std::move(bytes));
        const KroResult parsed = doc->ParseDocument(stream);
        if (parsed != kKroOk) return parsed;
        out = CollectedRows{};
        out.refuseAfter = refuseAfter;
        return RenderComposite(*doc, stream, options, out, &report);
    }
    // The rendered pixel x of row 0 (8-bit documents).
    Pixel At(std::size_t x) const {
        return Pixel{out.bytes[4 * x], out.bytes[4 * x + 1], out.bytes[4 * x + 2], out.bytes[4 * x + 3]};
    }
    // The rendered sample at index (16-bit documents).
    std::uint16_t Sample16(std::size_t index) const {
        std::uint16_t v;
        std::memcpy(&v, out.bytes.data() + 2 * index, 2);
        return v;
    }

    CollectedRows out;
    RenderReport report;
    int refuseAfter = -1;  // the collector refuses the band after this many
};

}  // namespace rendertest
