// Memory made ready ahead of its use: the populator never changes a byte,
// follows its owner (a run continued, a new run where the owner jumps, nothing
// past what was asked), and large blocks and file streams that use it stay
// correct while it works beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "host/KroIdentifiers.h"
#include "hostkit/Environment.h"
#include "hostkit/FileMapping.h"
#include "hostkit/PagePopulation.h"
#include "hostkit/RawBlocks.h"

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    return bytes;
}

// Waits (without a time limit that decides the test: only against a hang) until the populator reaches `offset`.
void AwaitReached(hostkit::PagePopulator& populator, std::size_t offset) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (populator.Reached() < offset && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(populator.Reached(), offset);
}

TEST(HostkitPagePopulation, ConcurrentWritesKeepEveryByte) {
    for (const hostkit::PageUse use : {hostkit::PageUse::Write, hostkit::PageUse::Read}) {
        const std::vector<std::uint8_t> expected = Pattern(24 * kMiB + 123);
        std::vector<std::uint8_t> bytes = expected;
        {
            hostkit::PagePopulator populator(bytes.data(), bytes.size(), use, 3);
            populator.Want(0, bytes.size());
            // The owner writes its own pages meanwhile, as the module writes a block being made ready.
            for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = static_cast<std::uint8_t>(~expected[i]);
            for (std::size_t i = 0; i < bytes.size(); i += 4096) bytes[i] = expected[i];
            AwaitReached(populator, bytes.size());
        }
        EXPECT_TRUE(bytes == expected);
    }
}

TEST(HostkitPagePopulation, FollowsTheOwnerAndGoesNoFurther) {
    std::vector<std::uint8_t> bytes(64 * kMiB);
    hostkit::PagePopulator populator(bytes.data(), bytes.size(), hostkit::PageUse::Read, 1);
    populator.Want(0, 8 * kMiB);
    AwaitReached(populator, 8 * kMiB);
    populator.Want(2 * kMiB, 12 * kMiB);  // within the run: it goes on from where it was
    AwaitReached(populator, 12 * kMiB);
    EXPECT_EQ(populator.Reached(), 12 * kMiB);  // what was asked, in whole pieces, and no more
    populator.Want(40 * kMiB + 5, 41 * kMiB);  // a jump: a new run there, the pages between left alone
    AwaitReached(populator, 41 * kMiB);
    EXPECT_LT(populator.Reached(), 48 * kMiB);
    populator.Want(0, 0);  // back to the start: a new run that asks for nothing
    EXPECT_EQ(populator.Reached(), 0u);
}

TEST(HostkitPagePopulation, NothingIsDoneForAnEmptyRegionOrWithoutThreads) {
    hostkit::PagePopulator none(nullptr, 16 * kMiB, hostkit::PageUse::Write, 2);
    none.Want(0, 16 * kMiB);
    EXPECT_EQ(none.Reached(), 0u);
    std::vector<std::uint8_t> bytes(16 * kMiB, 7);
    hostkit::PagePopulator idle(bytes.data(), bytes.size(), hostkit::PageUse::Write, 0);
    idle.Want(0, bytes.size());
    EXPECT_EQ(idle.Reached(), 0u);
}

// A large block is given back (and taken again) while it is being made ready.
TEST(HostkitPagePopulation, ConcurrentlyReadyLargeBlocksCanBeFreedAtOnce) {
    hostkit::RawBlockPool pool;
    for (int round = 0; round < 3; ++round) {
        const std::size_t size = (round == 2 ? 40 : 48) * kMiB;
        hostkit::RawBlock block = pool.Allocate(size, round == 1 ? std::optional<std::uint8_t>(0xCD) : std::nullopt);
        ASSERT_NE(block.data, nullptr);
        auto* bytes = static_cast<std::uint8_t*>(block.data);
        if (round == 1) {
            EXPECT_EQ(bytes[0], 0xCD);
            EXPECT_EQ(bytes[size - 1], 0xCD);
        }
        std::memset(bytes, round, 3 * kMiB);
        EXPECT_EQ(bytes[3 * kMiB - 1], round);
        pool.Free(block);
    }
}

