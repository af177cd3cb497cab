// The document stream of a reader operation: open while the operation reads
// the file, and closed and released after every operation, whatever its result.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/KroAgentInterfaces.h"
#include "host/KroExports.h"
#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/KroPtr.h"
#include "hostkit/RecordingReceptor.h"

namespace {

using hostkit::KroPtr;

// A 2 × 2 8-bit grayscale document with a raw composite.
std::vector<std::uint8_t> SmallDocument() {
    // The sections add up to 44 bytes, the last four being the pixels, two rows of two.
    return {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0,  // signature, version, reserved
            0, 1,                                        // channels
            0, 0, 0, 2, 0, 0, 0, 2,                      // rows, columns
            0, 8, 0, 1,                                  // depth, grayscale
            0, 0, 0, 0,                                  // colour-mode data
            0, 0, 0, 0,                                  // image resources
            0, 0, 0, 0,                                  // layer and mask information
            0, 0,                                        // raw
            10, 20, 30, 40};
}

// Each test drives one reader through the hostkit environment, whose accounting counts the
// streams. The stream checks in the test bodies follow single operations; TearDown repeats the
// check for the whole test once the reader is gone.
class ReaderStreamLifetime : public ::testing::Test {
protected:
    void SetUp() override {
        void* out = nullptr;
        // A fatal failure here skips the test body, but TearDown still runs, with reader left
        // empty.
        ASSERT_EQ(DllGetInterface(environment.classObject(), nullptr, &IID_IKroReader, &out), kKroOk);
        reader = KroPtr<IKroReader>::Adopt(static_cast<IKroReader*>(out));
    }
    void TearDown() override {
        // The reader must go before the leak check, or the test's own reference to it would still
        // be outstanding.
        reader.Reset();
        EXPECT_EQ(environment.accounting().openStreams, 0);
        EXPECT_TRUE(environment.Clean()) << environment.LeakReport();
        // The path is set by WriteProbeFile, so tests that attach bytes from memory have nothing
        // to delete.
        if (!probePath.empty()) std::filesystem::remove(probePath);
    }

    KroResult Attach(std::vector<std::uint8_t> bytes) {
        // This local pointer ends with the call, so the test holds no reference to the data object
        // when it looks at the counts.
        auto data = environment.DataFromBytes(std::move(bytes));
        return reader->SetDataObject(data.Get());
    }
    std::string WriteProbeFile(const std::vector<std::uint8_t>& bytes) {
        // The process id keeps test processes running side by side from writing the same file.
        probePath =
            std::filesystem::path(::testing::TempDir()) / ("ps30-stream-" + std::to_string(::getpid()) + ".psd");
        // The temporary ofstream is destroyed at the end of this statement, which flushes and
        // closes the file before its path is handed to the reader.
        std::ofstream(probePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return probePath.string();
    }

    void FailEveryOpen() {
        hostkit::StreamFaults faults;
        faults.failOpen = true;
        environment.host().Streams().SetFaults(faults);
    }

    // Declared before reader, so it is destroyed after it.
    hostkit::Environment environment;
    KroPtr<IKroReader> reader;
    std::filesystem::path probePath;
};

TEST_F(ReaderStreamLifetime, IsClosedAfterAttaching) {
    EXPECT_EQ(Attach(SmallDocument()), kKroOk);
    EXPECT_EQ(environment.accounting().openStreams, 0);

    auto truncated = SmallDocument();
    // Thirty bytes end just after the image resources length (12 + 2 + 8 + 4 + 4), so the layer
    // section's length field and everything behind it are gone.
    truncated.resize(30);
    EXPECT_NE(Attach(truncated), kKroOk);
    EXPECT_EQ(environment.accounting().openStreams, 0);

    // A stream whose Open failed is closed and released all the same.
    FailEveryOpen();
    EXPECT_NE(Attach(SmallDocument()), kKroOk);
    EXPECT_EQ(environment.accounting().openStreams, 0);
    // The open count alone would also be zero for a stream that never opened but was still
    // referenced; the live count covers its release.
    EXPECT_EQ(environment.accounting().streams.live, 0);
}

TEST_F(ReaderStreamLifetime, IsOpenWhileTransferringAndClosedAfter) {
    ASSERT_EQ(Attach(SmallDocument()), kKroOk);
    hostkit::RecordingReceptor receptor;
    // Starts true and is combined with each row's check, so one row without exactly one open
    // stream turns it false for good. It would also stay true if no row came, which the row count
    // below rules out.
    bool openDuringRows = true;
    receptor.SetRowSink([&](std::int32_t, const std::uint8_t*, std::int32_t) {
        openDuringRows = openDuringRows && environment.accounting().openStreams == 1;
    });
    EXPECT_EQ(reader->TransferPixels(&receptor, IID_IKroPixelReceptor), kKroOk);
    EXPECT_TRUE(openDuringRows);
    EXPECT_EQ(receptor.RowsReceived(), 2);
    EXPECT_EQ(environment.accounting().openStreams, 0);

    receptor.Reset();
    // A receptor that stops at the first row ends the transfer early, yet the result is still
    // kKroOk.
    receptor.StopAt(hostkit::ReceptorStep::PutRow, 0);
    EXPECT_EQ(reader->TransferPixels(&receptor, IID_IKroPixelReceptor), kKroOk);
    EXPECT_EQ(environment.accounting().openStreams, 0);

    receptor.ClearFaults();
    // Here the receptor fails instead of stopping, and its own error code must come back
    // unchanged.
    receptor.FailAt(hostkit::ReceptorStep::SetFormat, kKroErr_InUse);
    EXPECT_EQ(reader->TransferPixels(&receptor, IID_IKroPixelReceptor), kKroErr_InUse);
    EXPECT_EQ(environment.accounting().openStreams, 0);

    receptor.ClearFaults();
    FailEveryOpen();
    EXPECT_NE(reader->TransferPixels(&receptor, IID_IKroPixelReceptor), kKroOk);
    EXPECT_EQ(environment.accounting().openStreams, 0);
    // Checked after the complete, stopped and failed transfers together, so a reference kept by
    // one of them shows here.
    EXPECT_EQ(receptor.SurplusReferences(), 0);
}

TEST_F(ReaderStreamLifetime, IsClosedAfterProbing) {
    const std::string document = WriteProbeFile(SmallDocument());
    EXPECT_EQ(reader->ProbeFile(document.c_str(), 0), kKroOk);
    EXPECT_EQ(environment.accounting().openStreams, 0);

    FailEveryOpen();
    EXPECT_NE(reader->ProbeFile(document.c_str(), 0), kKroOk);
    EXPECT_EQ(environment.accounting().openStreams, 0);
    EXPECT_EQ(environment.accounting().streams.live, 0);
    // With opening working again, the next failure comes from the absent file and not from the
    // injected fault.
    environment.host().Streams().ClearFaults();

    const std::string missing = document + ".missing";
    EXPECT_NE(reader->ProbeFile(missing.c_str(), 0), kKroOk);
    EXPECT_EQ(environment.accounting().openStreams, 0);
}

}  // namespace
