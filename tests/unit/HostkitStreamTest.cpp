// hostkit's streams over memory and files, the stream source and the format
// registry: read semantics, positions, and stream fault injection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "host/KroIdentifiers.h"
#include "hostkit/DataObject.h"
#include "hostkit/Environment.h"
#include "hostkit/FormatRegistry.h"

namespace {

using hostkit::KroPtr;

// Byte i holds i modulo 256, so a value tells which position it was read from: byte 90 is 90, and
// byte 256 is 0 again.
std::vector<std::uint8_t> Counting(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

enum class Backing { Memory, File };

// One stream test, run over bytes in memory and over a file.
class HostkitStreamTest : public ::testing::TestWithParam<Backing> {
protected:
    void SetUp() override {
        bytes = Counting(100);
        // Test processes run in parallel and may place this fixture at the same
        // address, so the test's own name keeps the files apart.
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "." + test->name();
        // Names of parameterised tests contain slashes, which would turn into directories in the
        // path. Backings/HostkitStreamTest becomes Backings_HostkitStreamTest.
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path = ::testing::TempDir() + "hostkit-stream-" + name;
        // The temporary ofstream is closed at the end of this statement, so the file is complete
        // before a stream opens it. It is written for the memory runs too.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    void TearDown() override {
        std::remove(path.c_str());
        EXPECT_EQ(env.LeakReport(), "");
    }

    // Sets the faults before the stream is made, then creates it for the backing under test. The
    // source is released on return while the stream lives on. The checks are EXPECT because the
    // ASSERT macros work only in functions that return void.
    KroPtr<IKroStream> MakeStream(hostkit::StreamFaults faults = {}) {
        env.host().Streams().SetFaults(faults);
        KroPtr<IKroStreamSource> source;
        EXPECT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroStreamSource, source.OutVoid()), kKroOk);
        KroPtr<IKroStream> stream;
        if (GetParam() == Backing::Memory) {
            EXPECT_EQ(source->StreamFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), stream.Out()),
                      kKroOk);
        } else {
            EXPECT_EQ(source->StreamFromItem(path.c_str(), stream.Out()), kKroOk);
        }
        return stream;
    }

    // Streams are held in the test bodies and released there, before TearDown asks this
    // environment for leaks.
    hostkit::Environment env;
    std::vector<std::uint8_t> bytes;
    std::string path;
};

TEST_P(HostkitStreamTest, ReadSucceedsOnlyWhenEveryByteArrives) {
    KroPtr<IKroStream> stream = MakeStream();
    ASSERT_EQ(stream->Open(0, 1), kKroOk);
    EXPECT_EQ(env.accounting().openStreams, 1);
    std::uint8_t buffer[16] = {};
    std::uint32_t count = 0;
    ASSERT_EQ(stream->SetPosition(90), kKroOk);
    ASSERT_EQ(stream->Read(buffer, 4, &count), kKroOk);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(buffer[0], 90);

    // The read starts at 94 and gets bytes 94 to 99 into buffer[0] to buffer[5]. A short read thus
    // fails but still delivers what there was, reports the count and moves the position to the
    // end, 100.
    EXPECT_EQ(stream->Read(buffer, 16, &count), kKroErr_ReadFailed);  // 6 bytes are left
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(buffer[5], 99);
    std::uint32_t position = 0;
    stream->GetPosition(&position);
    EXPECT_EQ(position, 100u);

    EXPECT_EQ(stream->Read(buffer, 0, &count), kKroOk);  // nothing asked, nothing missing
    // This position plus 16 is exactly 2^32, which is 0 in 32 bits, so an end check made with a
    // 32-bit sum would take the next read for one within bounds.
    EXPECT_EQ(stream->SetPosition(0xFFFFFFF0u), kKroOk);  // beyond the end is allowed...
    EXPECT_EQ(stream->Read(buffer, 16, &count), kKroErr_ReadFailed);  // ...and reads from there fail
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stream->Close(), kKroOk);
    EXPECT_EQ(env.accounting().openStreams, 0);
}

