// Fault sweeps: every host request the import makes is failed in turn, and
// each time the run must end cleanly: the failing step's code comes back
// unchanged (no failure is reported as success, none is swallowed), nothing
// leaks, every reference is returned, no stream outlives its operation, and the
// same reader then imports the document exactly as a reader that saw no fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <functional>
#include <string>
#include <vector>

#include "host/KroCompositeRendering.h"
#include "host/KroIdentifiers.h"
#include "hostkit/PropertyList.h"
#include "tests/module/SweepHarness.h"

namespace {

using hostkit::ReceptorStep;
using sweep::Outcome;
using sweep::Session;

struct FaultKind {
    const char* name;
    KroResult expected;                                  // the code the failing step must return
    std::function<void(Session&, std::uint64_t)> arm;    // fail the k-th request of this kind (1-based)
};

// Request counts of a clean run, for knowing how far each sweep goes.
struct RequestCounts {
    std::int64_t memory = 0, handles = 0, streams = 0, reads = 0, puts = 0, lists = 0;
};

class FaultSweep : public ::testing::TestWithParam<psdtest::NamedDocument> {
protected:
    void SetUp() override {
        ASSERT_NE(sweep::SweepModule(), nullptr);
        Session clean(GetParam().bytes);
        ASSERT_TRUE(clean.Ready());
        hostkit::Environment& env = clean.environment();
        const std::int64_t memoryBefore = env.memory().Requests();
        const std::int64_t handlesBefore = env.handles().Requests();
        baseline_ = clean.Run();
        counts_.memory = env.memory().Requests() - memoryBefore;
        counts_.handles = env.handles().Requests() - handlesBefore;
        counts_.streams = env.host().Streams().StreamsMade();
        counts_.reads = env.accounting().streamReads;
        counts_.puts = env.host().Lists().putFaults->Puts();
        counts_.lists = env.host().Lists().createListCalls;
        ASSERT_TRUE(baseline_.problems.empty()) << sweep::Describe(baseline_);
        ASSERT_FALSE(baseline_.steps.empty());
        ASSERT_EQ(baseline_.steps.front().result, kKroOk) << "the fixture must import cleanly";
        ASSERT_EQ(clean.Finish(), "");
    }

    // Runs the scenario with one fault armed; returns whether the fault changed anything.
    bool RunWithFault(const std::string& label, const std::function<void(Session&)>& arm, KroResult expected,
                      bool mustShow) {
        SCOPED_TRACE(GetParam().name + ": " + label);
        Session session(GetParam().bytes);
        arm(session);
        const Outcome faulted = session.Run();
        session.ClearFaults();
        EXPECT_TRUE(faulted.problems.empty()) << sweep::Describe(faulted);

        const std::optional<std::size_t> diverged = sweep::FirstDifference(baseline_, faulted);
        if (diverged && *diverged < faulted.steps.size()) {
            const sweep::Step& step = faulted.steps[*diverged];
            // The renderer leaves out a layer whose pixels it cannot read and
            // says so: a failed read may show there rather than as a failed transfer.
            const std::uint32_t skipsBefore =
                *diverged < baseline_.steps.size() ? baseline_.steps[*diverged].renderSkips : 0;
            const bool layerLeftOut = step.result == kKroOk && expected == kKroErr_ReadFailed &&
                                      (step.renderSkips & ~skipsBefore & kKroRenderSkip_Undecodable) != 0;
            if (!layerLeftOut) {
                EXPECT_EQ(sweep::ResultText(step.result), sweep::ResultText(expected))
                    << "first step to differ: " << step.name << "\n  clean: " << sweep::Describe(baseline_)
                    << "\n  fault: " << sweep::Describe(faulted);
            }
        } else if (diverged) {
            ADD_FAILURE() << "the faulted run stopped early: " << sweep::Describe(faulted);
        } else if (mustShow) {
            ADD_FAILURE() << "the fault changed nothing (swallowed): " << sweep::Describe(faulted);
        }

        // The same reader, faults gone: exactly the clean import.
        const Outcome again = session.Run();
        EXPECT_EQ(sweep::FirstDifference(baseline_, again), std::nullopt)
            << "after the fault\n  clean: " << sweep::Describe(baseline_) << "\n  again: " << sweep::Describe(again);
        EXPECT_EQ(session.Finish(), "");
        return diverged.has_value();
    }

    // Fails each of `count` requests of one kind in turn.
    std::int64_t Sweep(const FaultKind& kind, std::int64_t count) {
        for (std::int64_t k = 1; k <= count; ++k) {
            RunWithFault(std::string(kind.name) + " #" + std::to_string(k),
                         [&](Session& s) { kind.arm(s, static_cast<std::uint64_t>(k)); }, kind.expected, true);
            if (HasFatalFailure()) break;
        }
        return count;
    }

    void Report(const char* what, std::int64_t faults) {
        std::cout << "[ sweep    ] " << GetParam().name << ": " << faults << " " << what << " faults\n";
    }

