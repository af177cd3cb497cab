// DocumentStream: the stream of one operation. An owned stream is closed and
// released with it (also after a failed Open), a borrowed one is left alone;
// reads, seeks and tells pass the stream's own result, and nothing is read
// without a stream or past what a stream can address.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "document/DocumentStream.h"
#include "hostkit/Accounting.h"
#include "hostkit/Stream.h"

namespace {

class DocumentStreamTest : public ::testing::Test {
protected:
    IKroStream* MakeStream(hostkit::StreamFaults faults = {}) {
        return hostkit::Stream::Create(accounting, hostkit::MemoryBacking(bytes, nullptr), faults);
    }

    std::shared_ptr<hostkit::Accounting> accounting = hostkit::Accounting::Make();
    std::vector<std::uint8_t> bytes{0x12, 0x34, 0x56, 0x78, 0x9A};
};

TEST_F(DocumentStreamTest, AnOwnedStreamIsClosedAndReleasedWithIt) {
    {
        DocumentStream stream;
        *stream.Place() = MakeStream();
        ASSERT_EQ(stream.Open(), kKroOk);
        EXPECT_EQ(accounting->openStreams, 1);
    }
    EXPECT_EQ(accounting->openStreams, 0);
    EXPECT_EQ(accounting->streams.live, 0);

    {
        DocumentStream stream;
        *stream.Place() = MakeStream(hostkit::StreamFaults{.failOpen = true});
        EXPECT_NE(stream.Open(), kKroOk);
    }
    EXPECT_EQ(accounting->streams.live, 0);
}

TEST_F(DocumentStreamTest, ABorrowedStreamIsLeftToItsHolder) {
    IKroStream* held = MakeStream();
    held->Open(0, 0);
    { DocumentStream stream = DocumentStream::Borrowing(held); }
    EXPECT_EQ(accounting->openStreams, 1);
    held->Close();
    held->Release();
    EXPECT_EQ(accounting->streams.live, 0);
}

TEST_F(DocumentStreamTest, ReadsSeeksAndTells) {
    IKroStream* held = MakeStream();
    held->Open(0, 0);
    {
        DocumentStream stream = DocumentStream::Borrowing(held);
        std::uint16_t word = 0;
        std::uint32_t position = 0;
        ASSERT_EQ(stream.Seek(1), kKroOk);
        ASSERT_EQ(stream.ReadUInt16(word), kKroOk);
        EXPECT_EQ(word, 0x3456);
        ASSERT_EQ(stream.Tell(position), kKroOk);
        EXPECT_EQ(position, 3u);
        std::uint32_t value = 7;
        EXPECT_NE(stream.ReadUInt32(value), kKroOk) << "two bytes left";
        EXPECT_EQ(value, 7u);
        EXPECT_EQ(stream.Seek(std::uint64_t{1} << 32), kKroErr_ReadFailed);
    }
    held->Close();
    held->Release();
}

TEST_F(DocumentStreamTest, NothingIsReadWithoutAStream) {
    DocumentStream stream;
    std::uint8_t byte = 0;
    std::uint32_t position = 0;
    EXPECT_EQ(stream.Read(&byte, 1), kKroErr_ReadFailed);
    EXPECT_EQ(stream.Seek(0), kKroErr_ReadFailed);
    EXPECT_EQ(stream.Tell(position), kKroErr_ReadFailed);
    EXPECT_EQ(stream.Open(), kKroErr_NoInterface);
}

}  // namespace