// Reads land byte for byte and no further, whatever the distance between the
// stream's bytes and the buffer modulo the page (some distances are copied by
// blocks rather than by the C library).
TEST(HostkitStreamCopyTest, ReadsAreExactAtEveryPageDistance) {
    hostkit::Environment env;
    const std::vector<std::uint8_t> bytes = Counting(3000);
    {
        KroPtr<IKroStreamSource> source;
        ASSERT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroStreamSource, source.OutVoid()), kKroOk);
        KroPtr<IKroStream> stream;
        ASSERT_EQ(source->StreamFromMemory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), stream.Out()), kKroOk);
        ASSERT_EQ(stream->Open(0, 1), kKroOk);
        // Three pages leave room for the worst case: the offset is at most 4095 + 16 = 4111, and
        // 4111 + 2049 = 6160 is below 12288. The 0xEE bytes around the target serve as guards.
        std::vector<std::uint8_t> area(3 * 4096, 0xEE);
        for (std::uint32_t length : {1u, 255u, 256u, 1000u, 2049u}) {
            for (std::uintptr_t distance = 0; distance < 80; ++distance) {
                SCOPED_TRACE(testing::Message() << "length " << length << ", distance " << distance);
                // The longest read ends at 7 + 2049 = 2056, inside the 3000 bytes.
                const std::uint32_t start = 7;
                const auto from = reinterpret_cast<std::uintptr_t>(bytes.data() + start);
                const std::uintptr_t firstTo = reinterpret_cast<std::uintptr_t>(area.data()) + 16;
                // Places the target so that its address and from + distance agree modulo 4096. The
                // unsigned subtraction may wrap, which does no harm because 4096 divides the range
                // of the type. Adding 16 keeps to[-1] inside the area.
                const std::size_t offset = (from + distance - firstTo) % 4096 + 16;
                std::uint8_t* to = area.data() + offset;
                // Refilled for each read, since the one before left its data where this one needs
                // guards.
                std::fill(area.begin(), area.end(), 0xEE);
                std::uint32_t count = 0;
                ASSERT_EQ(stream->SetPosition(start), kKroOk);
                ASSERT_EQ(stream->Read(to, length, &count), kKroOk);
                ASSERT_EQ(count, length);
                ASSERT_TRUE(std::equal(to, to + length, bytes.begin() + start));
                ASSERT_EQ(to[-1], 0xEE);
                // One byte too many would write the next source byte here: 8, 6, 7, 239 or 8 for
                // the five lengths, none of which equals 0xEE (238).
                ASSERT_EQ(to[length], 0xEE);
            }
        }
    }
    // The block above has ended, so the stream and its source are already released.
    EXPECT_EQ(env.LeakReport(), "");
}

TEST_P(HostkitStreamTest, FailAtByteFailsTheReadThatCrossesIt) {
    hostkit::StreamFaults faults;
    // The fault is tied to a position in the stream, not to a number of reads: a read fails if its
    // range covers byte 10 and works on either side of it.
    faults.failAtByte = 10;
    KroPtr<IKroStream> stream = MakeStream(faults);
    stream->Open(0, 1);
    std::uint8_t buffer[8];
    std::uint32_t count = 0;
    EXPECT_EQ(stream->Read(buffer, 8, &count), kKroOk);     // bytes 0..7
    EXPECT_EQ(stream->Read(buffer, 2, &count), kKroOk);     // 8..9
    EXPECT_EQ(stream->Read(buffer, 1, &count), kKroErr_ReadFailed);  // 10
    EXPECT_EQ(count, 0u);
    stream->SetPosition(11);
    EXPECT_EQ(stream->Read(buffer, 8, &count), kKroOk);     // past it
    stream->SetPosition(5);
    EXPECT_EQ(stream->Read(buffer, 8, &count), kKroErr_ReadFailed);  // 5..12 covers 10
    // The bytes before the fault, 5 to 9, are delivered and counted.
    EXPECT_EQ(count, 5u);
}

