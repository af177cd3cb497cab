/*
 * Drives a reader through a fixed series of operations and turns what happens into text and step
 * lists that two runs can be compared by. A Session builds the environment, the data object and
 * the reader in that order, and Run then attaches the data before it counts, describes and
 * transfers. Results go into one Outcome in call order, and a failing step is recorded without
 * ending the run, so later steps still show how the reader behaves after a failure.
 * ExpectCleanImport stands apart: it makes its own environment and checks a whole import directly.
 */
#include "tests/module/SweepHarness.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

#include "host/KroCompositeRendering.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Import.h"
#include "hostkit/PropertyList.h"
#include "tests/module/LoadedModule.h"

namespace sweep {
namespace {

// Names of successive lists are appended with nothing between them, so entryNames does not tell
// which list a name came from.
void NoteEntries(IKroPropertyList* list, Outcome& outcome) {
    for (const hostkit::PropertyEntry& entry : hostkit::EntriesOf(list)) outcome.entryNames.push_back(entry.name);
}

}  // namespace

std::shared_ptr<hostkit::Module> SweepModule() { return moduletest::LoadModule(); }

// Zero also stands for a reader without this interface and for a report that could not be fetched.
std::uint32_t Session::RenderSkips() {
    hostkit::KroPtr<IKroCompositeRendering> rendering;
    if (reader_->QueryInterface(IID_IKroCompositeRendering, rendering.OutVoid()) != kKroOk) {
        rendering.Detach();  // never release what a failed call left
        return 0;
    }
    KroRenderReport report{};
    return rendering->GetRenderReport(&report) == kKroOk && report.rendered != 0 ? report.skippedFeatures : 0;
}

std::vector<psdtest::NamedDocument> SweepFixtures() {
    std::vector<psdtest::NamedDocument> fixtures = psdtest::HostileFixtures();
    if (moduletest::ModuleUnderTest().readsLaterDocuments) {
        for (psdtest::NamedDocument& later : psdtest::LaterDocumentFixtures()) fixtures.push_back(std::move(later));
    }
    return fixtures;
}

// The injected code is tested first, then named codes; what remains is printed as hex, so
// 0x80001234 without a name reads "0x80001234".
std::string ResultText(KroResult result) {
    if (result == kInjectedFailure) return "injected";
    if (const char* name = KroResultName(result)) return name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(result));
    return hex;
}

// Steps are compared whole, renderSkips included, while problems and entryNames are not. When one
// run is a prefix of the other, the result is the shorter length: 5 steps against an equal first 3
// give 3, which is past the end of the shorter run, so check the index before using it on both.
std::optional<std::size_t> FirstDifference(const Outcome& expected, const Outcome& actual) {
    const std::size_t common = std::min(expected.steps.size(), actual.steps.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (!(expected.steps[i] == actual.steps[i])) return i;
    }
    if (expected.steps.size() != actual.steps.size()) return common;
    return std::nullopt;
}

// Rows appear only as a byte count and renderSkips not at all, so two outcomes that differ can
// still print the same text.
std::string Describe(const Outcome& outcome) {
    std::ostringstream text;
    for (const Step& step : outcome.steps) {
        text << step.name << '=' << ResultText(step.result);
        if (!step.rows.empty()) text << '(' << step.rows.size() << " bytes)";
        text << ' ';
    }
    for (const std::string& problem : outcome.problems) text << "\n  problem: " << problem;
    return text.str();
}

