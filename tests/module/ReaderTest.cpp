// The reader object as a host drives it: attaching documents, the per-operation
// stream, pixel transfer with the receptor's stop requests, guides and probes.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/KroPtr.h"
#include "hostkit/Module.h"
#include "hostkit/PropertyList.h"
#include "hostkit/RecordingReceptor.h"
#include "tests/module/LoadedModule.h"
#include "tests/support/PsdBuilder.h"

namespace {

using hostkit::KroPtr;
using hostkit::ReceptorStep;

// ---- small 8-bit grayscale documents, raw composite ----

std::uint8_t GrayAt(std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(x * 7 + y * 13); }

// The gradient steps, 7 across and 13 down, are those of GrayAt; the two must be changed together
// or the pixel checks lose their meaning.
psdtest::Document GrayDocumentOf(std::int32_t width, std::int32_t height) {
    return psdtest::CompositeDocument(psdtest::kGrayscale, {psdtest::Gradient(width, height, 7, 13)});
}

psdtest::Bytes GrayDocument(std::int32_t width, std::int32_t height, const std::vector<psdtest::Guide>& guides = {},
                            std::uint16_t version = 1) {
    psdtest::Document document = GrayDocumentOf(width, height);
    // Only the header's version number is changed here, so a value such as 3 gives a document that
    // is otherwise well formed.
    document.header.version = version;
    // Without guides the resource is left out altogether, which is how the tests get a document
    // that has no guide resource to read.
    if (!guides.empty()) {
        document.resources.push_back(psdtest::GuidesResource(guides));
    }
    return document.Build();
}

// The same with one small layer, whose properties describe the document.
psdtest::Bytes LayeredGrayDocument(std::int32_t width, std::int32_t height) {
    psdtest::Document document = GrayDocumentOf(width, height);
    // The single layer is 1 × 1, unlike the documents it is used in, so the size a receptor is
    // told shows whether layer or composite was read.
    document.layers.layers.push_back(psdtest::MakeLayer(0, 0, 1, 1, {{0, psdtest::Fill(1, 1, 5)}}));
    return document.Build();
}

// ---- the fixture ----

class Reader : public moduletest::ModuleEnvironmentTest {
protected:
    void SetUp() override {
        ModuleEnvironmentTest::SetUp();
        // Making a reader needs the module and the environment, and after a failed base SetUp
        // either may be missing.
        if (HasFatalFailure()) return;
        reader = MakeReader();
        ASSERT_TRUE(reader);
    }
    void TearDown() override {
        // The reader has to go first: it holds references in the host and on the receptor, and
        // both are checked for leftovers right after. The files are removed last, when nothing can
        // still have them open.
        reader.Reset();
        EXPECT_EQ(receptor.SurplusReferences(), 0);
        ModuleEnvironmentTest::TearDown();
        for (const auto& path : files) std::filesystem::remove(path);
    }

    KroPtr<IKroReader> MakeReader() {
        void* out = nullptr;
        EXPECT_EQ(module->GetInterface()(environment->classObject(), nullptr, &IID_IKroReader, &out), kKroOk);
        // The pointer takes over the reference from creation and adds none, so resetting it in
        // TearDown destroys the reader.
        return KroPtr<IKroReader>::Adopt(static_cast<IKroReader*>(out));
    }
    KroResult Attach(std::vector<std::uint8_t> bytes) {
        // This reference ends on return, which leaves the reader's own as the one that keeps the
        // document.
        auto data = environment->DataFromBytes(std::move(bytes));
        return reader->SetDataObject(data.Get());
    }
    KroResult Transfer() { return reader->TransferPixels(&receptor, IID_IKroPixelReceptor); }
    std::string WriteFile(const std::vector<std::uint8_t>& bytes) {
        // The process number separates test programs that run at once, and the number of files
        // written so far separates the files of one test.
        const auto path = std::filesystem::path(::testing::TempDir()) /
                          ("ps30-reader-" + std::to_string(::getpid()) + "-" + std::to_string(files.size()) + ".psd");
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before its path is handed out.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        files.push_back(path);
        return path.string();
    }
    std::vector<hostkit::PropertyEntry> GuideOptions(KroResult expected = kKroOk) {
        IKroPropertyList* list = nullptr;
        EXPECT_EQ(reader->GetGuideOptions(&list), expected);
        // The entries are read out before the list is released, so callers can go on using them
        // without owning a list.
        auto entries = hostkit::EntriesOf(list);
        if (list != nullptr) list->Release();
        return entries;
    }
    // No stream outlives an operation: every stream made is closed and released.
    void ExpectNoStreamLeft() {
        // Two separate counts: streams opened but not closed, and stream objects not yet released.
        // An operation that ends early could miss either one.
        EXPECT_EQ(environment->accounting().openStreams, 0);
        EXPECT_EQ(environment->accounting().streams.live, 0);
    }

