// Readers used inside another reader's transfer (a receptor that calls a
// second reader from its callbacks) and readers on several threads at once:
// each operation reads through its own stream, so neither disturbs the other.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/KroPtr.h"
#include "hostkit/RecordingReceptor.h"
#include "tests/module/LoadedModule.h"
#include "tests/support/PsdBuilder.h"
#include "tests/support/StartGate.h"

namespace {

using hostkit::KroPtr;
using hostkit::ReceptorStep;

// Creates a reader through the module's own entry point, bound to this environment's class object.
// The returned pointer takes over the reference written to `out`, so no AddRef is made here.
KroPtr<IKroReader> MakeReader(hostkit::Module& module, hostkit::Environment& environment) {
    void* out = nullptr;
    EXPECT_EQ(module.GetInterface()(environment.classObject(), nullptr, &IID_IKroReader, &out), kKroOk);
    return KroPtr<IKroReader>::Adopt(static_cast<IKroReader*>(out));
}

// The local handle to the data goes away on return, while the tests transfer afterwards, so the
// reader has to keep the data object alive by itself.
KroResult Attach(hostkit::Environment& environment, IKroReader& reader, std::vector<std::uint8_t> bytes) {
    auto data = environment.DataFromBytes(std::move(bytes));
    return reader.SetDataObject(data.Get());
}

// Forwards every call to a recording receptor, and runs a hook once, just
// before the first call of one step is forwarded.
class HookedReceptor final : public hostkit::Owned<IKroPixelReceptor> {
public:
    // `inner` is held by reference and must outlive this object; the nesting test declares its
    // recorder first for that reason.
    HookedReceptor(hostkit::RecordingReceptor& inner, ReceptorStep step, std::function<void()> hook)
        : inner_(inner), step_(step), hook_(std::move(hook)) {}

    KroResult KRO_CALL QueryInterface(const KroGuid& iid, void** out) override {
        if (iid == IID_IKroUnknown || iid == IID_IKroPixelReceptor) {
            // The caller receives a reference of its own and must release it; one that is kept
            // shows up in the SurplusReferences check after the transfer.
            AddRef();
            *out = static_cast<IKroPixelReceptor*>(this);
            return kKroOk;
        }
        *out = nullptr;
        return kKroErr_NoInterface;
    }
    // Forwarded without a hook point, so a nested operation can start from Begin, SetFormat,
    // PutRow or End, but not from here.
    KroResult KRO_CALL GetReceptorInfo(std::int32_t* flags) override { return inner_.GetReceptorInfo(flags); }
    KroResult KRO_CALL Begin(std::int32_t typeCount, KroPixelTypeList* list, std::int32_t formatCount,
                             KroPixelFormat* format, std::int32_t options, std::int32_t passes,
                             std::int32_t* ignored) override {
        Run(ReceptorStep::Begin);
        return inner_.Begin(typeCount, list, formatCount, format, options, passes, ignored);
    }
    KroResult KRO_CALL SetFormat(KroPixelFormat* format) override {
        Run(ReceptorStep::SetFormat);
        return inner_.SetFormat(format);
    }
    KroResult KRO_CALL PutRow(std::int32_t row, const void* address, std::int32_t rowBytes) override {
        // Runs before the row is forwarded: `address` already points at the outer reader's row, so
        // a nested operation that overwrote that memory would show up as a wrong recorded image.
        Run(ReceptorStep::PutRow);
        return inner_.PutRow(row, address, rowBytes);
    }
    KroResult KRO_CALL End() override {
        Run(ReceptorStep::End);
        return inner_.End();
    }

private:
    void Run(ReceptorStep step) {
        // The exchange empties `hook_` before the old function is called. With PutRow as the step,
        // row 0 of the outer document runs the hook and the four later rows find it empty; a call
        // arriving from inside the hook finds it empty as well.
        if (step == step_ && hook_) std::exchange(hook_, nullptr)();
    }

    hostkit::RecordingReceptor& inner_;
    ReceptorStep step_;
    std::function<void()> hook_;
};

// A 6 × 5 RGB document, PackBits composite, with one 2 × 3 layer.
std::vector<std::uint8_t> OuterDocument() {
    psdtest::Document document = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Gradient(6, 5, 3, 17), psdtest::Gradient(6, 5, 5, 11, 40), psdtest::Fill(6, 5, 9)},
        psdtest::Coding::PackBits);
    // The bounds are top, left, bottom, right: 3 - 1 = 2 rows and 4 - 1 = 3 columns. Each channel
    // plane must have that size, hence Fill(3, 2, ...), which takes the width first.
    document.layers.layers.push_back(psdtest::MakeLayer(
        1, 1, 3, 4, {{0, psdtest::Fill(3, 2, 1)}, {1, psdtest::Fill(3, 2, 2)}, {2, psdtest::Fill(3, 2, 3)}}));
    return document.Build();
}

