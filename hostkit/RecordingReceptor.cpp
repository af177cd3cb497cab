/*
 * Receives a pixel transfer, records each call and can fail chosen ones on purpose. The expected
 * order is Begin, SetFormat, the rows from 0 upwards, then End. Begin answers with a pixel type,
 * SetFormat fixes the row size that PutRow checks and stores by, and End closes the transfer.
 * Departures from that order are mostly counted as anomalies while the call is still answered, so
 * a faulty sender can be observed to the end. Reset prepares for another transfer.
 */
#include "hostkit/RecordingReceptor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/KroIdentifiers.h"

namespace hostkit {
namespace {

constexpr std::int32_t kAutoPreference[] = {kPixelType_RGB48, kPixelType_RGBA32, kPixelType_RGB24,
                                            kPixelType_Indexed8};

}  // namespace

KroResult KRO_CALL RecordingReceptor::QueryInterface(const KroGuid& iid, void** out) {
    if (!out) return kKroErr_BadArgument;
    if (iid == IID_IKroUnknown || iid == IID_IKroPixelReceptor) {
        AddRef();
        *out = static_cast<IKroPixelReceptor*>(this);
        return kKroOk;
    }
    *out = nullptr;
    return kKroErr_NoInterface;
}

KroResult KRO_CALL RecordingReceptor::GetReceptorInfo(std::int32_t* flags) {
    if (!flags) return kKroErr_BadArgument;
    *flags = 0;
    return kKroOk;
}

void RecordingReceptor::Choose(ChoicePolicy policy, std::int32_t givenType) {
    policy_ = policy;
    givenType_ = givenType;
    // Begin asks the chooser first, so it must go for the policy to take effect.
    chooser_ = nullptr;
}

void RecordingReceptor::ChooseWith(Chooser chooser) { chooser_ = std::move(chooser); }

// The candidates' order decides, not the table's: Indexed8 before RGB48 gives Indexed8. Without a
// match the first candidate is taken.
std::int32_t RecordingReceptor::AutoChoice(std::span<const std::int32_t> candidates) {
    for (const std::int32_t candidate : candidates) {
        if (std::find(std::begin(kAutoPreference), std::end(kAutoPreference), candidate) != std::end(kAutoPreference)) {
            return candidate;
        }
    }
    return candidates.empty() ? kPixelType_RGB24 : candidates.front();
}

void RecordingReceptor::FailAt(ReceptorStep step, KroResult code, std::int32_t row, std::int32_t times) {
    faults_.push_back(Fault{step, code, row, times});
}

// Clears what was recorded about a transfer. The choice policy, the chooser, the sink and the
// faults with their remaining counts carry over to the next one.
void RecordingReceptor::Reset() {
    calls_.clear();
    begin_.reset();
    chosen_.reset();
    format_.reset();
    image_.clear();
    rowsInOrder_ = true;
    rowsReceived_ = 0;
    endCalls_ = 0;
    anomalies_ = 0;
    firstAnomaly_.clear();
    ended_ = false;
}

// The first matching fault with uses left answers and loses one use, so two faults on the same
// step take effect one after the other. The row matters for PutRow alone.
KroResult RecordingReceptor::Injected(ReceptorStep step, std::int32_t row) {
    for (Fault& fault : faults_) {
        if (fault.step != step || fault.timesLeft <= 0) continue;
        if (step == ReceptorStep::PutRow && fault.row != row) continue;
        --fault.timesLeft;
        return fault.code;
    }
    return kKroOk;
}

KroResult RecordingReceptor::Record(ReceptorStep step, KroResult result, std::int32_t row, std::int32_t rowBytes) {
    if (runsOfRows_ && step == ReceptorStep::PutRow && !calls_.empty()) {
        ReceptorCall& last = calls_.back();
        // Rows 0 to 99 of equal size and result become one entry with row 0 and lastRow 99; a row
        // that fails or differs in size starts a new entry.
        if (last.step == step && last.lastRow + 1 == row && last.rowBytes == rowBytes && last.returned == result) {
            last.lastRow = row;
            return result;
        }
    }
    try {
        calls_.push_back(ReceptorCall{step, row, rowBytes, result, row});
    } catch (const std::bad_alloc&) {
        // The record is lost; the call itself is still answered.
    }
    return result;
}

void RecordingReceptor::Anomaly(std::string text) {
    // All anomalies are counted, but only the first text is kept.
    if (anomalies_++ == 0) firstAnomaly_ = std::move(text);
}

KroResult KRO_CALL RecordingReceptor::Begin(std::int32_t typeCount, KroPixelTypeList* list, std::int32_t formatCount,
                                            KroPixelFormat* format, std::int32_t options, std::int32_t passes,
                                            std::int32_t* ignored) {
    if (begin_) Anomaly("Begin called again");
    if (ended_) Anomaly("Begin after End");
    if (!list) Anomaly("Begin without a candidate list");
    if (!format) Anomaly("Begin without a format");

    BeginRecord record;
    record.typeCount = typeCount;
    record.formatCount = formatCount;
    record.options = options;
    record.passes = passes;
    record.ignoredGiven = ignored != nullptr;
    if (list) {
        // Copied before the choice overwrites slot 0, so the record shows the list as it was
        // offered.
        record.list = *list;
        // Bounds the read of pixelTypes: a count of 9 reads 4 entries, and -1 reads none.
        const std::int32_t meaningful = std::clamp<std::int32_t>(typeCount, 0, 4);
        record.candidates.assign(list->pixelTypes, list->pixelTypes + meaningful);
    }
    if (format) record.format = *format;
    if (typeCount < 0 || typeCount > 4) Anomaly("Begin with a type count outside 0..4");
    begin_ = record;

    const KroResult injected = Injected(ReceptorStep::Begin, 0);
    // An injected failure returns here, with the caller's list and ignored untouched but the
    // arguments already recorded.
    if (injected != kKroOk) return Record(ReceptorStep::Begin, injected);

    const std::span<const std::int32_t> candidates(begin_->candidates);
    // Stays empty when there are no candidates, unless a chooser or the Given policy supplies a
    // type; slot 0 is then left alone.
    std::optional<std::int32_t> choice;
    if (chooser_) {
        choice = chooser_(candidates);
    } else if (policy_ == ChoicePolicy::Given) {
        choice = givenType_;
    } else if (!candidates.empty()) {
        choice = policy_ == ChoicePolicy::Auto ? AutoChoice(candidates) : candidates.front();
    }
    if (choice && list) {
        // The answer travels back through slot 0 of the caller's own list. A chooser or the Given
        // policy may put a type there that was not offered.
        list->pixelTypes[0] = *choice;
        chosen_ = choice;
    }
    if (ignored) *ignored = 0;
    return Record(ReceptorStep::Begin, kKroOk);
}

KroResult KRO_CALL RecordingReceptor::SetFormat(KroPixelFormat* format) {
    if (!begin_) Anomaly("SetFormat before Begin");
    if (ended_) Anomaly("SetFormat after End");
    if (format_) Anomaly("SetFormat called again");
    if (!format) {
        Anomaly("SetFormat without a format");
        return Record(ReceptorStep::SetFormat, kKroErr_BadArgument);
    }
    // Kept even if an injected failure is returned below, so later rows are still checked against
    // this format.
    format_ = *format;
    // An empty image makes StoreRow allocate again at the new size.
    image_.clear();
    if (format->height < 0 || format->rowBytes < 0) Anomaly("SetFormat with a negative height or rowBytes");
    return Record(ReceptorStep::SetFormat, Injected(ReceptorStep::SetFormat, 0));
}

// PutRow calls this only with a format set, the row inside the image and a positive rowBytes,
// which the casts and the copy rely on.
void RecordingReceptor::StoreRow(std::int32_t row, const std::uint8_t* bytes, std::int32_t rowBytes) {
    const std::uint64_t expected = static_cast<std::uint64_t>(format_->rowBytes);
    if (image_.empty()) {
        // Multiplied in 64 bits: 40000 rows of 120000 bytes make 4800000000, too much for 32 bits.
        // If storing is refused, image_ stays empty and the next row tries again.
        const std::uint64_t total = static_cast<std::uint64_t>(format_->height) * expected;
        if (total > storeLimit_) {
            Anomaly("image too large to store");
            return;
        }
        try {
            image_.assign(static_cast<std::size_t>(total), 0);
        } catch (const std::bad_alloc&) {
            Anomaly("no memory to store the image");
            return;
        }
    }
    // With 300 bytes expected, a row of 310 is cut to 300, and one of 290 leaves the last 10 bytes
    // as they were. Row 2 starts at byte 600.
    const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(expected, static_cast<std::uint64_t>(rowBytes)));
    if (length != 0) std::memcpy(image_.data() + static_cast<std::size_t>(row) * expected, bytes, length);
}