    Outcome baseline_;
    RequestCounts counts_;
};

TEST_P(FaultSweep, EveryMemoryAndHandleRequestFails) {
    const FaultKind memory{"memory request", kKroErr_OutOfMemory,
                           [](Session& s, std::uint64_t k) { s.environment().memory().FailRequest(k); }};
    const FaultKind handles{"handle request", kKroErr_OutOfMemory,
                            [](Session& s, std::uint64_t k) { s.environment().handles().FailRequest(k); }};
    Report("memory", Sweep(memory, counts_.memory));
    Report("handle", Sweep(handles, counts_.handles));
}

// Entries whose failed put leaves the list without them and the operation
// successful: a layer's mask details and the guide options.
bool OptionalEntry(const std::string& name) {
    return name.starts_with("kKroSelectorKey_mask") || name.starts_with("kKroOptionsKey_");
}

TEST_P(FaultSweep, EveryListRequestFails) {
    // Every list the scenario hands out is read back, so put k is entry k of them all.
    ASSERT_EQ(static_cast<std::int64_t>(baseline_.entryNames.size()), counts_.puts);
    for (std::int64_t k = 1; k <= counts_.puts && !HasFatalFailure(); ++k) {
        const std::string& name = baseline_.entryNames[static_cast<std::size_t>(k - 1)];
        const bool optional = OptionalEntry(name);
        const bool changed = RunWithFault(
            "PutValue #" + std::to_string(k) + " (" + name + ")",
            [&](Session& s) { s.environment().host().Lists().putFaults->FailPutAt(static_cast<std::uint64_t>(k),
                                                                                 sweep::kInjectedFailure); },
            sweep::kInjectedFailure, !optional);
        EXPECT_FALSE(optional && changed) << name << ": a failed optional entry must not fail the operation";
    }
    Report("PutValue", counts_.puts);

    const FaultKind lists{"CreateList", sweep::kInjectedFailure, [](Session& s, std::uint64_t k) {
                              auto& settings = s.environment().host().Lists();
                              settings.failCreateListIn = k;
                              settings.createListCode = sweep::kInjectedFailure;
                          }};
    Report("CreateList", Sweep(lists, counts_.lists));
}

TEST_P(FaultSweep, EveryStreamCreationAndReadFails) {
    const FaultKind creations{"stream creation", sweep::kInjectedFailure, [](Session& s, std::uint64_t k) {
                                  s.environment().host().Streams().FailCreateAt(k, sweep::kInjectedFailure);
                              }};
    Report("stream creation", Sweep(creations, counts_.streams));

    // Each read of each stream: the reads of stream s are failed one by one
    // until a read number no longer exists; together they must be every read.
    std::int64_t reads = 0;
    for (std::int64_t stream = 1; stream <= counts_.streams; ++stream) {
        for (std::uint64_t n = 1;; ++n) {
            hostkit::StreamFaults faults;
            faults.failReadNumber = n;
            const bool fired = RunWithFault(
                "stream " + std::to_string(stream) + " read #" + std::to_string(n),
                [&](Session& s) { s.environment().host().Streams().SetFaults(faults, static_cast<std::uint64_t>(stream)); },
                kKroErr_ReadFailed, false);
            if (!fired || HasFatalFailure()) break;
            ++reads;
        }
    }
    EXPECT_EQ(reads, counts_.reads) << "some reads were failed without any effect";
    Report("stream read", reads);
}

TEST_P(FaultSweep, ReadsFailAtEveryByte) {
    // A read fails when it would deliver byte b, on every stream: the parse
    // and the decode meet the failure at every position of the file.
    const std::int64_t size = static_cast<std::int64_t>(GetParam().bytes.size());
    for (std::int64_t b = 0; b < size && !HasFatalFailure(); ++b) {
        hostkit::StreamFaults faults;
        faults.failAtByte = static_cast<std::uint64_t>(b);
        RunWithFault("read of byte " + std::to_string(b),
                     [&](Session& s) { s.environment().host().Streams().SetFaults(faults); }, kKroErr_ReadFailed,
                     false);
    }
    Report("byte-position read", size);
}

TEST_P(FaultSweep, HostRefusesEachService) {
    struct Refusal {
        const char* name;
        KroGuid iid;
        bool query;  // QueryInterface rather than CreateInstance
        KroResult expected;
    };
    const Refusal refusals[] = {
        {"stream source", IID_IKroStreamSource, false, sweep::kInjectedFailure},
        {"format registry", IID_IKroFormatRegistry, false, sweep::kInjectedFailure},
        {"property-list factory", IID_IKroPropertyListFactory, false, sweep::kInjectedFailure},
        {"handle service", IID_IKroHandles, true, sweep::kInjectedFailure},
    };
    for (const Refusal& refusal : refusals) {
        RunWithFault(std::string("refused ") + refusal.name,
                     [&](Session& s) {
                         if (refusal.query) s.environment().host().RefuseQuery(refusal.iid, sweep::kInjectedFailure);
                         else s.environment().host().RefuseInstance(refusal.iid, sweep::kInjectedFailure);
                     },
                     refusal.expected, true);
    }
    Report("service refusal", std::size(refusals));
}

// Every receptor call of one transfer (image, type) fails, and then stops, in
// turn; each time the same reader then delivers the clean rows again.
std::int64_t SweepReceptorCalls(Session& session, IKroPropertyList* selector, std::int32_t type,
                                const std::string& label) {
    const auto given = hostkit::ChoicePolicy::Given;
    std::vector<std::uint8_t> cleanRows;
    std::int32_t height = 0;
    const KroResult clean = session.Transfer(selector, given, type, {}, [&](const hostkit::RecordingReceptor& r) {
        cleanRows = r.Image();
        if (r.Format()) height = r.Format()->height;
    });
    if (clean != kKroOk) return 0;  // a transfer the module refuses has no receptor calls to fail

    struct Call {
        ReceptorStep step;
        std::int32_t row;
    };
    std::vector<Call> calls = {{ReceptorStep::Begin, 0}, {ReceptorStep::SetFormat, 0}};
    for (std::int32_t row = 0; row < height; ++row) calls.push_back({ReceptorStep::PutRow, row});
    calls.push_back({ReceptorStep::End, 0});

    std::int64_t faults = 0;
    for (const Call& call : calls) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(label + " step " + std::to_string(static_cast<int>(call.step)) + " row " +
                         std::to_string(call.row) + (stop ? " stop" : " failure"));
            ++faults;
            const KroResult result = session.Transfer(
                selector, given, type,
                [&](hostkit::RecordingReceptor& r) {
                    r.FailAt(call.step, stop ? kKroErr_ReceptorStop : sweep::kInjectedFailure, call.row);
                },
                [&](const hostkit::RecordingReceptor& r) {
                    EXPECT_EQ(r.Anomalies(), 0) << r.FirstAnomaly();
                    EXPECT_EQ(r.SurplusReferences(), 0);
                    const std::int32_t rowsExpected = call.step == ReceptorStep::PutRow ? call.row + 1
                                                      : call.step == ReceptorStep::End  ? height
                                                                                        : 0;
                    EXPECT_EQ(r.RowsReceived(), rowsExpected) << r.CallTrace();
                    if (stop) {
                        // A stop ends the transfer with End (again, when End itself stopped).
                        EXPECT_EQ(r.EndCalls(), call.step == ReceptorStep::End ? 2 : 1) << r.CallTrace();
                    } else {
                        // Any other failure comes back unchanged, without End.
                        EXPECT_EQ(r.EndCalls(), call.step == ReceptorStep::End ? 1 : 0) << r.CallTrace();
                    }
                });
            EXPECT_EQ(sweep::ResultText(result), sweep::ResultText(stop ? kKroOk : sweep::kInjectedFailure));
            EXPECT_EQ(session.environment().accounting().streams.live, 0);

            // The reader goes on as if nothing had happened.
            std::vector<std::uint8_t> rows;
            EXPECT_EQ(session.Transfer(selector, given, type, {},
                                       [&](const hostkit::RecordingReceptor& r) { rows = r.Image(); }),
                      kKroOk);
            EXPECT_EQ(rows, cleanRows);
        }
    }
    return faults;
}

