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

namespace {

using hostkit::KroPtr;
using hostkit::ReceptorStep;

std::shared_ptr<hostkit::Module> LoadModule() {
    static std::shared_ptr<hostkit::Module> module = [] {
        std::string error;
        auto loaded = hostkit::Module::Load(PS30_MODULE_PATH, error);
        EXPECT_NE(loaded, nullptr) << error;
        return loaded;
    }();
    return module;
}

// ---- small Photoshop 3.0 documents: 8-bit grayscale, raw composite ----

struct Guide {
    std::int32_t position;
    std::int8_t direction;
};

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}

std::uint8_t GrayAt(std::int32_t x, std::int32_t y) { return static_cast<std::uint8_t>(x * 7 + y * 13); }

std::vector<std::uint8_t> GuideResource(const std::vector<Guide>& guides) {
    std::vector<std::uint8_t> data;
    Put32(data, 1);  // version
    Put32(data, 0);  // grid cycle
    Put32(data, 0);
    Put32(data, static_cast<std::uint32_t>(guides.size()));
    for (const Guide& g : guides) {
        Put32(data, static_cast<std::uint32_t>(g.position));
        data.push_back(static_cast<std::uint8_t>(g.direction));
    }
    std::vector<std::uint8_t> block{'8', 'B', 'I', 'M'};
    Put16(block, 1032);
    Put16(block, 0);  // empty name, padded to two bytes
    Put32(block, static_cast<std::uint32_t>(data.size()));
    block.insert(block.end(), data.begin(), data.end());
    if (block.size() % 2 != 0) block.push_back(0);
    return block;
}

std::vector<std::uint8_t> GrayDocument(std::int32_t width, std::int32_t height, const std::vector<Guide>& guides = {},
                                       std::uint16_t version = 1) {
    std::vector<std::uint8_t> out{'8', 'B', 'P', 'S'};
    Put16(out, version);
    out.insert(out.end(), 6, 0);
    Put16(out, 1);  // channels
    Put32(out, static_cast<std::uint32_t>(height));
    Put32(out, static_cast<std::uint32_t>(width));
    Put16(out, 8);  // depth
    Put16(out, 1);  // grayscale
    Put32(out, 0);  // colour-mode data
    const std::vector<std::uint8_t> resources = guides.empty() ? std::vector<std::uint8_t>{} : GuideResource(guides);
    Put32(out, static_cast<std::uint32_t>(resources.size()));
    out.insert(out.end(), resources.begin(), resources.end());
    Put32(out, 0);  // no layers
    Put16(out, 0);  // raw
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) out.push_back(GrayAt(x, y));
    }
    return out;
}

// ---- the fixture ----

class Reader : public ::testing::Test {
protected:
    void SetUp() override {
        module = LoadModule();
        ASSERT_NE(module, nullptr);
        environment = std::make_unique<hostkit::Environment>(module);
        ASSERT_NE(environment->classObject(), nullptr);
        reader = MakeReader();
        ASSERT_TRUE(reader);
    }
    void TearDown() override {
        reader.Reset();
        EXPECT_EQ(receptor.ExtraReferences(), 0);
        EXPECT_TRUE(environment->Clean()) << environment->LeakReport();
        for (const auto& path : files) std::filesystem::remove(path);
    }

    KroPtr<IKroReader> MakeReader() {
        void* out = nullptr;
        EXPECT_EQ(module->GetInterface()(environment->classObject(), nullptr, &IID_IKroReader, &out), kKroOk);
        return KroPtr<IKroReader>::Adopt(static_cast<IKroReader*>(out));
    }
    KroResult Attach(std::vector<std::uint8_t> bytes) {
        auto data = environment->DataFromBytes(std::move(bytes));
        return reader->SetDataObject(data.Get());
    }
    KroResult Transfer() { return reader->TransferPixels(&receptor, IID_IKroPixelReceptor); }
    std::string WriteFile(const std::vector<std::uint8_t>& bytes) {
        const auto path = std::filesystem::temp_directory_path() /
                          ("ps30-reader-" + std::to_string(::getpid()) + "-" + std::to_string(files.size()) + ".psd");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<std::streamsize>(bytes.size()));
        files.push_back(path);
        return path.string();
    }
    std::vector<hostkit::PropertyEntry> GuideOptions(KroResult expected = kKroOk) {
        IKroPropertyList* list = nullptr;
        EXPECT_EQ(reader->GetGuideOptions(&list), expected);
        auto entries = hostkit::EntriesOf(list);
        if (list != nullptr) list->Release();
        return entries;
    }
    // No stream outlives an operation: every stream made is closed and released.
    void ExpectNoStreamLeft() {
        EXPECT_EQ(environment->accounting().openStreams, 0);
        EXPECT_EQ(environment->accounting().streams.live, 0);
    }

    std::shared_ptr<hostkit::Module> module;
    std::unique_ptr<hostkit::Environment> environment;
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
    for (std::int32_t index : {1, -1, 2}) {
        KroGuid untouched = kKroNullGuid;
        EXPECT_EQ(reader->GetUnderstoodReceptor(index, &untouched), kKroErr_BadArgument);
        EXPECT_EQ(untouched, kKroNullGuid);
    }
    void* out = this;
    EXPECT_EQ(reader->RefuseRequest(7, &out), kKroErr_BadArgument);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(reader->IgnoreValue(42), kKroOk);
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
        environment->host().ClearRefusals();
        environment->host().Streams().ClearFaults();
        environment->host().Streams().FailCreateAt(0);
    }
    // A truncated document fails in the parse; its stream goes all the same.
    auto bytes = GrayDocument(2, 2);
    bytes.resize(20);
    EXPECT_NE(Attach(bytes), kKroOk);
    ExpectNoStreamLeft();
}