KroResult KRO_CALL RecordingReceptor::PutRow(std::int32_t row, const void* address, std::int32_t rowBytes) {
    // Compared with the count so far: if row 2 follows row 0, the count is 1 and the order is
    // broken until Reset.
    if (row != rowsReceived_) rowsInOrder_ = false;
    ++rowsReceived_;
    if (ended_) Anomaly("PutRow after End");
    const auto* bytes = static_cast<const std::uint8_t*>(address);
    bool fits = true;
    if (!format_) {
        Anomaly("PutRow before SetFormat");
        fits = false;
    } else {
        if (row < 0 || row >= format_->height) {
            Anomaly("PutRow for row " + std::to_string(row) + " outside the image");
            fits = false;
        }
        // A wrong size is an anomaly but does not clear fits, as StoreRow copies only the part
        // that both sizes cover.
        if (rowBytes != format_->rowBytes) {
            Anomaly("PutRow with rowBytes " + std::to_string(rowBytes) + ", format says " +
                    std::to_string(format_->rowBytes));
        }
    }
    if (rowBytes < 0 || (!bytes && rowBytes != 0)) {
        Anomaly("PutRow without row bytes");
        fits = false;
    }
    if (fits && storeRows_ && format_->rowBytes > 0 && rowBytes > 0) StoreRow(row, bytes, rowBytes);
    // The sink also gets rows that did not fit, even ones outside the image, so it must check the
    // row number itself.
    if (sink_ && bytes && rowBytes >= 0) sink_(row, bytes, rowBytes);
    // The injected fault comes last: a row refused this way has already been counted, stored and
    // passed on.
    return Record(ReceptorStep::PutRow, Injected(ReceptorStep::PutRow, row), row, rowBytes);
}