// Every receptor call of every transfer (each image, each candidate type).
TEST_P(FaultSweep, EveryReceptorCallFailsAndStops) {
    Session session(GetParam().bytes);
    sweep::ScenarioOptions autoChoiceOnly;
    autoChoiceOnly.everyCandidate = false;
    const Outcome attached = session.Run(autoChoiceOnly);
    ASSERT_TRUE(attached.problems.empty()) << sweep::Describe(attached);

    std::int32_t count = 0;
    ASSERT_EQ(session.reader()->CountLayers(&count), kKroOk);
    std::vector<hostkit::KroPtr<IKroPropertyList>> lists(static_cast<std::size_t>(count) + 1);  // [0]: composite
    for (std::int32_t i = 0; i < count; ++i) {
        ASSERT_EQ(session.reader()->GetLayerProperties(i, 0, lists[static_cast<std::size_t>(i) + 1].Out()), kKroOk);
    }

    std::int64_t faults = 0;
    for (std::size_t image = 0; image < lists.size(); ++image) {
        IKroPropertyList* selector = lists[image].Get();
        std::vector<std::int32_t> candidates;
        session.Transfer(selector, hostkit::ChoicePolicy::Auto, 0, {}, [&](const hostkit::RecordingReceptor& r) {
            if (r.BeginCall()) candidates = r.BeginCall()->candidates;
        });
        for (const std::int32_t type : candidates) {
            faults += SweepReceptorCalls(session, selector, type,
                                         GetParam().name + " image " + std::to_string(image) + " type " +
                                             std::to_string(type));
        }
    }
    lists.clear();
    EXPECT_EQ(session.Finish(), "");
    Report("receptor", faults);
}

std::string FixtureName(const ::testing::TestParamInfo<psdtest::NamedDocument>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Fixtures, FaultSweep, ::testing::ValuesIn(sweep::SweepFixtures()), FixtureName);

}  // namespace