void ExpectCleanImport(const Bytes& bytes, const std::string& label) {
    SCOPED_TRACE(label);
    hostkit::Environment environment(SweepModule());
    // Set before the import starts, so that its own requests fall under the 16 MiB limit.
    environment.memory().SetCeiling(kSweepRequestCeiling);
    environment.handles().SetCeiling(kSweepRequestCeiling);

    hostkit::ImportOptions options;
    options.probe = false;
    options.everyCandidate = true;
    options.storeRows = false;
    const hostkit::ImportResult result = hostkit::ImportBytes(environment, bytes, options);

    // A named failure passes, since damaged input may well be refused; a stop code does not, even
    // though it may have a name.
    const auto known = [](KroResult code) { return KroResultName(code) != nullptr && code != kKroErr_ReceptorStop; };
    EXPECT_EQ(result.createResult, kKroOk);
    EXPECT_TRUE(known(result.attachResult)) << ResultText(result.attachResult);
    EXPECT_TRUE(known(result.guideResult)) << ResultText(result.guideResult);
    for (const hostkit::ImportedLayer& layer : result.layers) {
        EXPECT_TRUE(known(layer.result)) << ResultText(layer.result);
    }
    for (const hostkit::ImportedImage& image : result.images) {
        SCOPED_TRACE("image " + std::to_string(image.id));
        EXPECT_TRUE(known(image.result)) << ResultText(image.result);
        EXPECT_EQ(image.anomalies, 0) << image.firstAnomaly;
        // A failed image may have ended at any row, so the row and end counts are held only
        // against successes.
        if (image.result != kKroOk || !image.format) continue;
        const KroPixelFormat& format = *image.format;
        // An image with no width has no rows to deliver: 0 wide and 50 high expects 0, not 50.
        const std::int32_t rows = format.width > 0 && format.height > 0 ? format.height : 0;
        EXPECT_EQ(image.rowCount, rows) << image.callTrace;
        EXPECT_EQ(image.endCalls, 1) << image.callTrace;
    }
    EXPECT_EQ(environment.LeakReport(), "");
}

// Without a module, a class object or a created reader, the session still has its environment but
// Ready() is false. Check that before calling Transfer, which uses the reader unconditionally.
Session::Session(std::span<const std::uint8_t> document) : document_(document.begin(), document.end()) {
    std::shared_ptr<hostkit::Module> module = SweepModule();
    environment_ = std::make_unique<hostkit::Environment>(module);
    environment_->memory().SetCeiling(kSweepRequestCeiling);
    environment_->handles().SetCeiling(kSweepRequestCeiling);
    data_ = environment_->DataFromBytes(document_);
    if (!module || !environment_->classObject()) return;
    void* out = nullptr;
    if (module->CreateInterface(environment_->classObject(), IID_IKroReader, &out) == kKroOk) {
        reader_ = hostkit::KroPtr<IKroReader>::Adopt(static_cast<IKroReader*>(out));
    }
}

// Finish releases the reader and the data before the members go, document_ being the first of them
// destroyed. The report is dropped here, so a test that wants it calls Finish itself.
Session::~Session() { Finish(); }

// The request ceilings set by the constructor are not reset here.
void Session::ClearFaults() {
    environment_->memory().FailRequest(0);
    environment_->handles().FailRequest(0);
    hostkit::Host& host = environment_->host();
    host.Streams().ClearFaults();
    host.Streams().FailCreateAt(0);
    host.Lists().putFaults->Clear();
    host.Lists().failCreateListIn = 0;
    host.ClearRefusals();
}

// The session's own references go first, so that they are not reported as leftovers. Afterwards
// there is no reader, and Run would record only "no reader".
std::string Session::Finish() {
    reader_.Reset();
    data_.Reset();
    return environment_->LeakReport();
}

void Session::CheckNoStream(const std::string& step, Outcome& outcome) {
    const hostkit::Accounting& counts = environment_->accounting();
    if (counts.streams.live != 0 || counts.openStreams != 0) {
        outcome.problems.push_back("a stream outlived " + step);
    }
}

// A failed selection returns at once, and neither callback runs. After a transfer inspect runs
// even on failure; the receptor is local, so inspect must not keep a reference to it.
KroResult Session::Transfer(IKroPropertyList* selector, hostkit::ChoicePolicy policy, std::int32_t givenType,
                            const std::function<void(hostkit::RecordingReceptor&)>& prepare,
                            const std::function<void(const hostkit::RecordingReceptor&)>& inspect) {
    KroResult selected = reader_->SelectLayer(selector);
    if (selected != kKroOk) return selected;
    hostkit::RecordingReceptor receptor;
    receptor.Choose(policy, givenType);
    if (prepare) prepare(receptor);
    const KroResult result = reader_->TransferPixels(&receptor, IID_IKroPixelReceptor);
    if (inspect) inspect(receptor);
    return result;
}