KroResult KRO_CALL RecordingReceptor::End() {
    if (!begin_) Anomaly("End before Begin");
    ++endCalls_;
    // Set even when End returns an injected failure, so any further call before Reset except End
    // counts as an anomaly.
    ended_ = true;
    return Record(ReceptorStep::End, Injected(ReceptorStep::End, 0));
}

bool RecordingReceptor::RowsComplete() const {
    if (!format_ || format_->height < 0) return false;
    // An image without pixels is delivered with no rows at all.
    const std::int32_t expected = format_->width <= 0 ? 0 : format_->height;
    // Order and count together prove that each row from 0 to expected - 1 came exactly once. End
    // need not have been called.
    return rowsInOrder_ && rowsReceived_ == expected;
}

std::string RecordingReceptor::CallTrace() const {
    std::string trace;
    auto append = [&trace](const std::string& word) {
        if (!trace.empty()) trace += ' ';
        trace += word;
    };
    for (std::size_t i = 0; i < calls_.size(); ++i) {
        const ReceptorCall& call = calls_[i];
        switch (call.step) {
        case ReceptorStep::Begin: append("Begin"); break;
        case ReceptorStep::SetFormat: append("SetFormat"); break;
        case ReceptorStep::End: append("End"); break;
        case ReceptorStep::PutRow: {
            // A run of consecutive rows reads "Row0-99".
            std::size_t last = i;
            // Joins neighbouring entries by row number alone, so rows that Record kept apart for
            // their size or result still read as one run, such as "Begin SetFormat Row0-99 End".
            while (last + 1 < calls_.size() && calls_[last + 1].step == ReceptorStep::PutRow &&
                   calls_[last + 1].row == calls_[last].lastRow + 1) {
                ++last;
            }
            std::string word = "Row" + std::to_string(call.row);
            if (calls_[last].lastRow != call.row) word += "-" + std::to_string(calls_[last].lastRow);
            append(word);
            i = last;
            break;
        }
        }
    }
    return trace;
}

}  // namespace hostkit