    KroPtr<IKroReader> reader;
    hostkit::RecordingReceptor receptor;
    std::vector<std::filesystem::path> files;
};

TEST_F(Reader, AnswersWithoutADocument) {
    std::int32_t count = -1;
    EXPECT_EQ(reader->CountUnderstoodReceptors(&count), kKroOk);
    EXPECT_EQ(count, 1);
    KroGuid id = kKroNullGuid;
    EXPECT_EQ(reader->GetUnderstoodReceptor(0, &id), kKroOk);
    EXPECT_EQ(id, IID_IKroPixelReceptor);
    // Index 0 is the one valid index. The first past the end, a negative one and a larger one are
    // refused, and the id is left as it was.
    for (std::int32_t index : {1, -1, 2}) {
        KroGuid untouched = kKroNullGuid;
        EXPECT_EQ(reader->GetUnderstoodReceptor(index, &untouched), kKroErr_BadArgument);
        EXPECT_EQ(untouched, kKroNullGuid);
    }
    // This refusal does clear the pointer, unlike the bad index above, which writes nothing.
    void* out = this;
    EXPECT_EQ(reader->RefuseRequest(7, &out), kKroErr_BadArgument);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(reader->IgnoreValue(42), kKroOk);
    // Having no document is no error for these questions: there are zero layers, and the options
    // hold just the guide count, 0.
    EXPECT_EQ(reader->CountLayers(&count), kKroOk);
    EXPECT_EQ(count, 0);
    const auto options = GuideOptions();
    ASSERT_EQ(options.size(), 1u);
    EXPECT_EQ(options[0].name, "kKroOptionsKey_numGuides");
    EXPECT_EQ(options[0].AsInt32(), std::optional<std::int32_t>(0));
}

TEST_F(Reader, AttachOpensAStreamForTheOperationOnly) {
    auto data = environment->DataFromBytes(GrayDocument(3, 2));
    ASSERT_EQ(reader->SetDataObject(data.Get()), kKroOk);
    EXPECT_EQ(environment->accounting().streams.made, 1);
    ExpectNoStreamLeft();
    EXPECT_EQ(data->References(), 2);  // ours and the reader's

    // The same data object again parses again.
    ASSERT_EQ(reader->SetDataObject(data.Get()), kKroOk);
    EXPECT_EQ(environment->accounting().streams.made, 2);
    EXPECT_EQ(data->References(), 2);

    // Null detaches: the data object goes back, and there is nothing to read.
    EXPECT_EQ(reader->SetDataObject(nullptr), kKroErr_OutOfMemory);
    EXPECT_EQ(data->References(), 1);
    EXPECT_EQ(Transfer(), kKroErr_OutOfMemory);
    EXPECT_TRUE(receptor.Calls().empty());
    EXPECT_EQ(environment->accounting().streams.made, 2);
}

TEST_F(Reader, FailuresOfTheHostsServicesEndTheAttach) {
    struct Case {
        const char* name;
        std::function<void(hostkit::Environment&)> fault;
        KroResult expected;
    };
    // The four faults use four different codes, so an attach that answered with a fixed code of
    // its own could not pass. The host's code has to come through unchanged.
    const Case cases[] = {
        {"no stream source",
         [](hostkit::Environment& e) { e.host().RefuseInstance(IID_IKroStreamSource, kKroErr_NoInterface); },
         kKroErr_NoInterface},
        {"no format registry",
         [](hostkit::Environment& e) { e.host().RefuseInstance(IID_IKroFormatRegistry, kKroErr_InUse); },
         kKroErr_InUse},
        {"no stream",
         [](hostkit::Environment& e) { e.host().Streams().FailCreateAt(1, kKroErr_ReadFailed); },
         kKroErr_ReadFailed},
        {"stream does not open",
         [](hostkit::Environment& e) {
             hostkit::StreamFaults faults;
             faults.failOpen = true;
             faults.openCode = kKroErr_BadArgument;
             e.host().Streams().SetFaults(faults);
         },
         kKroErr_BadArgument},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault(*environment);
        EXPECT_EQ(Attach(GrayDocument(2, 2)), c.expected);
        ExpectNoStreamLeft();
        // The cases share one environment, so a fault left in place would decide the next case as
        // well.
        environment->host().ClearRefusals();
        environment->host().Streams().ClearFaults();
        environment->host().Streams().FailCreateAt(0);
    }
    // A truncated document fails in the parse; its stream goes all the same.
    auto bytes = GrayDocument(2, 2);
    // Twenty bytes end inside the 26-byte header, so the stream opens properly and the reading
    // fails after that.
    bytes.resize(20);
    EXPECT_NE(Attach(bytes), kKroOk);
    ExpectNoStreamLeft();
}

TEST_F(Reader, TransferDeliversEveryRowInOrder) {
    const std::int32_t width = 5;
    const std::int32_t height = 4;
    ASSERT_EQ(Attach(GrayDocument(width, height)), kKroOk);
    // Taken after the attach, because the parsed document holds handles for as long as it is
    // attached. Only what the transfer adds must be gone again.
    const std::int64_t handlesHeld = environment->handles().LiveHandles();  // the document's own
    receptor.Choose(hostkit::ChoicePolicy::Given, kPixelType_Indexed8);  // gray levels as they are stored
    ASSERT_EQ(Transfer(), kKroOk) << receptor.CallTrace();
    EXPECT_EQ(receptor.CallTrace(), "Begin SetFormat Row0-3 End");
    EXPECT_TRUE(receptor.RowsComplete());
    EXPECT_EQ(receptor.Anomalies(), 0) << receptor.FirstAnomaly();
    ASSERT_TRUE(receptor.Format().has_value());
    // A row may be longer than its pixels, so the pixel at x, y is looked up at y * rowBytes + x
    // and not at y * width + x.
    const std::int32_t rowBytes = receptor.Format()->rowBytes;
    ASSERT_EQ(receptor.Image().size(), static_cast<std::size_t>(rowBytes * height));
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            EXPECT_EQ(receptor.Image()[static_cast<std::size_t>(y * rowBytes + x)], GrayAt(x, y));
        }
    }
    ExpectNoStreamLeft();
    EXPECT_EQ(environment->handles().LiveHandles(), handlesHeld);  // the pixel buffer went back
}

