// The run-length deflate encoder. A band is cut into blocks of a fixed count
// of symbols. Each block is parsed into symbols first (a literal byte, or a
// run of 3 to 258 copies of the byte before it), counted, given Huffman codes
// limited to deflate's lengths, then written through a table that holds each
// symbol's whole bit string (a run's length code, extra bits and distance code
// in one entry) into a 64-bit bit buffer that stores eight bytes at a time.
#include "cli/deflate/RunLengthDeflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <utility>

#include "cli/deflate/DeflateFormat.h"
#include "cli/deflate/LittleEndian.h"

namespace psd30 {
namespace {

constexpr std::size_t kBlockSymbols = kRunLengthBlockSymbols;
constexpr unsigned kMinRun = 3;
constexpr unsigned kMaxRun = 258;
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kLiteralLengthCodes = 286;
constexpr unsigned kMaxCodeLengthBits = 7;
constexpr std::size_t kMaxStoredBytes = 65535;
// Tail room for the bit writer's eight-byte stores past the last byte it means.
constexpr std::size_t kStoreSlack = 8;

// A parsed symbol: a literal byte (0-255), or 256 + the run's length - 3.
using Symbol = std::uint16_t;
constexpr unsigned kParsedSymbols = 256 + kMaxRun - kMinRun + 1;

using deflate::kCodeLengthCodes;
using deflate::kCodeLengthOrder;
using deflate::kLengthBase;
using deflate::kLengthExtraBits;
using deflate::kMaxCodeBits;
using deflate::ReverseBits;

// The index into kLengthBase of each run length.
constexpr std::array<std::uint8_t, kMaxRun + 1> MakeLengthCodes() {
    std::array<std::uint8_t, kMaxRun + 1> codes{};
    std::uint8_t code = 0;
    for (unsigned length = kMinRun; length <= kMaxRun; ++length) {
        while (code + 1u < kLengthBase.size() && kLengthBase[code + 1] <= length) ++code;
        codes[length] = code;
    }
    return codes;
}
constexpr std::array<std::uint8_t, kMaxRun + 1> kLengthCodes = MakeLengthCodes();

void StoreLittleEndian64(std::uint8_t* p, std::uint64_t value) {
    if constexpr (std::endian::native == std::endian::big) {
        for (int i = 0; i < 8; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
    } else {
        std::memcpy(p, &value, sizeof value);
    }
}

// How many bytes from p on, at most limit, equal b: eight compared at a time.
std::size_t RunLength(const std::uint8_t* p, std::uint8_t b, std::size_t limit) {
    const std::uint64_t pattern = 0x0101010101010101ull * b;
    std::size_t length = 0;
    for (; length + 8 <= limit; length += 8) {
        const std::uint64_t differ = LoadLittleEndian64(p + length) ^ pattern;
        if (differ != 0) return length + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    }
    while (length < limit && p[length] == b) ++length;
    return length;
}

// 0x80 in each byte of v that is zero, exactly (no carry from one byte to the next).
std::uint64_t ZeroBytes(std::uint64_t v) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((v & kLow7) + kLow7) | v | kLow7);
}
constexpr std::uint64_t kFirstSixBytes = 0x0000FFFFFFFFFFFFull;

// Deflate's bits, least significant first, into a 64-bit buffer. A flush
// leaves at most 7 bits in it, so up to 56 bits may be put before the next;
// Flush stores all eight bytes of the buffer
// and advances past the whole ones, so the output needs kStoreSlack bytes of
// room past its end.
class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) {}

    void Put(std::uint64_t bits, unsigned count) {
        buffer_ |= bits << used_;
        used_ += count;
    }
    void Flush() {
        StoreLittleEndian64(out_, buffer_);
        const unsigned bytes = used_ / 8;
        out_ += bytes;
        buffer_ = bytes == 8 ? 0 : buffer_ >> (8 * bytes);
        used_ %= 8;
    }
    void PutAndFlush(std::uint64_t bits, unsigned count) {
        Put(bits, count);
        Flush();
    }
    // Pads with zero bits to the next byte boundary.
    void AlignToByte() {
        used_ = (used_ + 7) & ~7u;
        Flush();
    }
    // Whole bytes after AlignToByte.
    void PutBytes(std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return;  // an empty span's data may be null, which memcpy must not get
        std::memcpy(out_, bytes.data(), bytes.size());
        out_ += bytes.size();
    }
    unsigned pendingBits() const { return used_; }
    std::uint8_t* position() const { return out_; }