// A 4 × 7 grayscale document with one layer, for the second reader.
std::vector<std::uint8_t> InnerDocument() {
    // Size, colour mode and channel count all differ from the outer document, so state leaking
    // from one reader to the other would hardly go unnoticed.
    psdtest::Document document =
        psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Gradient(4, 7, 7, 13)});
    // Exactly one layer: the CountLayers operation expects a count of 1, and the property
    // operation asks for layer 0.
    document.layers.layers.push_back(psdtest::MakeLayer(0, 0, 2, 2, {{0, psdtest::Fill(2, 2, 5)}}));
    return document.Build();
}

class ReaderNested : public moduletest::ModuleEnvironmentTest {
protected:
    void SetUp() override {
        ModuleEnvironmentTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        // The process id keeps test processes running at the same time from writing and removing
        // each other's file.
        probePath = std::filesystem::path(::testing::TempDir()) /
                    ("ps30-nested-" + std::to_string(::getpid()) + ".psd");
        const auto bytes = InnerDocument();
        // The stream is a temporary, destroyed at the end of this statement, which flushes and
        // closes the file before a test probes it.
        std::ofstream(probePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override {
        ModuleEnvironmentTest::TearDown();
        std::filesystem::remove(probePath);
    }

    // The rows of the outer document when nothing is nested.
    std::vector<std::uint8_t> ReferenceImage() {
        auto reader = MakeReader(*module, *environment);
        EXPECT_EQ(Attach(*environment, *reader, OuterDocument()), kKroOk);
        hostkit::RecordingReceptor receptor;
        EXPECT_EQ(reader->TransferPixels(&receptor, IID_IKroPixelReceptor), kKroOk);
        return receptor.TakeImage();
    }

    std::filesystem::path probePath;
};

struct InnerOperation {
    const char* name;
    // Runs on a second reader (inner document already attached, except for
    // the attach itself) and returns its result.
    std::function<KroResult(hostkit::Environment&, IKroReader&, const std::string& probePath)> run;
};

// Each operation folds its outcome into one result code, so the test needs only to compare with
// kKroOk; a call that succeeds with wrong data is turned into an error here.
std::vector<InnerOperation> InnerOperations() {
    return {
        {"ProbeFile",
         [](hostkit::Environment&, IKroReader& reader, const std::string& path) {
             return reader.ProbeFile(path.c_str(), 0);
         }},
        {"SetDataObject and CountLayers",
         [](hostkit::Environment& environment, IKroReader& reader, const std::string&) {
             // The test has already attached a document to this reader, so this also covers
             // replacing one from inside a callback.
             const KroResult result = Attach(environment, reader, InnerDocument());
             std::int32_t count = 0;
             reader.CountLayers(&count);
             // A failed attach comes back with its own code. After a successful one, any count but
             // 1 becomes kKroErr_BadFormat, including the initial 0 if CountLayers wrote nothing.
             return result == kKroOk && count != 1 ? kKroErr_BadFormat : result;
         }},
        {"TransferPixels",
         [](hostkit::Environment&, IKroReader& reader, const std::string&) {
             hostkit::RecordingReceptor receptor;
             const KroResult result = reader.TransferPixels(&receptor, IID_IKroPixelReceptor);
             return result == kKroOk && !receptor.RowsComplete() ? kKroErr_ReadFailed : result;
         }},
        {"GetLayerProperties and SelectLayer",
         [](hostkit::Environment&, IKroReader& reader, const std::string&) {
             IKroPropertyList* list = nullptr;
             KroResult result = reader.GetLayerProperties(0, 0, &list);
             if (result == kKroOk) result = reader.SelectLayer(list);
             // Released on both paths, since the list may exist even though SelectLayer failed; it
             // stays null if none was handed out.
             if (list != nullptr) list->Release();
             return result;
         }},
        {"GetGuideOptions",
         [](hostkit::Environment&, IKroReader& reader, const std::string&) {
             IKroPropertyList* list = nullptr;
             const KroResult result = reader.GetGuideOptions(&list);
             if (list != nullptr) list->Release();
             return result;
         }},
    };
}

TEST_F(ReaderNested, OperationsOnASecondReaderInsideEveryReceptorCallback) {
    const std::vector<std::uint8_t> reference = ReferenceImage();
    // Without this, an empty reference would match an equally empty image and the comparisons
    // below would prove nothing.
    ASSERT_FALSE(reference.empty());
    for (const ReceptorStep step : {ReceptorStep::Begin, ReceptorStep::SetFormat, ReceptorStep::PutRow,
                                    ReceptorStep::End}) {
        for (const InnerOperation& operation : InnerOperations()) {
            SCOPED_TRACE(std::string(operation.name) + " from step " + std::to_string(static_cast<int>(step)));
            // Fresh readers for each of the 4 × 5 combinations, so no run inherits state from
            // another. Both share one module and one environment, which is where they could
            // disturb each other.
            auto outer = MakeReader(*module, *environment);
            auto inner = MakeReader(*module, *environment);
            ASSERT_EQ(Attach(*environment, *outer, OuterDocument()), kKroOk);
            ASSERT_EQ(Attach(*environment, *inner, InnerDocument()), kKroOk);

            KroResult innerResult = kKroErr_InUse;  // not run
            hostkit::RecordingReceptor recording;
            HookedReceptor receptor(recording, step, [&] {
                innerResult = operation.run(*environment, *inner, probePath.string());
            });
            EXPECT_EQ(outer->TransferPixels(&receptor, IID_IKroPixelReceptor), kKroOk);
            // Also fails when the chosen callback never came, because `innerResult` then still
            // holds its starting value.
            EXPECT_EQ(innerResult, kKroOk);
            EXPECT_TRUE(recording.RowsComplete()) << recording.CallTrace();
            EXPECT_EQ(recording.Image(), reference);
            // Both readers are still alive here, so these checks show that streams end with the
            // operation that opened them and not with the reader.
            EXPECT_EQ(environment->accounting().openStreams, 0);
            EXPECT_EQ(environment->accounting().streams.live, 0);
            EXPECT_EQ(receptor.SurplusReferences(), 0);
            EXPECT_EQ(recording.SurplusReferences(), 0);
        }
    }
}

// Several threads, each with its own host and reader on its own document,
// transfer again and again; every image must equal the one-thread reference.
TEST(ReaderConcurrent, ReadersOnSeveralThreadsDeliverTheirOwnRows) {
    const std::shared_ptr<hostkit::Module> module = moduletest::LoadModule();
    ASSERT_TRUE(module);
    constexpr int kThreads = 6;
    constexpr int kTransfers = 25;

    // Document t: a size and a coding of its own.
    auto documentOf = [](int t) {
        // Thread 0 gets 97 × 59, CMYK, Raw; thread 5 gets 122 × 74, RGB, PackBits. Rows delivered
        // to the wrong thread therefore differ in length as well as in content.
        const std::int32_t width = 97 + 5 * t;
        const std::int32_t height = 59 + 3 * t;
        // Four planes are supplied in either mode, so an RGB document carries one beyond its three
        // colours. The fill value reaches at most 30 × 5 = 150, within 8 bits.
        psdtest::Document document = psdtest::CompositeDocument(
            t % 2 ? psdtest::kRGB : psdtest::kCMYK,
            {psdtest::Gradient(width, height, 3 + t, 7), psdtest::Gradient(width, height, 5, 11 + t, 40),
             psdtest::Gradient(width, height, 1, 2, t), psdtest::Fill(width, height, static_cast<std::uint16_t>(30 * t))},
            t % 3 ? psdtest::Coding::PackBits : psdtest::Coding::Raw);
        return document.Build();
    };
    // Attaches the document anew each time, so the threads overlap in parsing as well as in
    // transferring. It returns a value, which rules out the ASSERT macros; failures are recorded
    // with EXPECT and the run goes on.
    auto transferOnce = [&](hostkit::Environment& environment, IKroReader& reader, int t) {
        EXPECT_EQ(Attach(environment, reader, documentOf(t)), kKroOk);
        hostkit::RecordingReceptor receptor;
        EXPECT_EQ(reader.TransferPixels(&receptor, IID_IKroPixelReceptor), kKroOk);
        EXPECT_TRUE(receptor.RowsComplete());
        return receptor.TakeImage();
    };

    // Filled completely before any thread starts and only read afterwards, so the threads share it
    // without a lock.
    std::vector<std::vector<std::uint8_t>> references(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        hostkit::Environment environment(module);
        auto reader = MakeReader(*module, environment);
        references[t] = transferOnce(environment, *reader, t);
        ASSERT_FALSE(references[t].empty());
    }

    // The hosts outlive the threads: a host is clean only once no reader of
    // the module is left anywhere.
    std::vector<std::unique_ptr<hostkit::Environment>> environments;
    for (int t = 0; t < kThreads; ++t) environments.push_back(std::make_unique<hostkit::Environment>(module));
    // Each thread writes only its own element, and the main thread reads them after the joins, so
    // no lock is needed.
    std::vector<int> mismatches(kThreads, 0);
    psdtest::StartGate start(kThreads);  // every thread begins together, so the transfers overlap
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it; the rest is captured by
        // reference and stays valid because the threads are joined in this scope.
        threads.emplace_back([&, t] {
            // Owned by the thread's function, so the reader is released before the join returns
            // and thus before the leak reports are taken.
            auto reader = MakeReader(*module, *environments[t]);
            start.ArriveAndWait();
            for (int k = 0; k < kTransfers; ++k) {
                if (transferOnce(*environments[t], *reader, t) != references[t]) ++mismatches[t];
            }
        });
    }
    // All threads must have ended before the first report, not just the thread whose host is being
    // checked.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_EQ(environments[t]->LeakReport(), "") << "thread " << t;
    }
}

}  // namespace