TEST_F(Reader, TransferDeliversEveryRowInOrder) {
    const std::int32_t width = 5;
    const std::int32_t height = 4;
    ASSERT_EQ(Attach(GrayDocument(width, height)), kKroOk);
    ASSERT_EQ(Transfer(), kKroOk) << receptor.CallTrace();
    EXPECT_EQ(receptor.CallTrace(), "Begin SetFormat Row0-3 End");
    EXPECT_TRUE(receptor.RowsComplete());
    EXPECT_EQ(receptor.Anomalies(), 0) << receptor.FirstAnomaly();
    ASSERT_TRUE(receptor.Format().has_value());
    const std::int32_t rowBytes = receptor.Format()->rowBytes;
    ASSERT_EQ(receptor.Image().size(), static_cast<std::size_t>(rowBytes * height));
    ASSERT_TRUE(receptor.ChosenType().has_value());
    if (*receptor.ChosenType() == kPixelType_Indexed8) {
        for (std::int32_t y = 0; y < height; ++y) {
            for (std::int32_t x = 0; x < width; ++x) {
                EXPECT_EQ(receptor.Image()[static_cast<std::size_t>(y * rowBytes + x)], GrayAt(x, y));
            }
        }
    }
    ExpectNoStreamLeft();
    EXPECT_EQ(environment->handles().LiveHandles(), 0);
}

TEST_F(Reader, TransferRefusesAnotherReceptorKind) {
    ASSERT_EQ(Attach(GrayDocument(2, 2)), kKroOk);
    const std::int64_t streamsBefore = environment->accounting().streams.made;
    EXPECT_EQ(reader->TransferPixels(&receptor, IID_IKroStream), kKroErr_BadArgument);
    EXPECT_TRUE(receptor.Calls().empty());
    EXPECT_EQ(environment->accounting().streams.made, streamsBefore);
}

TEST_F(Reader, TransferWithoutHandleServiceOpensNothing) {
    environment->host().RefuseQuery(IID_IKroHandles, kKroErr_NoInterface);
    EXPECT_EQ(Attach(GrayDocument(2, 2)), kKroErr_NoInterface);
    EXPECT_EQ(Transfer(), kKroErr_NoInterface);
    EXPECT_TRUE(receptor.Calls().empty());
    EXPECT_EQ(environment->accounting().streams.made, 0);
}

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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        receptor.Reset();
        receptor.ClearFaults();
        receptor.FailAt(c.step, c.code, c.row, c.times);
        if (c.endCode != kKroOk) receptor.FailAt(ReceptorStep::End, c.endCode);
        EXPECT_EQ(Transfer(), c.expected);
        EXPECT_EQ(receptor.CallTrace(), c.trace);
        ExpectNoStreamLeft();
        EXPECT_EQ(environment->handles().LiveHandles(), 0);
    }
}

TEST_F(Reader, EveryRowOfATallImageArrives) {
    const std::int32_t height = 30000;
    ASSERT_EQ(Attach(GrayDocument(1, height)), kKroOk);
    receptor.SetStoreRows(false);
    std::int32_t expectedRow = 0;
    bool inOrder = true;
    receptor.SetRowSink([&](std::int32_t row, const std::uint8_t* bytes, std::int32_t) {
        inOrder = inOrder && row == expectedRow && bytes[0] == GrayAt(0, row);
        ++expectedRow;
    });
    ASSERT_EQ(Transfer(), kKroOk);
    EXPECT_EQ(receptor.RowsReceived(), height);
    EXPECT_TRUE(inOrder);
}