TEST_F(Reader, TransferRefusesAnotherReceptorKind) {
    ASSERT_EQ(Attach(GrayDocument(2, 2)), kKroOk);
    // The attach has made a stream already, so the count is taken afterwards. An unknown receptor
    // kind must be refused before another stream is made.
    const std::int64_t streamsBefore = environment->accounting().streams.made;
    EXPECT_EQ(reader->TransferPixels(&receptor, IID_IKroStream), kKroErr_BadArgument);
    EXPECT_TRUE(receptor.Calls().empty());
    EXPECT_EQ(environment->accounting().streams.made, streamsBefore);
}

TEST_F(Reader, TransferWithoutHandleServiceOpensNothing) {
    // The handle service is asked for before a stream is made, both when attaching and when
    // transferring. The host's refusal is passed on, and the stream count stays at zero.
    environment->host().RefuseQuery(IID_IKroHandles, kKroErr_NoInterface);
    EXPECT_EQ(Attach(GrayDocument(2, 2)), kKroErr_NoInterface);
    EXPECT_EQ(Transfer(), kKroErr_NoInterface);
    EXPECT_TRUE(receptor.Calls().empty());
    EXPECT_EQ(environment->accounting().streams.made, 0);
}

// A stop request is not a failure: the remaining steps are skipped, End is still called, and the
// transfer succeeds unless End itself fails. Any other code from Begin or PutRow ends the transfer
// at once without End and is returned as it is. The call that stops is recorded too, so a stop at
// row 5 leaves Row0-5 in the trace.
TEST_F(Reader, ReceptorStopsAndFailuresEndTheTransfer) {
    struct Case {
        const char* name;
        ReceptorStep step;
        KroResult code;
        std::int32_t row;
        std::int32_t times;
        KroResult endCode;  // End's own answer after a stop (0: none injected)
        KroResult expected;
        const char* trace;
    };
    const Case cases[] = {
        {"stop at row 5", ReceptorStep::PutRow, kKroErr_ReceptorStop, 5, 1, kKroOk, kKroOk,
         "Begin SetFormat Row0-5 End"},
        {"stop at row 5, End fails", ReceptorStep::PutRow, kKroErr_ReceptorStop, 5, 1, kKroErr_InUse, kKroErr_InUse,
         "Begin SetFormat Row0-5 End"},
        {"stop from Begin", ReceptorStep::Begin, kKroErr_ReceptorStop, 0, 1, kKroOk, kKroOk, "Begin End"},
        {"stop from SetFormat", ReceptorStep::SetFormat, kKroErr_ReceptorStop, 0, 1, kKroOk, kKroOk,
         "Begin SetFormat End"},
        {"End stops twice", ReceptorStep::End, kKroErr_ReceptorStop, 0, 2, kKroOk, kKroOk,
         "Begin SetFormat Row0-7 End End End"},
        {"failure at row 3", ReceptorStep::PutRow, kKroErr_InUse, 3, 1, kKroOk, kKroErr_InUse,
         "Begin SetFormat Row0-3"},
        {"failure from Begin", ReceptorStep::Begin, kKroErr_OutOfMemory, 0, 1, kKroOk, kKroErr_OutOfMemory, "Begin"},
    };
    ASSERT_EQ(Attach(GrayDocument(3, 8)), kKroOk);
    const std::int64_t handlesHeld = environment->handles().LiveHandles();  // the document's own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One receptor serves all the cases, so both the recorded calls and the faults of the case
        // before have to be cleared.
        receptor.Reset();
        receptor.ClearFaults();
        receptor.FailAt(c.step, c.code, c.row, c.times);
        // Sets a second fault beside the first, for the case where a stopped transfer fails in
        // End; that failure then replaces the success a stop would give.
        if (c.endCode != kKroOk) receptor.FailAt(ReceptorStep::End, c.endCode);
        EXPECT_EQ(Transfer(), c.expected);
        EXPECT_EQ(receptor.CallTrace(), c.trace);
        ExpectNoStreamLeft();
        // The pixel buffer has to be given back on each of these ways out, whether or not End was
        // reached.
        EXPECT_EQ(environment->handles().LiveHandles(), handlesHeld);
        EXPECT_EQ(environment->handles().Misuse(), 0);
    }
}

