// The import as the sweeps drive it: one host environment and one reader over
// one document, and a fixed scenario of reader operations whose every result
// (and every delivered image) is recorded, so that a run with an injected fault
// can be compared with a clean run step by step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/KroAgentInterfaces.h"
#include "hostkit/Environment.h"
#include "hostkit/KroPtr.h"
#include "hostkit/Module.h"
#include "hostkit/RecordingReceptor.h"
#include "tests/support/HostileFixtures.h"

namespace sweep {

using Bytes = std::vector<std::uint8_t>;

// The module under test, loaded once for the whole test program.
std::shared_ptr<hostkit::Module> SweepModule();

// The fixtures the sweeps run over: the hostile fixtures, and the documents
// of later versions where the module under test reads them.
std::vector<psdtest::NamedDocument> SweepFixtures();

// A failure code no part of the host or the module uses: a receptor or list
// failing with it shows that the code came back unchanged.
inline constexpr KroResult kInjectedFailure = static_cast<KroResult>(0x80047A01u);

// Every single request above this fails, as in the fuzzers: damaged sizes must
// not make a sweep allocate, and decode, hundreds of megabytes.
inline constexpr std::uint64_t kSweepRequestCeiling = std::uint64_t{16} << 20;

struct Step {
    std::string name;  // "attach", "props:1", "transfer:c:t1", ...
    KroResult result = kKroOk;
    Bytes rows;        // delivered rows of a transfer
    // Of a transfer that rendered the composite from the layers: the renderer's
    // skipped kinds (KroRenderSkip bits), e.g. a layer whose pixels it could not read.
    std::uint32_t renderSkips = 0;
    bool operator==(const Step&) const = default;
};

struct Outcome {
    std::vector<Step> steps;
    std::vector<std::string> problems;  // anomalies seen during the run (each one is a test failure)
    std::vector<std::string> entryNames;  // of every list handed out, in the order they were put
};

// The index of the first step where the two runs differ (name, result or rows), if any.
std::optional<std::size_t> FirstDifference(const Outcome& expected, const Outcome& actual);
std::string Describe(const Outcome& outcome);
std::string ResultText(KroResult result);

// Imports a damaged document whole (every layer, every candidate type) and
// checks what any input must give: a result code of its own from every
// operation, no receptor anomaly, every row of a success, nothing left behind.
void ExpectCleanImport(const Bytes& bytes, const std::string& label);

struct ScenarioOptions {
    bool everyCandidate = true;  // transfer each image once more for every other candidate type
    // Called on the receptor of each transfer before it runs.
    std::function<void(hostkit::RecordingReceptor&)> prepareReceptor;
};

class Session {
public:
    explicit Session(std::span<const std::uint8_t> document);
    ~Session();

    bool Ready() const { return static_cast<bool>(reader_); }
    hostkit::Environment& environment() { return *environment_; }
    IKroReader* reader() { return reader_.Get(); }

    // The scenario: attach, count the layers, describe each, read the guides
    // and options, then select and transfer the composite and every layer.
    Outcome Run(const ScenarioOptions& options = {});

    // One transfer of the image named by selector (null: the composite) with a
    // fresh receptor chosen by policy; the receptor is handed to inspect.
    KroResult Transfer(IKroPropertyList* selector, hostkit::ChoicePolicy policy, std::int32_t givenType,
                       const std::function<void(hostkit::RecordingReceptor&)>& prepare,
                       const std::function<void(const hostkit::RecordingReceptor&)>& inspect);

    // Faults of every kind cancelled.
    void ClearFaults();
    // Releases the reader; what the environment still holds, one finding a line.
    std::string Finish();

private:
    void CheckNoStream(const std::string& step, Outcome& outcome);
    // What the renderer skipped in the reader's last transfer (0: it rendered nothing).
    std::uint32_t RenderSkips();
    void TransferImage(const std::string& name, IKroPropertyList* selector, const ScenarioOptions& options,
                       Outcome& outcome);

    std::unique_ptr<hostkit::Environment> environment_;
    hostkit::KroPtr<hostkit::MemoryDataObject> data_;
    hostkit::KroPtr<IKroReader> reader_;
    Bytes document_;
};

}  // namespace sweep