// A file stream large enough to be mapped ahead of its reads, read forwards, after a jump, and backwards.
TEST(HostkitPagePopulation, ConcurrentReadAheadGivesTheFileBytes) {
    const std::vector<std::uint8_t> expected = Pattern(40 * kMiB + 17);
    const std::string path = ::testing::TempDir() + "hostkit-read-ahead.bin";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(expected.data()), static_cast<std::streamsize>(expected.size()));
    {
        hostkit::Environment env;
        hostkit::KroPtr<IKroStreamSource> source;
        ASSERT_EQ(env.host().CreateInstance(CLSID_KroServices, IID_IKroStreamSource, source.OutVoid()), kKroOk);
        hostkit::KroPtr<IKroStream> stream;
        ASSERT_EQ(source->StreamFromItem(path.c_str(), stream.Out()), kKroOk);
        ASSERT_EQ(stream->Open(0, 0), kKroOk);
        std::vector<std::uint8_t> chunk(200000);
        const auto readAt = [&](std::size_t at) {
            ASSERT_EQ(stream->SetPosition(static_cast<std::uint32_t>(at)), kKroOk);
            std::uint32_t count = 0;
            const std::size_t want = std::min(chunk.size(), expected.size() - at);
            ASSERT_EQ(stream->Read(chunk.data(), static_cast<std::uint32_t>(want), &count), kKroOk);
            ASSERT_EQ(count, want);
            ASSERT_EQ(std::memcmp(chunk.data(), expected.data() + at, want), 0) << "at " << at;
        };
        for (std::size_t at = 0; at < 10 * kMiB; at += chunk.size()) readAt(at);
        for (std::size_t at = 30 * kMiB; at < expected.size(); at += chunk.size()) readAt(at);
        for (std::size_t at = 20 * kMiB; at > 0; at -= std::min(at, 3 * chunk.size())) readAt(at);
        EXPECT_EQ(stream->Close(), kKroOk);
    }
    std::remove(path.c_str());
}

#if defined(__linux__)
// The resident size of the mapping that starts at `start`, from the process's
// own account of its mappings (0 when none starts there).
std::size_t ResidentBytesOfMapping(const void* start) {
    std::ifstream maps("/proc/self/smaps");
    const auto wanted = reinterpret_cast<std::uintptr_t>(start);
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        const std::size_t dash = line.find('-');
        if (dash != std::string::npos && dash > 0 && line.find(' ') > dash &&
            std::isxdigit(static_cast<unsigned char>(line[0]))) {
            inside = std::stoull(line.substr(0, dash), nullptr, 16) == wanted;
        } else if (inside && line.rfind("Rss:", 0) == 0) {
            return std::stoull(line.substr(4)) * 1024;
        }
    }
    return 0;
}

// A view read from front to back holds a window around its reads, not every
// page read so far: a file of any size costs the same memory, and every byte
// still reads as the file holds it.
TEST(HostkitPagePopulation, AFileViewLetsGoOfThePagesItsReadsLeftBehind) {
    const std::vector<std::uint8_t> bytes = Pattern(96 * kMiB);
    const std::string path = ::testing::TempDir() + "hostkit-view-window.bin";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    hostkit::FileMapping view;
    ASSERT_TRUE(view.Map(path));
    const std::span<const std::uint8_t> mapped = view.Bytes();
    ASSERT_EQ(mapped.size(), bytes.size());
    std::size_t mostResident = 0;
    bool same = true;
    constexpr std::size_t kRead = 256 * 1024;
    for (std::size_t at = 0; at < mapped.size(); at += kRead) {
        view.WillRead(at, kRead);
        same = same && std::memcmp(mapped.data() + at, bytes.data() + at, kRead) == 0;
        if (at % (4 * kMiB) == 0) mostResident = std::max(mostResident, ResidentBytesOfMapping(mapped.data()));
    }
    view.Unmap();
    std::remove(path.c_str());
    EXPECT_TRUE(same);
    EXPECT_GT(mostResident, 0u);
    // 16 MiB read ahead, 4 between releases and 1 behind make about 21; the pages are let go on the
    // populator's thread, which lags the reads on a loaded machine. Keeping every page would reach 96.
    EXPECT_LE(mostResident, 64 * kMiB);
}
#endif

}  // namespace