// A failed selection is recorded but does not prevent the transfer that follows.
void Session::TransferImage(const std::string& name, IKroPropertyList* selector, const ScenarioOptions& options,
                            Outcome& outcome) {
    outcome.steps.push_back({"select:" + name, reader_->SelectLayer(selector), {}, 0});
    CheckNoStream("SelectLayer", outcome);

    std::vector<std::int32_t> candidates;
    const auto transfer = [&](hostkit::ChoicePolicy policy, std::int32_t type, const std::string& stepName) {
        hostkit::RecordingReceptor receptor;
        receptor.Choose(policy, type);
        if (options.prepareReceptor) options.prepareReceptor(receptor);
        // Braced initialisers are evaluated left to right, so RenderSkips asks about the transfer
        // just made.
        Step step{stepName, reader_->TransferPixels(&receptor, IID_IKroPixelReceptor), {}, RenderSkips()};
        if (step.result == kKroOk) step.rows = receptor.TakeImage();
        // The first transfer that begins with a nonempty candidate list settles the types tried
        // below; if none does, no further transfers follow.
        if (const auto& begin = receptor.BeginCall(); begin && candidates.empty()) candidates = begin->candidates;
        if (receptor.Anomalies() != 0) outcome.problems.push_back(stepName + ": " + receptor.FirstAnomaly());
        // The receptor lives on the stack, so a reference kept past the transfer would dangle.
        if (receptor.SurplusReferences() != 0) outcome.problems.push_back(stepName + ": receptor reference kept");
        // A prepared receptor may have been altered by the caller, so completeness is required
        // only of an unprepared one.
        if (step.result == kKroOk && !options.prepareReceptor && !receptor.RowsComplete()) {
            outcome.problems.push_back(stepName + ": success without every row");
        }
        outcome.steps.push_back(std::move(step));
        CheckNoStream(stepName, outcome);
    };

    transfer(hostkit::ChoicePolicy::Auto, 0, "transfer:" + name);
    if (!options.everyCandidate) return;
    const std::vector<std::int32_t> offered = candidates;
    for (std::size_t i = 0; i < offered.size(); ++i) {
        // A type is used only at its first position: offered 1, 3, 1 for image "c" gives
        // transfer:c:t1 and transfer:c:t3, and the last 1 is found at index 0 and skipped.
        if (std::find(offered.begin(), offered.begin() + static_cast<std::ptrdiff_t>(i), offered[i]) !=
            offered.begin() + static_cast<std::ptrdiff_t>(i)) {
            continue;  // offered twice
        }
        transfer(hostkit::ChoicePolicy::Given, offered[i], "transfer:" + name + ":t" + std::to_string(offered[i]));
    }
}

Outcome Session::Run(const ScenarioOptions& options) {
    Outcome outcome;
    if (!reader_) {
        outcome.problems.push_back("no reader");
        return outcome;
    }
    outcome.steps.push_back({"attach", reader_->SetDataObject(data_.Get()), {}, 0});
    CheckNoStream("SetDataObject", outcome);

    std::int32_t count = 0;
    outcome.steps.push_back({"count", reader_->CountLayers(&count), {}, 0});
    // The count comes from the module and sizes a vector: -1 becomes 0 instead of a huge size, and
    // 1000 becomes 64.
    count = std::clamp<std::int32_t>(count, 0, 64);
    // With the clamped count in the name, a different number of layers shows up as a difference at
    // this step.
    outcome.steps.back().name += ":" + std::to_string(count);

    // Kept until the end of the run, because the lists serve as selectors for the transfers below.
    std::vector<hostkit::KroPtr<IKroPropertyList>> lists(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        hostkit::KroPtr<IKroPropertyList>& list = lists[static_cast<std::size_t>(i)];
        const KroResult result = reader_->GetLayerProperties(i, 0, list.Out());
        if (result != kKroOk && list.Detach()) {  // never release what a failed call left
            outcome.problems.push_back("props:" + std::to_string(i) + " failed but handed out a list");
        }
        NoteEntries(list.Get(), outcome);
        outcome.steps.push_back({"props:" + std::to_string(i), result, {}, 0});
    }

    for (const bool guides : {true, false}) {
        hostkit::KroPtr<IKroPropertyList> list;
        const KroResult result = guides ? reader_->GetGuideOptions(list.Out()) : reader_->GetOptions(list.Out());
        if (result != kKroOk && list.Detach()) outcome.problems.push_back("options failed but handed out a list");
        NoteEntries(list.Get(), outcome);
        outcome.steps.push_back({guides ? "guides" : "options", result, {}, 0});
    }

    TransferImage("c", nullptr, options, outcome);
    for (std::int32_t i = 0; i < count; ++i) {
        // A layer without a list gets no select or transfer steps; names carry the layer index, so
        // the steps of the others keep their names.
        if (IKroPropertyList* selector = lists[static_cast<std::size_t>(i)].Get()) {
            TransferImage(std::to_string(i), selector, options, outcome);
        }
    }
    return outcome;
}

}  // namespace sweep