TEST_F(Reader, AnEndThatKeepsAskingToStopIsAskedABoundedNumberOfTimes) {
    ASSERT_EQ(Attach(GrayDocument(3, 8)), kKroOk);
    receptor.StopAt(ReceptorStep::PutRow, 2);
    // The number is far above what the reader will try, so it is the reader that gives up. It asks
    // End 64 times and then returns the stop code, whereas an End that stops twice still ends in
    // success.
    receptor.StopAt(ReceptorStep::End, 0, 1000000);
    EXPECT_EQ(Transfer(), kKroErr_ReceptorStop);
    EXPECT_EQ(receptor.EndCalls(), 64);
    ExpectNoStreamLeft();
}

TEST_F(Reader, EveryRowOfATallImageArrives) {
    const std::int32_t height = 40000;  // past what a 16-bit row number reaches
    // A module of later documents reads so tall a document only as a large one.
    const std::uint16_t version = moduletest::ModuleUnderTest().readsLaterDocuments ? 2 : 1;
    ASSERT_EQ(Attach(GrayDocument(1, height, {}, version)), kKroOk);
    // The rows are checked as they arrive rather than stored, so nothing has to hold the whole
    // image.
    receptor.SetStoreRows(false);
    std::int32_t expectedRow = 0;
    bool inOrder = true;
    receptor.SetRowSink([&](std::int32_t row, const std::uint8_t* bytes, std::int32_t) {
        // Once a row is wrong the flag stays false, whatever follows. The first pixel is row * 13
        // in eight bits, so row 20, with 260, must arrive as 4.
        inOrder = inOrder && row == expectedRow && bytes[0] == GrayAt(0, row);
        ++expectedRow;
    });
    ASSERT_EQ(Transfer(), kKroOk);
    EXPECT_EQ(receptor.RowsReceived(), height);
    EXPECT_TRUE(inOrder);
}