TEST_F(Reader, AnImageWithoutPixelsHasNoRows) {
    for (const auto& [width, height] : {std::pair{0, 3}, std::pair{4, 0}}) {
        SCOPED_TRACE(width);
        receptor.Reset();
        ASSERT_EQ(Attach(GrayDocument(width, height)), kKroOk);
        EXPECT_EQ(Transfer(), kKroOk);
        EXPECT_EQ(receptor.CallTrace(), "Begin SetFormat End");
        EXPECT_EQ(environment->handles().ZeroSizeRequests(), 0);
    }
}

TEST_F(Reader, GuidesAreOptionTexts) {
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
        const auto& entry = options[static_cast<std::size_t>(i + 1)];
        EXPECT_EQ(entry.name, "kKroOptionsKey_guideInfo" + std::to_string(i));
        EXPECT_EQ(entry.type, kKroValue_String);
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
    EXPECT_EQ(GuideOptions().size(), 1u);
}

TEST_F(Reader, GuideOptionsPassOnTheHostsRefusal) {
    environment->host().RefuseInstance(IID_IKroPropertyListFactory, kKroErr_NoInterface);
    IKroPropertyList* list = reinterpret_cast<IKroPropertyList*>(this);
    EXPECT_EQ(reader->GetGuideOptions(&list), kKroErr_NoInterface);
    EXPECT_EQ(list, nullptr);
    environment->host().ClearRefusals();

    environment->host().Lists().failCreateListIn = 1;
    environment->host().Lists().createListCode = kKroErr_OutOfMemory;
    list = reinterpret_cast<IKroPropertyList*>(this);
    EXPECT_EQ(reader->GetOptions(&list), kKroErr_OutOfMemory);
    EXPECT_EQ(list, nullptr);

    // Refused values leave the list to the caller with the rest.
    ASSERT_EQ(Attach(GrayDocument(2, 2, {{32, 0}, {64, 1}})), kKroOk);
    environment->host().Lists().putFaults->FailPutNamed("kKroOptionsKey_guideInfo0");
    const auto options = GuideOptions();
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[1].name, "kKroOptionsKey_guideInfo1");
}

TEST_F(Reader, ProbeReadsTheHeaderOnly) {
    auto version2 = GrayDocument(2, 2, {}, 2);
    auto otherSignature = GrayDocument(2, 2);
    otherSignature[3] = 'X';
    auto shortHeader = GrayDocument(2, 2);
    shortHeader.resize(20);
    auto headerOnly = GrayDocument(2, 2);
    headerOnly.resize(26);
    struct Case {
        const char* name;
        std::string path;
        KroResult expected;
    };
    const Case cases[] = {
        {"document", WriteFile(GrayDocument(4, 3)), kKroOk},
        {"header only", WriteFile(headerOnly), kKroOk},
        {"version 2", WriteFile(version2), kKroErr_BadFormat},
        {"other signature", WriteFile(otherSignature), kKroErr_BadFormat},
        {"short header", WriteFile(shortHeader), kKroErr_ReadFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reader->ProbeFile(c.path.c_str(), 0), c.expected);
        ExpectNoStreamLeft();
    }
    const std::string missing = (std::filesystem::temp_directory_path() / "ps30-no-such-file.psd").string();
    EXPECT_NE(reader->ProbeFile(missing.c_str(), 0), kKroOk);
    ExpectNoStreamLeft();

    environment->host().RefuseInstance(IID_IKroStreamSource, kKroErr_NoInterface);
    EXPECT_EQ(reader->ProbeFile(cases[0].path.c_str(), 0), kKroErr_NoInterface);
}

TEST_F(Reader, ProbeLeavesTheAttachedDocumentAlone) {
    ASSERT_EQ(Attach(GrayDocument(3, 2)), kKroOk);
    const std::string other = WriteFile(GrayDocument(9, 7));
    ASSERT_EQ(reader->ProbeFile(other.c_str(), 0), kKroOk);
    // Selecting the composite again describes the attached document, not the probed one.
    ASSERT_EQ(reader->SelectLayer(nullptr), kKroOk);
    ASSERT_EQ(Transfer(), kKroOk);
    ASSERT_TRUE(receptor.BeginCall().has_value());
    EXPECT_EQ(receptor.BeginCall()->format.width, 3);
    EXPECT_EQ(receptor.BeginCall()->format.height, 2);
}

}  // namespace
