// hostkit's recording receptor: choice policies, fault injection, row copies
// and bounds checks.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hostkit/RecordingReceptor.h"

namespace {

using hostkit::ChoicePolicy;
using hostkit::ReceptorStep;
using hostkit::RecordingReceptor;

// Builds a format of one 8-bit component, so a pixel is one byte and the width equals the row
// bytes. Height comes first: Format(2, 3) is two rows of three bytes. The fields not set here stay
// zero from the value-initialisation.
KroPixelFormat Format(std::int32_t height, std::int32_t rowBytes) {
    KroPixelFormat format{};
    format.height = height;
    format.width = rowBytes;
    format.rowBytes = rowBytes;
    format.componentsPerPixel = 1;
    format.bitsPerComponent = 8;
    return format;
}

// Begin with these candidates; the type the receptor wrote back.
std::int32_t ChoiceAmong(RecordingReceptor& receptor, std::vector<std::int32_t> candidates) {
    // The slots start at -1 so that a Begin that writes nothing shows up as -1. The copy below
    // does no bounds check, so callers may pass at most four candidates.
    KroPixelTypeList list{{-1, -1, -1, -1}};
    std::copy(candidates.begin(), candidates.end(), list.pixelTypes);
    KroPixelFormat format = Format(1, 1);
    std::int32_t ignored = 99;
    // The result code is dropped here; tests that care about it call Begin themselves. The choice
    // comes back in the first slot, over the candidate that stood there: with {3, 2, 0} under
    // Auto, slot 0 turns from 3 into 2.
    receptor.Begin(static_cast<std::int32_t>(candidates.size()), &list, 1, &format, 0, 1, &ignored);
    return list.pixelTypes[0];
}

TEST(HostkitReceptor, ChoosesByPolicy) {
    struct Case {
        ChoicePolicy policy;
        std::int32_t given;
        std::vector<std::int32_t> candidates;
        std::int32_t chosen;
    };
    // Auto takes the first candidate in list order that is one of 6, 1, 0 and 2. In {3, 2, 0} it
    // passes over 3 and stops at 2, although 0 follows.
    const Case cases[] = {
        {ChoicePolicy::FirstCandidate, 0, {4, 0}, 4},
        {ChoicePolicy::Auto, 0, {4, 0}, 0},
        {ChoicePolicy::Auto, 0, {3, 2, 0}, 2},
        {ChoicePolicy::Auto, 0, {2, 6, 1}, 2},  // list order, not preference order
        {ChoicePolicy::Auto, 0, {7, 4}, 7},     // none of 6, 1, 0, 2: the first
        {ChoicePolicy::Given, 4, {0, 1}, 4},    // even when not offered
        {ChoicePolicy::Auto, 0, {}, -1},        // nothing offered: nothing written
    };
    for (const Case& c : cases) {
        // A new receptor for each case keeps one case's policy and recorded Begin out of the next.
        RecordingReceptor receptor;
        receptor.Choose(c.policy, c.given);
        EXPECT_EQ(ChoiceAmong(receptor, c.candidates), c.chosen);
    }
}

TEST(HostkitReceptor, RecordsBeginAsReceived) {
    RecordingReceptor receptor;
    // The count passed is 2, so the two nines lie beyond the offer. The recorded candidates must
    // stop at the count, while the recorded raw list keeps all slots.
    KroPixelTypeList list{{4, 0, 9, 9}};
    KroPixelFormat format = Format(3, 12);
    format.pixelType = 4;
    ASSERT_EQ(receptor.Begin(2, &list, 1, &format, 0, 1, nullptr), kKroOk);
    const auto& begin = *receptor.BeginCall();
    EXPECT_EQ(begin.typeCount, 2);
    EXPECT_EQ(begin.candidates, (std::vector<std::int32_t>{4, 0}));
    EXPECT_EQ(begin.list.pixelTypes[2], 9);
    EXPECT_EQ(begin.format.pixelType, 4);
    EXPECT_EQ(begin.format.rowBytes, 12);
    // Choose was not called, so this pins the default policy: out of {4, 0} it picks 0, as Auto
    // does, where FirstCandidate would pick 4.
    EXPECT_EQ(receptor.ChosenType(), 0);
}

TEST(HostkitReceptor, CopiesRowsIntoTheImage) {
    RecordingReceptor receptor;
    // Called only to issue Begin; the zero anomalies expected below depend on the calls coming in
    // order.
    ChoiceAmong(receptor, {0});
    KroPixelFormat format = Format(2, 3);
    ASSERT_EQ(receptor.SetFormat(&format), kKroOk);
    std::uint8_t row[3] = {1, 2, 3};
    receptor.PutRow(0, row, 3);
    std::memset(row, 7, sizeof row);  // the receptor kept a copy, not the address
    receptor.PutRow(1, row, 3);
    receptor.End();
    EXPECT_EQ(receptor.Image(), (std::vector<std::uint8_t>{1, 2, 3, 7, 7, 7}));
    EXPECT_TRUE(receptor.RowsComplete());
    EXPECT_EQ(receptor.Anomalies(), 0);
    EXPECT_EQ(receptor.CallTrace(), "Begin SetFormat Row0-1 End");
}

TEST(HostkitReceptor, AnImageWithoutColumnsIsCompleteWithoutRows) {
    RecordingReceptor receptor;
    ChoiceAmong(receptor, {0});
    // Five rows of zero bytes: there is nothing to deliver, so the image counts as complete with
    // no PutRow at all.
    KroPixelFormat format = Format(5, 0);
    receptor.SetFormat(&format);
    receptor.End();
    EXPECT_TRUE(receptor.RowsComplete());
    std::uint8_t row[1] = {0};
    // Once a row does arrive, even an empty one, the exemption is gone: one row of the five is not
    // a complete image.
    receptor.PutRow(0, row, 0);
    EXPECT_FALSE(receptor.RowsComplete());
}

TEST(HostkitReceptor, RowsThatDoNotFitAreCountedNotFollowed) {
    RecordingReceptor receptor;
    ChoiceAmong(receptor, {0});
    KroPixelFormat format = Format(2, 4);
    receptor.SetFormat(&format);
    std::uint8_t row[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    receptor.PutRow(2, row, 4);        // past the last row
    receptor.PutRow(-1, row, 4);
    receptor.PutRow(0, row, 8);        // longer than the format says: stored as far as it fits
    receptor.PutRow(1, nullptr, 4);
    // Each of the four calls adds exactly one anomaly. The format has two rows, so the valid
    // indices are 0 and 1.
    EXPECT_EQ(receptor.Anomalies(), 4);
    EXPECT_FALSE(receptor.RowsComplete());
    // The image is 2 × 4 = 8 bytes. Row 0 kept the first four of its eight bytes and did not spill
    // into row 1, which stays zero because its only call passed a null pointer.
    EXPECT_EQ(receptor.Image(), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(HostkitReceptor, HugeFormatsCostNothingUntilRowsArrive) {
    RecordingReceptor receptor;
    ChoiceAmong(receptor, {1});
    // 30000 × 120000 is 3,600,000,000 bytes, more than a signed 32-bit integer holds. SetFormat
    // must accept it without reserving storage, which is why the image is still empty afterwards.
    KroPixelFormat format = Format(30000, 120000);
    receptor.SetFormat(&format);
    EXPECT_TRUE(receptor.Image().empty());
    // The row has its full declared length, so the one anomaly can only come from the size of the
    // whole image.
    std::vector<std::uint8_t> row(120000);
    receptor.PutRow(0, row.data(), 120000);  // 3.6 GB: more than the store limit
    EXPECT_EQ(receptor.Anomalies(), 1);
    EXPECT_EQ(receptor.FirstAnomaly(), "image too large to store");
}

TEST(HostkitReceptor, FailsOrStopsWhereItIsTold) {
    RecordingReceptor receptor;
    receptor.StopAt(ReceptorStep::PutRow, 5);
    // The last argument is how many calls are stopped: the first two End calls below return the
    // stop code and the third succeeds.
    receptor.StopAt(ReceptorStep::End, 0, 2);
    receptor.FailAt(ReceptorStep::SetFormat, kKroErr_InUse);
    ChoiceAmong(receptor, {0});
    KroPixelFormat format = Format(8, 1);
    // FailAt returns the given code unchanged. The row calls after this refusal still answer
    // normally.
    EXPECT_EQ(receptor.SetFormat(&format), kKroErr_InUse);
    std::uint8_t byte = 0;
    for (std::int32_t row = 0; row < 8; ++row) {
        // The stop applies to row 5 alone; rows 6 and 7 succeed again, so a stop does not latch.
        EXPECT_EQ(receptor.PutRow(row, &byte, 1), row == 5 ? kKroErr_ReceptorStop : kKroOk);
    }
    EXPECT_EQ(receptor.End(), kKroErr_ReceptorStop);
    EXPECT_EQ(receptor.End(), kKroErr_ReceptorStop);
    EXPECT_EQ(receptor.End(), kKroOk);
    // Refused End calls are counted too.
    EXPECT_EQ(receptor.EndCalls(), 3);
}

TEST(HostkitReceptor, BeginFailureChoosesNothing) {
    RecordingReceptor receptor;
    receptor.FailAt(ReceptorStep::Begin, kKroErr_OutOfMemory);
    KroPixelTypeList list{{4, 0, 0, 0}};
    KroPixelFormat format = Format(1, 1);
    EXPECT_EQ(receptor.Begin(2, &list, 1, &format, 0, 1, nullptr), kKroErr_OutOfMemory);
    // The default policy would have written 0 over this slot, so the 4 still standing there shows
    // that a failing Begin leaves the list alone.
    EXPECT_EQ(list.pixelTypes[0], 4);
    // The choice is an empty optional rather than 0, because 0 is itself a pixel type that can be
    // chosen.
    EXPECT_EQ(receptor.ChosenType(), std::nullopt);
}

TEST(HostkitReceptor, RowSinkSeesRowsWithoutStoring) {
    RecordingReceptor receptor;
    receptor.SetStoreRows(false);
    std::uint64_t sum = 0;
    // The sink adds into a local captured by reference, so that local must outlive every PutRow.
    // The sum 40 + 2 = 42 shows that the bytes reach the sink even with storing off.
    receptor.SetRowSink([&sum](std::int32_t, const std::uint8_t* bytes, std::int32_t rowBytes) {
        for (std::int32_t i = 0; i < rowBytes; ++i) sum += bytes[i];
    });
    ChoiceAmong(receptor, {0});
    KroPixelFormat format = Format(1, 2);
    receptor.SetFormat(&format);
    const std::uint8_t row[2] = {40, 2};
    receptor.PutRow(0, row, 2);
    EXPECT_EQ(sum, 42u);
    EXPECT_TRUE(receptor.Image().empty());
}

TEST(HostkitReceptor, CallsOutOfOrderAreAnomalies) {
    RecordingReceptor receptor;
    std::uint8_t byte = 0;
    receptor.PutRow(0, &byte, 1);  // before Begin and SetFormat
    receptor.End();
    KroPixelFormat format = Format(1, 1);
    receptor.SetFormat(&format);    // after End
    // Three calls give four anomalies, so a single call can break more than one rule. FirstAnomaly
    // keeps the text of the earliest.
    EXPECT_EQ(receptor.Anomalies(), 4);
    EXPECT_EQ(receptor.FirstAnomaly(), "PutRow before SetFormat");
}

// Kept as runs, the calls of a transfer cost a record per run, whatever its
// rows: the trace and the row order read as with a record per call.
TEST(HostkitReceptor, RunsOfRowsTellWhatEveryCallWouldTell) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> rows;
        const char* trace;
        bool complete;
    };
    // A run grows only when a row is the previous one plus one. In "one again" the second 2 is not
    // 3, so Row0-2 closes and Row2-5 opens. "backwards" delivers all six rows and is still not
    // complete, so order matters as well as coverage.
    const Case cases[] = {
        {"in order", {0, 1, 2, 3, 4, 5}, "SetFormat Row0-5 End", true},
        {"one missing", {0, 1, 3, 4, 5}, "SetFormat Row0-1 Row3-5 End", false},
        {"one again", {0, 1, 2, 2, 3, 4, 5}, "SetFormat Row0-2 Row2-5 End", false},
        {"backwards", {5, 4, 3, 2, 1, 0}, "SetFormat Row5 Row4 Row3 Row2 Row1 Row0 End", false},
    };
    for (const Case& c : cases) {
        // Both ways of recording are held to the same expected trace, completeness and count.
        for (const bool runs : {false, true}) {
            RecordingReceptor receptor;
            receptor.SetRunsOfRows(runs);
            KroPixelFormat format = Format(6, 2);
            receptor.SetFormat(&format);
            const std::uint8_t row[2] = {1, 2};
            for (const std::int32_t y : c.rows) receptor.PutRow(y, row, 2);
            receptor.End();
            EXPECT_EQ(receptor.CallTrace(), c.trace) << c.name << (runs ? ", runs" : "");
            EXPECT_EQ(receptor.RowsComplete(), c.complete) << c.name << (runs ? ", runs" : "");
            // This counts calls, not distinct rows: "one again" gives 7 for an image of six rows.
            EXPECT_EQ(receptor.RowsReceived(), static_cast<std::int32_t>(c.rows.size())) << c.name;
        }
    }
    RecordingReceptor receptor;
    receptor.SetRunsOfRows(true);
    KroPixelFormat format = Format(1000, 1);
    receptor.SetFormat(&format);
    std::uint8_t byte = 0;
    for (std::int32_t y = 0; y < 1000; ++y) receptor.PutRow(y, &byte, 1);
    EXPECT_EQ(receptor.Calls().size(), 2u);  // SetFormat, then one run of a thousand rows
}

}  // namespace
