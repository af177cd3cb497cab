// A pixel receptor (IKroPixelReceptor) that records every call (or each run of
// rows as one), assembles the image in memory (or hands each row on), chooses
// among the candidate types by a policy, and fails or stops on request.
//
// Rows are copied (no pointer into the caller's buffer is kept) and checked
// against the format SetFormat gave (row number in range, rowBytes equal); a
// call that does not fit is counted as an anomaly, stored as far as it fits,
// and never crashes. The image buffer is made at the first row, so a format
// that claims a huge image costs nothing until rows arrive.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/KroInterfaces.h"
#include "hostkit/Counted.h"

namespace hostkit {

enum class ReceptorStep { Begin, SetFormat, PutRow, End };

enum class ChoicePolicy {
    FirstCandidate,  // the first entry of the list
    Auto,            // the first candidate, in list order, of type 6, 1, 0 or 2; else the first
    Given,           // a fixed type, whether offered or not
};

struct ReceptorCall {
    ReceptorStep step = ReceptorStep::Begin;
    std::int32_t row = 0;       // PutRow
    std::int32_t rowBytes = 0;  // PutRow
    KroResult returned = kKroOk;
    std::int32_t lastRow = 0;   // PutRow: the last of a run kept as one record (row itself otherwise)
};

struct BeginRecord {
    std::int32_t typeCount = 0;
    KroPixelTypeList list{};            // as received
    std::vector<std::int32_t> candidates;  // the first typeCount entries (at most 4)
    std::int32_t formatCount = 0;
    KroPixelFormat format{};            // as received
    std::int32_t options = 0;
    std::int32_t passes = 0;
    bool ignoredGiven = false;          // a non-null last argument
};

class RecordingReceptor final : public Owned<IKroPixelReceptor> {
public:
    using Chooser = std::function<std::int32_t(std::span<const std::int32_t> candidates)>;
    using RowSink = std::function<void(std::int32_t row, const std::uint8_t* bytes, std::int32_t rowBytes)>;

    RecordingReceptor() = default;

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override;
    KroResult KRO_CALL GetReceptorInfo(std::int32_t* flags) override;
    KroResult KRO_CALL Begin(std::int32_t typeCount, KroPixelTypeList* list, std::int32_t formatCount,
                             KroPixelFormat* format, std::int32_t options, std::int32_t passes,
                             std::int32_t* ignored) override;
    KroResult KRO_CALL SetFormat(KroPixelFormat* format) override;
    KroResult KRO_CALL PutRow(std::int32_t row, const void* address, std::int32_t rowBytes) override;
    KroResult KRO_CALL End() override;

    // Choice policy.
    void Choose(ChoicePolicy policy, std::int32_t givenType = 0);
    void ChooseWith(Chooser chooser);
    static std::int32_t AutoChoice(std::span<const std::int32_t> candidates);

    // Fault injection: the step returns code (kKroErr_ReceptorStop to stop) for
    // `times` calls; for PutRow, at the call for `row`.
    void FailAt(ReceptorStep step, KroResult code, std::int32_t row = 0, std::int32_t times = 1);
    void StopAt(ReceptorStep step, std::int32_t row = 0, std::int32_t times = 1) {
        FailAt(step, kKroErr_ReceptorStop, row, times);
    }
    void ClearFaults() { faults_.clear(); }

    // Row handling: store rows into the image (default), and/or hand each to a sink.
    void SetStoreRows(bool store) { storeRows_ = store; }
    // Keep each run of consecutive rows with the same length and result as one
    // call record (lastRow its end), so that the record of a transfer stays
    // small however many rows it delivers; by default every call has its own.
    void SetRunsOfRows(bool runs) { runsOfRows_ = runs; }
    void SetRowSink(RowSink sink) { sink_ = std::move(sink); }
    void SetStoreLimit(std::uint64_t bytes) { storeLimit_ = bytes; }

    // Forgets what was recorded; keeps policy, faults and row handling.
    void Reset();

    // Records.
    const std::vector<ReceptorCall>& Calls() const { return calls_; }
    const std::optional<BeginRecord>& BeginCall() const { return begin_; }
    std::optional<std::int32_t> ChosenType() const { return chosen_; }
    const std::optional<KroPixelFormat>& Format() const { return format_; }
    std::int32_t RowsReceived() const { return rowsReceived_; }
    std::int32_t EndCalls() const { return endCalls_; }
    // height × rowBytes of the SetFormat record, rows at their places (unreceived rows 0).
    const std::vector<std::uint8_t>& Image() const { return image_; }
    std::vector<std::uint8_t> TakeImage() { return std::move(image_); }
    // Every row from 0 to height − 1 arrived exactly once, in order.
    bool RowsComplete() const;
    std::int64_t Anomalies() const { return anomalies_; }
    const std::string& FirstAnomaly() const { return firstAnomaly_; }
    // The order of calls as text, for failure messages: "Begin SetFormat Row0 ... End".
    std::string CallTrace() const;

private:
    struct Fault {
        ReceptorStep step;
        KroResult code;
        std::int32_t row;
        std::int32_t timesLeft;
    };
    KroResult Injected(ReceptorStep step, std::int32_t row);
    KroResult Record(ReceptorStep step, KroResult result, std::int32_t row = 0, std::int32_t rowBytes = 0);
    void Anomaly(std::string text);
    void StoreRow(std::int32_t row, const std::uint8_t* bytes, std::int32_t rowBytes);

    ChoicePolicy policy_ = ChoicePolicy::Auto;
    std::int32_t givenType_ = 0;
    Chooser chooser_;
    std::vector<Fault> faults_;
    bool storeRows_ = true;
    bool runsOfRows_ = false;
    RowSink sink_;
    std::uint64_t storeLimit_ = std::uint64_t{1} << 31;

    std::vector<ReceptorCall> calls_;
    std::optional<BeginRecord> begin_;
    std::optional<std::int32_t> chosen_;
    std::optional<KroPixelFormat> format_;
    std::vector<std::uint8_t> image_;
    bool rowsInOrder_ = true;  // every row so far arrived as the next one
    std::int32_t rowsReceived_ = 0;
    std::int32_t endCalls_ = 0;
    std::int64_t anomalies_ = 0;
    std::string firstAnomaly_;
    bool ended_ = false;
};

}  // namespace hostkit