private:
    std::uint8_t* out_;
    std::uint64_t buffer_ = 0;
    unsigned used_ = 0;
};

// The canonical codes of the lengths, bit-reversed for a least-significant-first writer.
std::vector<std::uint32_t> CanonicalCodes(std::span<const std::uint8_t> lengths) {
    std::array<std::uint32_t, kMaxCodeBits + 2> perLength{};
    for (const std::uint8_t length : lengths) ++perLength[length];
    perLength[0] = 0;
    std::array<std::uint32_t, kMaxCodeBits + 2> next{};
    for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) next[bits] = (next[bits - 1] + perLength[bits - 1]) << 1;
    std::vector<std::uint32_t> codes(lengths.size(), 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) codes[s] = ReverseBits(next[lengths[s]]++, lengths[s]);
    }
    return codes;
}

// Minimum-redundancy code lengths in place, in three linear passes: weights
// ascending in, each one's code length out. At least two weights.
void MinimumRedundancyLengths(std::vector<std::uint64_t>& a) {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(a.size());
    // Left to right: pair the two lightest of leaves and internal nodes, leaving parent links.
    a[0] += a[1];
    std::ptrdiff_t root = 0;
    std::ptrdiff_t leaf = 2;
    for (std::ptrdiff_t next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[root] < a[leaf]) {
            a[next] = a[root];
            a[root++] = static_cast<std::uint64_t>(next);
        } else {
            a[next] = a[leaf++];
        }
        if (leaf >= n || (root < next && a[root] < a[leaf])) {
            a[next] += a[root];
            a[root++] = static_cast<std::uint64_t>(next);
        } else {
            a[next] += a[leaf++];
        }
    }
    // Right to left: internal nodes' depths from their parents'.
    a[n - 2] = 0;
    for (std::ptrdiff_t next = n - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
    // Right to left: the leaves' depths, from how many internal nodes each depth holds.
    std::ptrdiff_t available = 1;
    std::ptrdiff_t used = 0;
    std::uint64_t depth = 0;
    root = n - 2;
    std::ptrdiff_t next = n - 1;
    while (available > 0) {
        while (root >= 0 && a[root] == depth) {
            ++used;
            --root;
        }
        while (available > used) {
            a[next--] = depth;
            --available;
        }
        available = 2 * used;
        ++depth;
        used = 0;
    }
}

}  // namespace