TEST_F(Reader, AnImageWithoutPixelsHasNoRows) {
    // One image has rows without columns and the other columns without rows; in neither case may
    // PutRow be called.
    for (const auto& [width, height] : {std::pair{0, 3}, std::pair{4, 0}}) {
        SCOPED_TRACE(width);
        receptor.Reset();
        if (moduletest::ModuleUnderTest().readsLaterDocuments) {
            // Its documents have at least one row and one column.
            EXPECT_EQ(Attach(GrayDocument(width, height)), kKroErr_BadFormat);
            continue;
        }
        ASSERT_EQ(Attach(GrayDocument(width, height)), kKroOk);
        EXPECT_EQ(Transfer(), kKroOk);
        // The receptor still learns the format and gets its End, so a host sees a complete
        // transfer that happens to be empty.
        EXPECT_EQ(receptor.CallTrace(), "Begin SetFormat End");
        // With nothing to hold, the reader must not ask the handle service for a block of size
        // zero.
        EXPECT_EQ(environment->handles().ZeroSizeRequests(), 0);
    }
}

TEST_F(Reader, GuidesAreOptionTexts) {
    // Guide positions are stored in 32nds of a pixel: 320 / 32 gives 10.000000 and -16 / 32 gives
    // -0.500000. The second number, the direction, goes into the text unchanged.
    ASSERT_EQ(Attach(GrayDocument(2, 2, {{320, 1}, {-16, 0}, {0, 1}})), kKroOk);
    const auto options = GuideOptions();
    ASSERT_EQ(options.size(), 4u);
    EXPECT_EQ(options[0].name, "kKroOptionsKey_numGuides");
    EXPECT_EQ(options[0].type, kKroValue_Int32);
    EXPECT_EQ(options[0].putSize, 4u);
    EXPECT_EQ(options[0].AsInt32(), std::optional<std::int32_t>(3));
    const char* const texts[] = {"10.000000 1", "-0.500000 0", "0.000000 1"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Entry 0 is the count, so guide i is found at i + 1, while its name carries i itself.
        const auto& entry = options[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(entry.name, "kKroOptionsKey_guideInfo" + std::to_string(i));
        EXPECT_EQ(entry.type, kKroValue_String);
        // Texts are put with a size of 0, where the count above is put with its real size of 4,
        // and yet the whole text must arrive.
        EXPECT_EQ(entry.putSize, 0u);
        EXPECT_EQ(entry.AsString(), std::optional<std::string>(texts[i]));
    }

    // GetOptions gives the same list.
    IKroPropertyList* list = nullptr;
    ASSERT_EQ(reader->GetOptions(&list), kKroOk);
    const auto same = hostkit::EntriesOf(list);
    list->Release();
    ASSERT_EQ(same.size(), options.size());
    for (std::size_t i = 0; i < same.size(); ++i) {
        EXPECT_EQ(same[i].name, options[i].name);
        EXPECT_EQ(same[i].bytes, options[i].bytes);
    }

    // A newly attached document without guides reports none.
    ASSERT_EQ(Attach(GrayDocument(2, 2)), kKroOk);
    // What remains is the count entry. Guides of the document before must not survive a new
    // attach.
    EXPECT_EQ(GuideOptions().size(), 1u);
}

TEST_F(Reader, GuideOptionsPassOnTheHostsRefusal) {
    environment->host().RefuseInstance(IID_IKroPropertyListFactory, kKroErr_NoInterface);
    // This pointer is not meant to be followed. It only has to be non-null, so that the null the
    // reader writes on failure can be seen.
    IKroPropertyList* list = reinterpret_cast<IKroPropertyList*>(this);
    EXPECT_EQ(reader->GetGuideOptions(&list), kKroErr_NoInterface);
    EXPECT_EQ(list, nullptr);
    environment->host().ClearRefusals();

    // The failure now comes one step later: the factory is there, but creating the list fails.
    // GetOptions is used here, so both ways of asking are covered.
    environment->host().Lists().failCreateListIn = 1;
    environment->host().Lists().createListCode = kKroErr_OutOfMemory;
    list = reinterpret_cast<IKroPropertyList*>(this);
    EXPECT_EQ(reader->GetOptions(&list), kKroErr_OutOfMemory);
    EXPECT_EQ(list, nullptr);

    // Refused values leave the list to the caller with the rest.
    ASSERT_EQ(Attach(GrayDocument(2, 2, {{32, 0}, {64, 1}})), kKroOk);
    // A refused value does not end the call. The count and the second guide are still put, and the
    // second keeps the name guideInfo1 instead of moving up.
    environment->host().Lists().putFaults->FailPutNamed("kKroOptionsKey_guideInfo0");
    const auto options = GuideOptions();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[1].name, "kKroOptionsKey_guideInfo1");
}

