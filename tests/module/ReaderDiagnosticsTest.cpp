// The reader's optional diagnostics: reached by its own identifier only,
// counted with the reader, changing no stream call of the operations hosts
// make, and telling the first failure of each reader's own last operation
// with its place.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "host/KroAgentInterfaces.h"
#include "host/KroIdentifiers.h"
#include "host/KroReaderDiagnostics.h"
#include "hostkit/Environment.h"
#include "hostkit/KroPtr.h"
#include "hostkit/Module.h"
#include "hostkit/RecordingReceptor.h"
#include "tests/module/LoadedModule.h"
#include "tests/support/PsdBuilder.h"

namespace {

using hostkit::KroPtr;

// A 4 x 2 RGB document with one three-channel layer.
psdtest::Document Layered() {
    psdtest::Document doc = psdtest::CompositeDocument(
        psdtest::kRGB, {psdtest::Fill(4, 2, 1), psdtest::Fill(4, 2, 2), psdtest::Fill(4, 2, 3)});
    // The rectangle is top, left, bottom, right, so the layer covers the whole canvas. It has no
    // channel -1, and its samples 9, 8, 7 differ from the composite's 1, 2, 3.
    doc.layers.layers = {psdtest::MakeLayer(
        0, 0, 2, 4, {{0, psdtest::Fill(4, 2, 9)}, {1, psdtest::Fill(4, 2, 8)}, {2, psdtest::Fill(4, 2, 7)}})};
    return doc;
}

// Bytes that stand for a profile: the module copies them, it does not read them.
std::vector<std::uint8_t> ProfileBytes() {
    // The length is odd, and the format pads resource data to an even size, so a reader that
    // counted the pad byte would tell 302. The values run 3, 10, 17 and so on and repeat only
    // after 256 bytes, so a copy from a shifted start shows.
    std::vector<std::uint8_t> profile(301);
    for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return profile;
}

// Without claimedSize the builder is left to work out the block's size; with it the size field
// tells that number whatever the data holds. The resolution resource comes first, so the profile
// is found only by stepping over another block.
psdtest::Document WithProfile(psdtest::Document doc, std::optional<std::uint32_t> claimedSize = {}) {
    psdtest::Resource resource = psdtest::ColorProfileResource(ProfileBytes());
    resource.size = claimedSize;
    doc.resources = {psdtest::ResolutionResource(72.0), resource};
    return doc;
}

class ReaderDiagnostics : public moduletest::ModuleEnvironmentTest {
protected:
    // Uses EXPECT because the ASSERT macros work only in functions returning void; a caller that
    // must stop tests the pointer itself. The reference the creation hands out passes to the
    // returned pointer without another being added.
    KroPtr<IKroReader> MakeReader() {
        void* out = nullptr;
        EXPECT_EQ(module->GetInterface()(environment->classObject(), nullptr, &IID_IKroReader, &out), kKroOk);
        return KroPtr<IKroReader>::Adopt(static_cast<IKroReader*>(out));
    }
    static KroPtr<IKroReaderDiagnostics> DiagnosticsOf(IKroReader* reader) {
        KroPtr<IKroReaderDiagnostics> diagnostics;
        EXPECT_EQ(reader->QueryInterface(IID_IKroReaderDiagnostics, diagnostics.OutVoid()), kKroOk);
        return diagnostics;
    }
    // The local data pointer gives up its reference on return, so later transfers and checks rely
    // on what the reader itself holds. The result is returned unchecked because several tests want
    // the attach to fail.
    KroResult Attach(IKroReader* reader, std::vector<std::uint8_t> bytes) {
        auto data = environment->DataFromBytes(std::move(bytes));
        return reader->SetDataObject(data.Get());
    }
    // The expectation concerns the question itself, which succeeds even after a failed operation;
    // that operation's result is in the returned record. Without measure the record's streamEnd
    // stays 0.
    static KroDiagnosis Diagnosis(IKroReaderDiagnostics* diagnostics, bool measure) {
        KroDiagnosis diagnosis{};
        EXPECT_EQ(diagnostics->GetDiagnosis(&diagnosis, measure ? 1 : 0), kKroOk);
        return diagnosis;
    }
};

TEST_F(ReaderDiagnostics, ReachedByItsOwnIdentifierAndCountedWithTheReader) {
    KroPtr<IKroReader> reader = MakeReader();
    ASSERT_TRUE(reader);
    KroPtr<IKroReaderDiagnostics> diagnostics = DiagnosticsOf(reader.Get());
    ASSERT_TRUE(diagnostics);
    // The other objects answer the identifier as the class object does.
    for (const KroGuid* iid : {&IID_IKroRegister, &IID_IKroAgent}) {
        void* object = nullptr;
        ASSERT_EQ(module->GetInterface()(environment->classObject(), nullptr, iid, &object), kKroOk);
        auto* unknown = static_cast<IKroUnknown*>(object);
        void* answer = nullptr;
        void* classAnswer = nullptr;
        // The answer is compared with the class object's own, not with a fixed code, so the test
        // holds whatever that object replies.
        const KroResult result = unknown->QueryInterface(IID_IKroReaderDiagnostics, &answer);
        EXPECT_EQ(result, environment->classObject()->QueryInterface(IID_IKroReaderDiagnostics, &classAnswer));
        EXPECT_EQ(answer, classAnswer);
        // An answer that is an object carries a reference, which must go back or the environment
        // would not be clean at the end.
        if (answer) static_cast<IKroUnknown*>(answer)->Release();
        if (classAnswer) static_cast<IKroUnknown*>(classAnswer)->Release();
        unknown->Release();
    }
    // The reader lives while its diagnostics are held.
    reader.Reset();
    KroDocumentTraits traits{};
    // Asked when only the diagnostics reference is left and nothing was ever attached: the rules
    // are known from the module alone, while headerRead is still 0.
    EXPECT_EQ(diagnostics->GetDocumentTraits(&traits, 1), kKroOk);
    EXPECT_EQ(traits.rules, Subject().readsLaterDocuments ? kKroRules_Later : kKroRules_Photoshop30);
    EXPECT_EQ(traits.headerRead, 0);
    // This is the last reference to the reader, so it has to go before the environment is checked.
    diagnostics.Reset();
    EXPECT_TRUE(environment->Clean()) << environment->LeakReport();
}

// Asking the diagnostics between operations leaves the stream calls of the next one as they were.
TEST_F(ReaderDiagnostics, AskingChangesNoStreamCallOfTheNextOperation) {
    const std::vector<std::uint8_t> bytes = WithProfile(Layered()).Build();
    // Runs one attach and one transfer on a reader of its own, with or without questions between
    // them, and returns the number of stream reads of the transfer alone.
    const auto transferReads = [&](bool ask) {
        KroPtr<IKroReader> reader = MakeReader();
        EXPECT_EQ(Attach(reader.Get(), bytes), kKroOk);
        if (ask) {
            KroPtr<IKroReaderDiagnostics> diagnostics = DiagnosticsOf(reader.Get());
            KroDocumentTraits traits{};
            KroDiagnosis check{};
            // Measures the stream's end, and the questions after it go to the document as well, so
            // each has a chance to disturb what the transfer finds.
            Diagnosis(diagnostics.Get(), true);
            EXPECT_EQ(diagnostics->GetDocumentTraits(&traits, 1), kKroOk);
            EXPECT_EQ(diagnostics->CheckImageData(0, &check), kKroOk);
            std::vector<std::uint8_t> profile(ProfileBytes().size());
            std::uint32_t length = 0;
            EXPECT_EQ(diagnostics->GetColorProfile(profile.data(), static_cast<std::uint32_t>(profile.size()), &length),
                      kKroOk);
            EXPECT_EQ(length, profile.size());
        }
        hostkit::RecordingReceptor receptor;
        // Taken after the questions, so reads they made themselves are not counted, only those of
        // the transfer.
        const std::int64_t before = environment->accounting().streamReads;
        EXPECT_EQ(reader->TransferPixels(&receptor, IID_IKroPixelReceptor), kKroOk);
        return environment->accounting().streamReads - before;
    };
    // The two calls may be evaluated in either order; each counts a difference on a fresh reader,
    // so the order does not matter.
    EXPECT_EQ(transferReads(true), transferReads(false));
}

// The profile as stored, its size told first; none for a document without one
// or with a profile block longer than the file, which attaches as before.
TEST_F(ReaderDiagnostics, TheColourProfileIsCopiedAsStored) {
    struct Case {
        const char* name;
        psdtest::Document document;
        std::vector<std::uint8_t> expected;
    };
    // The last case claims 0x7FFFFF00 bytes, about 2 GB and still positive as a signed 32-bit
    // number, for a block that holds 301. It must read as no profile, not as an error.
    const std::vector<Case> cases = {
        {"with a profile", WithProfile(Layered()), ProfileBytes()},
        {"without", Layered(), {}},
        {"its length past the file's end", WithProfile(Layered(), 0x7FFFFF00u), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KroPtr<IKroReader> reader = MakeReader();
        KroPtr<IKroReaderDiagnostics> diagnostics = DiagnosticsOf(reader.Get());
        // Starts at 99 so that the 0 expected below can only have been written by the call.
        std::uint32_t length = 99;
        EXPECT_EQ(diagnostics->GetColorProfile(nullptr, 0, &length), kKroOk);
        EXPECT_EQ(length, 0u) << "nothing attached";
        ASSERT_EQ(Attach(reader.Get(), c.document.Build()), kKroOk);
        // The length pointer is required even where the buffer may be null.
        EXPECT_EQ(diagnostics->GetColorProfile(nullptr, 0, nullptr), kKroErr_BadArgument);
        ASSERT_EQ(diagnostics->GetColorProfile(nullptr, 0, &length), kKroOk);
        ASSERT_EQ(length, c.expected.size());
        // One byte more than the profile, so the buffer exists even for length 0 and the call
        // below has room to spare. The filler 0xEE differs from the profile's first byte, 3, so
        // any copy into it shows at the front.
        std::vector<std::uint8_t> profile(length + 1, 0xEE);
        if (length > 0) {
            // A capacity of 300 for 301 bytes is refused whole, with no partial copy. The same
            // length variable gives the next call its capacity, so the refusal must not leave a
            // smaller size in it.
            EXPECT_EQ(diagnostics->GetColorProfile(profile.data(), length - 1, &length), kKroErr_BadArgument);
            EXPECT_EQ(profile.front(), 0xEE) << "nothing copied into too small a buffer";
        }
        // A capacity of 302 is accepted and length still tells 301, the stored size and not the
        // room offered; the resize then drops the spare byte.
        EXPECT_EQ(diagnostics->GetColorProfile(profile.data(), length + 1, &length), kKroOk);
        profile.resize(length);
        EXPECT_EQ(profile, c.expected);
    }
    EXPECT_TRUE(environment->Clean()) << environment->LeakReport();
}

TEST_F(ReaderDiagnostics, ATruncationIsPlacedAgainstTheMeasuredEnd) {
    psdtest::Layout layout;
    std::vector<std::uint8_t> bytes = Layered().Build(&layout);
    // Leaves two of the four bytes of the image resources' length field.
    bytes.resize(layout.resourcesStart + 2);
    KroPtr<IKroReader> reader = MakeReader();
    const KroResult attached = Attach(reader.Get(), bytes);
    EXPECT_EQ(attached, kKroErr_ReadFailed);
    KroPtr<IKroReaderDiagnostics> diagnostics = DiagnosticsOf(reader.Get());
    const KroDiagnosis unmeasured = Diagnosis(diagnostics.Get(), false);
    EXPECT_EQ(unmeasured.result, attached);
    EXPECT_EQ(unmeasured.cause, kKroCause_Truncated);
    EXPECT_EQ(unmeasured.section, kKroSection_ImageResources);
    EXPECT_EQ(unmeasured.subject, kKroSubject_Length);
    // The offset is where the unreadable field starts, not where the bytes ran out: the field
    // needs its start plus 4, and the measured stream ends at its start plus 2.
    EXPECT_EQ(unmeasured.offset, layout.resourcesStart);
    EXPECT_EQ(unmeasured.neededEnd, layout.resourcesStart + 4u);
    // Zero here means not measured; the same question with measure set finds the real end.
    EXPECT_EQ(unmeasured.streamEnd, 0u);
    EXPECT_EQ(Diagnosis(diagnostics.Get(), true).streamEnd, bytes.size());
}

// The record's own cause stays, though the layer info passes the failure on as a failed read.
TEST_F(ReaderDiagnostics, TheFirstFailureOfAnOperationIsKept) {
    psdtest::Layout layout;
    psdtest::Document doc = Layered();
    // Damages only the first record's signature, so the fields before it still read well and the
    // failure arises inside the record.
    doc.layers.layers[0].blendSignature = {'x', 'y', 'z', 'w'};
    KroPtr<IKroReader> reader = MakeReader();
    EXPECT_EQ(Attach(reader.Get(), doc.Build(&layout)), kKroErr_ReadFailed);
    // The temporary diagnostics pointer lives until the end of this statement, and the record is
    // returned by value, so nothing is held afterwards.
    const KroDiagnosis diagnosis = Diagnosis(DiagnosticsOf(reader.Get()).Get(), true);
    EXPECT_EQ(diagnosis.result, kKroErr_ReadFailed);
    EXPECT_EQ(diagnosis.cause, kKroCause_NotADocument);
    EXPECT_EQ(diagnosis.section, kKroSection_LayerRecord);
    EXPECT_EQ(diagnosis.subject, kKroSubject_BlendSignature);
    EXPECT_EQ(diagnosis.layer, 0);
    // The four characters found, read as a big-endian number: x, y, z, w are 0x78, 0x79, 0x7A,
    // 0x77.
    EXPECT_EQ(diagnosis.value, 0x78797A77);
    // A record starts with a 16-byte rectangle and a 2-byte channel count, then 6 bytes for each
    // of the three channels, which puts the signature at 18 + 18 = 36.
    EXPECT_EQ(diagnosis.offset, layout.recordStarts[0] + 18u + 3u * 6u);
}

// Each reader keeps the diagnosis of its own last operation; a success has none.
TEST_F(ReaderDiagnostics, EachReaderTellsItsOwnLastOperation) {
    std::vector<std::uint8_t> cut = Layered().Build();
    // Ends inside the 26-byte header, so the reader needs byte 26 and the stream stops at 20.
    cut.resize(20);
    KroPtr<IKroReader> failed = MakeReader();
    KroPtr<IKroReader> attached = MakeReader();
    EXPECT_EQ(Attach(failed.Get(), cut), kKroErr_ReadFailed);
    // Attached after the failure and before either reader is asked, so a diagnosis shared between
    // readers would have been overwritten by this success.
    EXPECT_EQ(Attach(attached.Get(), Layered().Build()), kKroOk);
    const KroDiagnosis first = Diagnosis(DiagnosticsOf(failed.Get()).Get(), true);
    EXPECT_EQ(first.section, kKroSection_Header);
    EXPECT_EQ(first.neededEnd, 26u);
    EXPECT_EQ(first.streamEnd, 20u);
    EXPECT_EQ(Diagnosis(DiagnosticsOf(attached.Get()).Get(), true).cause, kKroCause_None);
}

// The check finds what a transfer would meet, without decoding: a layer's unknown compression.
TEST_F(ReaderDiagnostics, TheImageDataCheckFindsAnUnknownCompression) {
    psdtest::Document doc = Layered();
    // The samples are stored raw but marked with compression 7, outside the format's codes 0 to 3.
    // The attach below still succeeds, so it takes the check to find it.
    doc.layers.layers[0].channels[1] =
        psdtest::RawChannel(1, psdtest::ChannelData(psdtest::Fill(4, 2, 8), psdtest::Coding::Raw, 7));
    KroPtr<IKroReader> reader = MakeReader();
    ASSERT_EQ(Attach(reader.Get(), doc.Build()), kKroOk);
    KroPtr<IKroReaderDiagnostics> diagnostics = DiagnosticsOf(reader.Get());
    KroDiagnosis check{};
    // The check returns the failure as its own result as well as in the record, unlike
    // GetDiagnosis, which succeeds while telling of one.
    EXPECT_EQ(diagnostics->CheckImageData(0, &check), kKroErr_BadFormat);
    EXPECT_EQ(check.cause, kKroCause_UnknownCompression);
    EXPECT_EQ(check.section, kKroSection_LayerChannel);
    EXPECT_EQ(check.channel, 1);
    EXPECT_EQ(check.value, 7);
    // The damage is confined to the layer, so the composite passes. Index 1 is past the document's
    // only layer and is refused as an argument, not as a fault of the data.
    EXPECT_EQ(diagnostics->CheckImageData(kKroCompositeImage, &check), kKroOk);
    EXPECT_EQ(diagnostics->CheckImageData(1, &check), kKroErr_BadArgument);
}

}  // namespace