std::vector<std::uint8_t> LimitedCodeLengths(std::span<const std::uint32_t> counts, unsigned maxBits) {
    std::vector<std::uint8_t> lengths(counts.size(), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> used;  // (count, symbol), lightest first
    for (std::size_t s = 0; s < counts.size(); ++s) {
        if (counts[s] != 0) used.emplace_back(counts[s], static_cast<std::uint32_t>(s));
    }
    if (used.size() == 1) lengths[used.front().second] = 1;
    if (used.size() < 2) return lengths;
    std::sort(used.begin(), used.end());
    std::vector<std::uint64_t> depths(used.size());
    std::transform(used.begin(), used.end(), depths.begin(), [](const auto& u) { return u.first; });
    MinimumRedundancyLengths(depths);
    // Too-long codes are cut to maxBits, which over-fills the code space; each
    // step then takes one code of maxBits away and splits the longest shorter
    // code into two one bit longer, freeing one unit of the space, until the
    // code is complete again.
    std::vector<std::uint32_t> perLength(maxBits + 1, 0);
    for (const std::uint64_t depth : depths) ++perLength[std::min<std::uint64_t>(depth, maxBits)];
    std::uint64_t space = 0;
    for (unsigned bits = 1; bits <= maxBits; ++bits) space += std::uint64_t{perLength[bits]} << (maxBits - bits);
    for (; space > (std::uint64_t{1} << maxBits); --space) {
        --perLength[maxBits];
        unsigned bits = maxBits - 1;
        while (perLength[bits] == 0) --bits;
        --perLength[bits];
        perLength[bits + 1] += 2;
    }
    // The longest codes to the rarest symbols.
    std::size_t next = 0;
    for (unsigned bits = maxBits; bits >= 1; --bits) {
        for (std::uint32_t k = 0; k < perLength[bits]; ++k) lengths[used[next++].second] = static_cast<std::uint8_t>(bits);
    }
    return lengths;
}

namespace {

// At least two used symbols, so that every decoder takes the code (a complete
// one of two or more codes) without special cases.
void UseTwoAtLeast(std::span<std::uint32_t> counts) {
    auto used = std::count_if(counts.begin(), counts.end(), [](std::uint32_t c) { return c != 0; });
    for (std::size_t s = 0; used < 2 && s < counts.size(); ++s) {
        if (counts[s] == 0) {
            counts[s] = 1;
            ++used;
        }
    }
}

// The code lengths of the literal/length code and the distance code, as one
// sequence, run-length coded with the code-length alphabet (16: repeat the
// previous length 3-6 times, 17: 3-10 zeros, 18: 11-138 zeros).
struct CodeLengthItem {
    std::uint8_t symbol;
    std::uint8_t extra;
};

std::vector<CodeLengthItem> CodeLengthItems(std::span<const std::uint8_t> lengths) {
    std::vector<CodeLengthItem> items;
    for (std::size_t i = 0; i < lengths.size();) {
        const std::uint8_t value = lengths[i];
        std::size_t run = 1;
        while (i + run < lengths.size() && lengths[i + run] == value) ++run;
        i += run;
        if (value == 0) {
            for (; run >= 11; run -= std::min<std::size_t>(run, 138)) {
                items.push_back({18, static_cast<std::uint8_t>(std::min<std::size_t>(run, 138) - 11)});
            }
            if (run >= 3) {
                items.push_back({17, static_cast<std::uint8_t>(run - 3)});
                run = 0;
            }
        } else {
            items.push_back({value, 0});
            --run;
            for (; run >= 3; run -= std::min<std::size_t>(run, 6)) {
                items.push_back({16, static_cast<std::uint8_t>(std::min<std::size_t>(run, 6) - 3)});
            }
        }
        for (; run > 0; --run) items.push_back({value, 0});
    }
    return items;
}

unsigned CodeLengthExtraBits(std::uint8_t symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

// One block's dynamic Huffman header, ready to write, and its size.
class DynamicHeader {
public:
    DynamicHeader(std::span<const std::uint8_t> literalLengths, std::span<const std::uint8_t> distanceLengths) {
        literalCodes_ = static_cast<unsigned>(literalLengths.size());
        while (literalCodes_ > kEndOfBlock + 1 && literalLengths[literalCodes_ - 1] == 0) --literalCodes_;
        std::vector<std::uint8_t> all(literalLengths.begin(), literalLengths.begin() + literalCodes_);
        all.insert(all.end(), distanceLengths.begin(), distanceLengths.end());
        distanceCodes_ = static_cast<unsigned>(distanceLengths.size());
        items_ = CodeLengthItems(all);
        std::array<std::uint32_t, kCodeLengthCodes> counts{};
        for (const CodeLengthItem& item : items_) ++counts[item.symbol];
        UseTwoAtLeast(counts);
        lengths_ = LimitedCodeLengths(counts, kMaxCodeLengthBits);
        codes_ = CanonicalCodes(lengths_);
        orderedCodes_ = kCodeLengthCodes;
        while (orderedCodes_ > 4 && lengths_[kCodeLengthOrder[orderedCodes_ - 1]] == 0) --orderedCodes_;
        bits_ = 5 + 5 + 4 + 3 * orderedCodes_;
        for (const CodeLengthItem& item : items_) bits_ += lengths_[item.symbol] + CodeLengthExtraBits(item.symbol);
    }

    std::uint64_t bits() const { return bits_; }

    void Write(BitWriter& out) const {
        out.Put(literalCodes_ - 257, 5);
        out.Put(distanceCodes_ - 1, 5);
        out.Put(orderedCodes_ - 4, 4);
        out.Flush();
        for (unsigned i = 0; i < orderedCodes_; ++i) out.PutAndFlush(lengths_[kCodeLengthOrder[i]], 3);
        for (const CodeLengthItem& item : items_) {
            out.Put(codes_[item.symbol], lengths_[item.symbol]);
            out.PutAndFlush(item.extra, CodeLengthExtraBits(item.symbol));
        }
    }

private:
    unsigned literalCodes_ = 0;
    unsigned distanceCodes_ = 0;
    unsigned orderedCodes_ = 0;
    std::vector<CodeLengthItem> items_;
    std::vector<std::uint8_t> lengths_;
    std::vector<std::uint32_t> codes_;
    std::uint64_t bits_ = 0;
};

// Each parsed symbol's whole bit string: a literal's code, or a run's length
// code, extra bits and distance code (at most 15 + 5 + 1 bits).
struct Emission {
    std::uint32_t bits;
    std::uint32_t count;
};

class RunLengthBandDeflater final : public BandDeflater {
public:
    RunLengthBandDeflater() : symbols_(kBlockSymbols) {}

    bool Compress(std::span<const std::uint8_t> band, bool last, UninitialisedBytes& out) override {
        const std::size_t start = out.size();
        ResizeUnwritten(out, start + Bound(band.size()));
        BitWriter writer(out.data() + start);
        for (std::size_t at = 0; at < band.size();) {
            const std::size_t blockStart = at;
            const std::size_t count = Parse(band, at);
            WriteBlock(band.subspan(blockStart, at - blockStart), count, last && at == band.size(), writer);
        }
        if (band.empty() && last) WriteStored({}, true, writer);
        if (!last) WriteStored({}, false, writer);  // byte-aligned, the stream open
        writer.AlignToByte();
        out.resize(static_cast<std::size_t>(writer.position() - out.data()));
        return true;
    }

private:
    // Each block costs at most its stored size, six bytes per 64 KiB or part
    // more than its bytes; every block but the last holds kBlockSymbols bytes or more.
    static std::size_t Bound(std::size_t bytes) {
        const std::size_t blocks = bytes / kBlockSymbols + 1;
        return bytes + 6 * (bytes / kMaxStoredBytes + blocks) + 16 + kStoreSlack;
    }

    // Parses a block's symbols from band[at] on, counting them; at moves past them.
    std::size_t Parse(std::span<const std::uint8_t> band, std::size_t& at) {
        counts_.fill(0);
        const std::uint8_t* data = band.data();
        const std::size_t size = band.size();
        std::size_t count = 0;
        if (at == 0) AddLiteral(data[at++], count);
        // Eight bytes at a time against the eight before them: up to six literals
        // at once, up to the first run of three or more.
        while (at + 8 <= size && count + 8 <= kBlockSymbols) {
            const std::uint64_t same = ZeroBytes(LoadLittleEndian64(data + at) ^ LoadLittleEndian64(data + at - 1));
            const std::uint64_t runStarts = same & same >> 8 & same >> 16 & kFirstSixBytes;
            const std::size_t literals = runStarts == 0 ? 6 : static_cast<std::size_t>(std::countr_zero(runStarts)) / 8;
#pragma GCC unroll 6
            for (std::size_t k = 0; k < kLanes; ++k) {
                symbols_[count + k] = data[at + k];
                laneCounts_[k][data[at + k]] += k < literals ? 1 : 0;
            }
            count += literals;
            at += literals;
            if (runStarts != 0) AddRun(RunLength(data + at, data[at - 1], std::min<std::size_t>(kMaxRun, size - at)), at, count);
        }
        for (auto& lane : laneCounts_) {
            for (unsigned b = 0; b < 256; ++b) counts_[b] += lane[b];
            lane.fill(0);
        }
        while (at < size && count < kBlockSymbols) {
            const std::size_t run = RunLength(data + at, data[at - 1], std::min<std::size_t>(kMaxRun, size - at));
            if (run >= kMinRun) {
                AddRun(run, at, count);
            } else {
                AddLiteral(data[at++], count);
            }
        }
        return count;
    }

    void AddLiteral(std::uint8_t byte, std::size_t& count) {
        ++counts_[byte];
        symbols_[count++] = byte;
    }
    void AddRun(std::size_t run, std::size_t& at, std::size_t& count) {
        ++counts_[257 + kLengthCodes[run]];
        symbols_[count++] = static_cast<Symbol>(256 + run - kMinRun);
        at += run;
    }

    void WriteBlock(std::span<const std::uint8_t> bytes, std::size_t count, bool final, BitWriter& out) {
        counts_[kEndOfBlock] = 1;
        UseTwoAtLeast(counts_);
        const std::vector<std::uint8_t> literalLengths = LimitedCodeLengths(counts_, kMaxCodeBits);
        // Distance 1 alone, coded by one bit as one of two codes: a complete code every decoder takes.
        constexpr std::array<std::uint8_t, 2> kDistanceLengths = {1, 1};
        const DynamicHeader header(literalLengths, kDistanceLengths);
        std::uint64_t bodyBits = 0;
        for (unsigned s = 0; s < kLiteralLengthCodes; ++s) {
            bodyBits += std::uint64_t{counts_[s]} * literalLengths[s];
            if (s > kEndOfBlock) bodyBits += std::uint64_t{counts_[s]} * (kLengthExtraBits[s - 257] + 1);
        }
        const std::uint64_t dynamicBits = 3 + header.bits() + bodyBits;
        // Each stored block: three header bits, up to seven of padding, and the length twice.
        const std::uint64_t storedBits = 8 * bytes.size() + 42 * (bytes.size() / kMaxStoredBytes + 1);
        if (storedBits < dynamicBits) return WriteStored(bytes, final, out);
        out.PutAndFlush(final ? 1 : 0, 1);
        out.PutAndFlush(2, 2);  // dynamic Huffman codes
        header.Write(out);
        FillEmissions(literalLengths);
        // Two symbols of at most 21 bits each between flushes.
        std::size_t i = 0;
        for (; i + 2 <= count; i += 2) {
            const Emission first = emissions_[symbols_[i]];
            const Emission second = emissions_[symbols_[i + 1]];
            out.Put(first.bits, first.count);
            out.Put(second.bits, second.count);
            out.Flush();
        }
        if (i < count) out.PutAndFlush(emissions_[symbols_[i]].bits, emissions_[symbols_[i]].count);
        out.PutAndFlush(endOfBlock_.bits, endOfBlock_.count);
    }

    void FillEmissions(std::span<const std::uint8_t> literalLengths) {
        const std::vector<std::uint32_t> codes = CanonicalCodes(literalLengths);
        for (unsigned s = 0; s < 256; ++s) emissions_[s] = {codes[s], literalLengths[s]};
        endOfBlock_ = {codes[kEndOfBlock], literalLengths[kEndOfBlock]};
        for (unsigned run = kMinRun; run <= kMaxRun; ++run) {
            const unsigned index = kLengthCodes[run];
            const unsigned symbol = 257 + index;
            const unsigned codeBits = literalLengths[symbol];
            const unsigned extraBits = kLengthExtraBits[index];
            // Distance code 0 (distance 1) is the one-bit code 0: nothing to add but its length.
            const std::uint32_t bits = codes[symbol] | (run - kLengthBase[index]) << codeBits;
            emissions_[256 + run - kMinRun] = {bits, codeBits + extraBits + 1};
        }
    }

    // Stored blocks of at most 64 KiB - 1 each; an empty one when bytes is.
    static void WriteStored(std::span<const std::uint8_t> bytes, bool final, BitWriter& out) {
        std::size_t at = 0;
        do {
            const std::size_t n = std::min(kMaxStoredBytes, bytes.size() - at);
            out.PutAndFlush(final && at + n == bytes.size() ? 1 : 0, 3);  // BTYPE 00: stored
            out.AlignToByte();
            const std::array<std::uint8_t, 4> lengths = {
                static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)};
            out.PutBytes(lengths);
            out.PutBytes(bytes.subspan(at, n));
            at += n;
        } while (at < bytes.size());
    }

    std::vector<Symbol> symbols_;
    std::array<std::uint32_t, kLiteralLengthCodes> counts_{};
    // The literals' counts of the six at a time, one table per place, so that
    // equal bytes side by side do not wait on each other's count; added to counts_.
    static constexpr std::size_t kLanes = 6;
    std::array<std::array<std::uint32_t, 256>, kLanes> laneCounts_{};
    std::array<Emission, kParsedSymbols> emissions_{};
    Emission endOfBlock_{};
};

}  // namespace

std::unique_ptr<BandDeflater> MakeRunLengthBandDeflater() { return std::make_unique<RunLengthBandDeflater>(); }

}  // namespace psd30