TEST_P(HostkitStreamTest, OpenAndNumberedReadsFailOnRequest) {
    hostkit::StreamFaults faults;
    faults.failOpen = true;
    faults.openCode = kKroErr_InUse;
    // Reads are numbered from 1, and a read on a closed stream counts too. The first succeeds, the
    // second fails, and the third works again, so the fault hits one read.
    faults.failReadNumber = 2;
    KroPtr<IKroStream> stream = MakeStream(faults);
    EXPECT_EQ(stream->Open(0, 1), kKroErr_InUse);
    EXPECT_EQ(stream->Close(), kKroOk);  // closing a stream that did not open is harmless
    std::uint8_t buffer[4];
    EXPECT_EQ(stream->Read(buffer, 4, nullptr), kKroOk);  // served, though not open
    // A read while closed is noted in the accounting but is no leak: TearDown still finds an empty
    // report.
    EXPECT_EQ(env.accounting().readsWhileClosed, 1);
    EXPECT_EQ(stream->Read(buffer, 4, nullptr), kKroErr_ReadFailed);
    EXPECT_EQ(stream->Read(buffer, 4, nullptr), kKroOk);
}

// The words Memory and File end the test names, and through them the temporary file names, so they
// must differ and suit both uses.
INSTANTIATE_TEST_SUITE_P(Backings, HostkitStreamTest, ::testing::Values(Backing::Memory, Backing::File),
                         [](const auto& info) { return info.param == Backing::Memory ? "Memory" : "File"; });

class HostkitStreamSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the bodies can use both
        // pointers without checking them.
        ASSERT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroStreamSource, source.OutVoid()), kKroOk);
        ASSERT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroFormatRegistry, formats.OutVoid()), kKroOk);
    }
    void TearDown() override {
        // Members outlive TearDown, so the two services must be released by hand before the report
        // is taken; otherwise they would show up as leaks.
        source.Reset();
        formats.Reset();
        EXPECT_EQ(env.LeakReport(), "");
    }
    // Looks the format id up by name and returns a descriptor that StreamFromData accepts. The id
    // starts at 0 and is filled in by the registry.
    KroFormatDescriptor Descriptor() {
        KroFormatDescriptor descriptor{0, nullptr, 1, -1, 0x7FFFFFFF};
        EXPECT_EQ(formats->GetFormatId("kKroCfFormat_PS30", &descriptor), kKroOk);
        return descriptor;
    }

    // Declared first and therefore destroyed last: the smart pointers below must let go while the
    // environment still exists.
    hostkit::Environment env;
    KroPtr<IKroStreamSource> source;
    KroPtr<IKroFormatRegistry> formats;
};

TEST_F(HostkitStreamSourceTest, FormatRegistryKnowsOnlyThePhotoshopFormat) {
    KroFormatDescriptor descriptor{0, nullptr, 1, -1, 0x7FFFFFFF};
    // An unknown name is an error, and the id is 0 afterwards.
    EXPECT_EQ(formats->GetFormatId("kKroCfFormat_TIFF", &descriptor), kKroErr_BadArgument);
    EXPECT_EQ(descriptor.formatId, 0);
    EXPECT_EQ(Descriptor().formatId, hostkit::kPS30FormatId);
}

TEST_F(HostkitStreamSourceTest, StreamFromDataReadsTheDataObjectsBytes) {
    auto data = env.DataFromBytes(Counting(10));
    KroFormatDescriptor descriptor = Descriptor();
    KroPtr<IKroStream> stream;
    ASSERT_EQ(source->StreamFromData(data.Get(), &descriptor, stream.Out()), kKroOk);
    std::uint8_t buffer[10];
    stream->Open(0, 1);
    ASSERT_EQ(stream->Read(buffer, 10, nullptr), kKroOk);
    EXPECT_EQ(buffer[9], 9);
    EXPECT_EQ(data->StreamsMade(), 1);
    // Drops the test's own reference to the data object. The later read at position 3 still finds
    // its byte.
    data.Reset();  // the stream keeps the bytes it reads
    stream->SetPosition(3);
    ASSERT_EQ(stream->Read(buffer, 1, nullptr), kKroOk);
    EXPECT_EQ(buffer[0], 3);
}