TEST_F(Reader, ProbeReadsTheHeaderOnly) {
    auto version2 = GrayDocument(2, 2, {}, 2);
    auto version3 = GrayDocument(2, 2, {}, 3);
    auto otherSignature = GrayDocument(2, 2);
    // Changes the last of the four signature bytes, so a comparison that stopped short would let
    // the file through.
    otherSignature[3] = 'X';
    auto shortHeader = GrayDocument(2, 2);
    shortHeader.resize(20);
    auto headerOnly = GrayDocument(2, 2);
    // Twenty-six bytes are the whole header and nothing more. That this file passes shows the
    // probe needs none of the sections that follow.
    headerOnly.resize(26);
    struct Case {
        const char* name;
        std::string path;
        KroResult expected;
    };
    // A complete header with wrong contents is a bad format, while a file that ends inside the
    // header is a failed read.
    const Case cases[] = {
        {"document", WriteFile(GrayDocument(4, 3)), kKroOk},
        {"header only", WriteFile(headerOnly), kKroOk},
        {"version 2", WriteFile(version2),
         moduletest::ModuleUnderTest().readsLaterDocuments ? kKroOk : kKroErr_BadFormat},
        {"version 3", WriteFile(version3), kKroErr_BadFormat},
        {"other signature", WriteFile(otherSignature), kKroErr_BadFormat},
        {"short header", WriteFile(shortHeader), kKroErr_ReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader->ProbeFile(c.path.c_str(), 0), c.expected);
        ExpectNoStreamLeft();
    }
    const std::string missing = (std::filesystem::path(::testing::TempDir()) / "ps30-no-such-file.psd").string();
    // The code for a missing file depends on the host's stream, so only the failure itself is
    // checked.
    EXPECT_NE(reader->ProbeFile(missing.c_str(), 0), kKroOk);
    ExpectNoStreamLeft();

    environment->host().RefuseInstance(IID_IKroStreamSource, kKroErr_NoInterface);
    // The path is that of a file which passed above, so the refused service is the only thing that
    // can make this probe fail.
    EXPECT_EQ(reader->ProbeFile(cases[0].path.c_str(), 0), kKroErr_NoInterface);
}

