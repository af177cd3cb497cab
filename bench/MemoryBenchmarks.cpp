// The first touch of large fresh memory, as a module meets it writing a host
// block of a large image: a block of hostkit's pool (made ready by its
// populator threads while it is written) against the same mapping written on
// one thread alone; and a large file read as a hostkit stream reads it (its
// pages mapped ahead of the reads) against the same mapping read with none
// (TMPDIR chooses where the file is: its file system decides the cost of a
// page fault). Each iteration takes fresh memory; the rate is bytes written or
// read per second.
#include <benchmark/benchmark.h>

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hostkit/FileMapping.h"
#include "hostkit/RawBlocks.h"

namespace bench {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kStep = 64 * 1024;  // a few rows at a time, as a module writes

void WriteInSteps(std::uint8_t* bytes, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kStep) std::memset(bytes + at, static_cast<int>(at >> 16), std::min(kStep, size - at));
    benchmark::DoNotOptimize(bytes[size - 1]);
}

void BM_FreshBlock_HostPool(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * kMiB;
    for (auto _ : state) {
        hostkit::RawBlockPool pool;  // a pool of its own each time: no block to reuse
        const hostkit::RawBlock block = pool.Allocate(size, std::nullopt);
        if (!block.data) return state.SkipWithError("no memory");
        WriteInSteps(static_cast<std::uint8_t*>(block.data), size);
        pool.Free(block);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_FreshBlock_OneThread(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * kMiB;
    for (auto _ : state) {
        void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED) return state.SkipWithError("no memory");
        madvise(block, size, MADV_HUGEPAGE);
        WriteInSteps(static_cast<std::uint8_t*>(block), size);
        munmap(block, size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// A scratch file of `size` bytes, made once per size and removed at exit.
const std::string& ScratchFile(std::size_t size) {
    static std::vector<std::pair<std::size_t, std::string>> made;
    for (const auto& [bytes, path] : made) {
        if (bytes == size) return path;
    }
    const std::string path =
        (std::filesystem::temp_directory_path() / ("ps30-bench-read-ahead-" + std::to_string(size))).string();
    std::vector<char> chunk(kMiB, 'x');
    std::ofstream out(path, std::ios::binary);
    for (std::size_t at = 0; at < size; at += chunk.size()) out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    struct Remover {
        ~Remover() {
            for (const auto& entry : made) std::remove(entry.second.c_str());
        }
    };
    static Remover remover;
    made.emplace_back(size, path);
    return made.back().second;
}

// Copies the file a step at a time and hashes each step byte by byte (FNV-1a),
// about as fast as a module decodes what it reads.
std::uint64_t ReadInSteps(const std::uint8_t* bytes, std::size_t size, hostkit::FileMapping* mapping) {
    std::vector<std::uint8_t> row(kStep);
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::size_t at = 0; at < size; at += kStep) {
        const std::size_t n = std::min(kStep, size - at);
        if (mapping) mapping->WillRead(at, n);
        std::memcpy(row.data(), bytes + at, n);
        for (std::size_t i = 0; i < n; ++i) hash = (hash ^ row[i]) * 0x100000001b3u;
    }
    return hash;
}

void BM_FileRead_HostMapping(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * kMiB;
    const std::string& path = ScratchFile(size);
    for (auto _ : state) {
        hostkit::FileMapping mapping;
        if (!mapping.Map(path)) return state.SkipWithError("cannot map");
        benchmark::DoNotOptimize(ReadInSteps(mapping.Bytes().data(), size, &mapping));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_FileRead_PlainMapping(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(state.range(0)) * kMiB;
    const std::string& path = ScratchFile(size);
    for (auto _ : state) {
        std::FILE* file = std::fopen(path.c_str(), "rb");
        if (!file) return state.SkipWithError("cannot open");
        void* view = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(file), 0);
        std::fclose(file);
        if (view == MAP_FAILED) return state.SkipWithError("cannot map");
        madvise(view, size, MADV_SEQUENTIAL);
        benchmark::DoNotOptimize(ReadInSteps(static_cast<const std::uint8_t*>(view), size, nullptr));
        munmap(view, size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

BENCHMARK(BM_FreshBlock_HostPool)->Arg(64)->Arg(192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FreshBlock_OneThread)->Arg(64)->Arg(192)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileRead_HostMapping)->Arg(152)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FileRead_PlainMapping)->Arg(152)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace bench