TEST_F(HostkitStreamSourceTest, StreamFromDataRefusesAnotherFormatOrNoObject) {
    auto data = env.DataFromBytes({1, 2, 3});
    KroFormatDescriptor descriptor = Descriptor();
    descriptor.formatId = static_cast<std::uint16_t>(hostkit::kPS30FormatId + 1);
    // Any non-null address will do; it is not followed. The null found below shows that the
    // refused call overwrote it.
    IKroStream* stream = reinterpret_cast<IKroStream*>(&descriptor);
    EXPECT_EQ(source->StreamFromData(data.Get(), &descriptor, &stream), kKroErr_BadArgument);
    EXPECT_EQ(stream, nullptr);
    // A valid descriptor again, so that the missing data object is the one thing wrong with the
    // next call.
    descriptor = Descriptor();
    EXPECT_EQ(source->StreamFromData(nullptr, &descriptor, &stream), kKroErr_BadArgument);
    // A missing file is noticed when the stream is made, before any Open.
    EXPECT_EQ(source->StreamFromItem("no/such/file.psd", &stream), kKroErr_ReadFailed);
    EXPECT_EQ(stream, nullptr);
}

TEST_F(HostkitStreamSourceTest, FaultsAndCreationFailuresReachTheNumberedStream) {
    auto data = env.DataFromBytes(Counting(10));
    hostkit::StreamFaults faults;
    faults.failReadNumber = 1;
    // The faults go to the second stream, and the third creation fails. Both are arranged before
    // the first stream is made, because streams are numbered as they are created.
    env.host().Streams().SetFaults(faults, 2);
    env.host().Streams().FailCreateAt(3, kKroErr_InUse);
    KroFormatDescriptor descriptor = Descriptor();
    std::uint8_t byte;
    // Stream 1 reads normally. Stream 2 fails its own first read although another read came before
    // it, so reads are numbered per stream.
    for (const KroResult expected : {kKroOk, kKroErr_ReadFailed}) {
        KroPtr<IKroStream> stream;
        ASSERT_EQ(source->StreamFromData(data.Get(), &descriptor, stream.Out()), kKroOk);
        stream->Open(0, 1);
        EXPECT_EQ(stream->Read(&byte, 1, nullptr), expected);
    }
    KroPtr<IKroStream> third;
    EXPECT_EQ(source->StreamFromData(data.Get(), &descriptor, third.Out()), kKroErr_InUse);
    // The refused third creation does not count as a stream made.
    EXPECT_EQ(env.host().Streams().StreamsMade(), 2);
}

TEST_F(HostkitStreamSourceTest, LiveStreamsAndDataObjectsAreReported) {
    auto data = env.DataFromBytes({1});
    KroFormatDescriptor descriptor = Descriptor();
    KroPtr<IKroStream> stream;
    ASSERT_EQ(source->StreamFromData(data.Get(), &descriptor, stream.Out()), kKroOk);
    stream->Open(0, 1);
    // Taken while the stream is open: it is reported twice, once as live and once as open, next to
    // the data object.
    const std::string report = env.LeakReport();
    EXPECT_NE(report.find("data objects: 1 live"), std::string::npos) << report;
    EXPECT_NE(report.find("streams: 1 live"), std::string::npos) << report;
    EXPECT_NE(report.find("streams: 1 open"), std::string::npos) << report;
    stream.Reset();  // releasing an open stream closes it
    EXPECT_EQ(env.accounting().openStreams, 0);
}

}  // namespace