TEST_F(Reader, ProbeLeavesTheAttachedDocumentAlone) {
    ASSERT_EQ(Attach(LayeredGrayDocument(3, 2)), kKroOk);
    // The probed document is 9 × 7 and the attached one 3 × 2, so bounds taken from the wrong one
    // cannot look right.
    const std::string other = WriteFile(GrayDocument(9, 7));
    ASSERT_EQ(reader->ProbeFile(other.c_str(), 0), kKroOk);

    // The layer still describes the attached document, not the probed one.
    IKroPropertyList* list = nullptr;
    ASSERT_EQ(reader->GetLayerProperties(0, 0, &list), kKroOk);
    // The entries are copied out before the list goes; the bounds looked up below point into this
    // copy.
    const auto properties = hostkit::EntriesOf(list);
    list->Release();
    const hostkit::PropertyEntry* bounds = hostkit::FindEntry(properties, "kKroSelectorKey_docBounds");
    ASSERT_NE(bounds, nullptr);
    ASSERT_TRUE(bounds->AsRect().has_value());
    EXPECT_EQ(bounds->AsRect()->bottom, 2);
    EXPECT_EQ(bounds->AsRect()->right, 3);
}

TEST_F(Reader, LayersAreCountedDescribedAndSelected) {
    ASSERT_EQ(Attach(LayeredGrayDocument(3, 2)), kKroOk);
    std::int32_t count = 0;
    ASSERT_EQ(reader->CountLayers(&count), kKroOk);
    EXPECT_EQ(count, 1);

    IKroPropertyList* selector = nullptr;
    ASSERT_EQ(reader->GetLayerProperties(0, 0, &selector), kKroOk);
    // The list that describes a layer is also what selects it, so a host can pass it straight back
    // without knowing its keys.
    ASSERT_EQ(reader->SelectLayer(selector), kKroOk);
    selector->Release();  // the reader keeps its own reference
    ASSERT_EQ(Transfer(), kKroOk);
    ASSERT_TRUE(receptor.Format().has_value());
    // The layer is 1 × 1 and the document 3 × 2, so this size proves that the selected layer was
    // delivered after the caller had released its list.
    EXPECT_EQ(receptor.Format()->width, 1);
    EXPECT_EQ(receptor.Format()->height, 1);

    // Back to the composite; a new attach also returns to it.
    for (const bool reattach : {false, true}) {
        SCOPED_TRACE(reattach);
        // In the first pass the layer chosen above is still selected and null clears it. The
        // second pass has to select the layer again before it can show that an attach clears it
        // too.
        if (reattach) {
            ASSERT_EQ(reader->GetLayerProperties(0, 0, &selector), kKroOk);
            ASSERT_EQ(reader->SelectLayer(selector), kKroOk);
            selector->Release();
            // The document is the same as before, so the return to 3 × 2 comes from the dropped
            // selection and not from a different file.
            ASSERT_EQ(Attach(LayeredGrayDocument(3, 2)), kKroOk);
        } else {
            ASSERT_EQ(reader->SelectLayer(nullptr), kKroOk);
        }
        receptor.Reset();
        ASSERT_EQ(Transfer(), kKroOk);
        EXPECT_EQ(receptor.Format()->width, 3);
        EXPECT_EQ(receptor.Format()->height, 2);
    }
}

}  // namespace
