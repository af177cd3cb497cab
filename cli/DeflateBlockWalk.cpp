#include "cli/DeflateBlockWalk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "cli/deflate/DeflateFormat.h"
#include "cli/deflate/LittleEndian.h"

namespace psd30 {
namespace {

// ---------------------------------------------------------------------------
// Bits, least significant first, through a 64-bit buffer.

// After Refill at least 56 bits are buffered, enough for a length and a
// distance code with their extra bits (at most 48). The buffer's bits above
// the count are either zero or the stream's own bits at those places, so a
// refill may OR a whole word over them.
class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> data)
        : begin_(data.data()), next_(data.data()), end_(data.data() + data.size()) {}

    // False once a bit past the data's end has been used: there, zero bits
    // stand in for the missing bytes so that decoding needs no other check.
    bool Refill() {
        if (end_ - next_ >= 8) [[likely]] {
            buffer_ |= LoadLittleEndian64(next_) << count_;
            next_ += (63 - count_) >> 3;
            count_ |= 56;
            return true;
        }
        return RefillNearEnd();
    }

    std::uint64_t Peek() const { return buffer_; }
    unsigned Buffered() const { return count_; }
    void Drop(unsigned bits) {
        buffer_ >>= bits;
        count_ -= bits;
    }
    unsigned Take(unsigned bits) {
        const auto value = static_cast<unsigned>(buffer_ & ((std::uint64_t{1} << bits) - 1));
        Drop(bits);
        return value;
    }
    void DropToByte() { Drop(count_ % 8); }

    std::uint64_t Position() const {
        return (static_cast<std::uint64_t>(next_ - begin_) + overrun_) * 8 - count_;
    }
    bool WithinData() const { return Position() <= Size() * 8; }
    std::uint64_t Size() const { return static_cast<std::uint64_t>(end_ - begin_); }
    const std::uint8_t* Data() const { return begin_; }

    // Continues at a byte inside the data (or just past its end).
    void SeekToByte(std::uint64_t offset) {
        next_ = begin_ + offset;
        buffer_ = 0;
        count_ = 0;
        overrun_ = 0;
    }

private:
    bool RefillNearEnd() {
        while (count_ < 56) {
            std::uint64_t byte = 0;
            if (next_ != end_) {
                byte = *next_++;
            } else {
                ++overrun_;
            }
            buffer_ |= byte << count_;
            count_ += 8;
        }
        // The stand-in bytes are the last ones buffered: none used while they all still are.
        return overrun_ * 8 <= count_;
    }

    const std::uint8_t* begin_;
    const std::uint8_t* next_;
    const std::uint8_t* end_;
    std::uint64_t buffer_ = 0;
    unsigned count_ = 0;        // bits buffered
    std::uint64_t overrun_ = 0;  // stand-in zero bytes buffered past the end
};

// ---------------------------------------------------------------------------
// Decoding tables. An entry is 32 bits:
//   bits 0-7    the bits it consumes (its codes', and a length's or distance's extra bits, which come last)
//   bits 8-11   the extra bits of a length or distance; a subtable's index bits
//   bits 12-14  the kind
//   bits 16-31  literal/length codes: the literals the entry stands for (bits 16-19, literals
//               before a length included) and a length's base (bits 20-28); a distance's base;
//               a precode symbol; where a subtable starts

using Entry = std::uint32_t;

constexpr Entry kLiteral = 0;         // literal bytes (and any precode symbol)
constexpr Entry kSpan = 1u << 12;     // a length (after any literals) or a distance, with extra bits
constexpr Entry kEndOfBlock = 2u << 12;
constexpr Entry kSubtable = 3u << 12;  // the code is longer than the root table's index
constexpr Entry kInvalid = 4u << 12;   // no such code, or a symbol no stream may use
constexpr Entry kKindMask = 7u << 12;

constexpr Entry MakeEntry(Entry kind, unsigned extraBits, unsigned value) { return kind | extraBits << 8 | value << 16; }
constexpr unsigned BitsOf(Entry entry) { return entry & 0xFF; }
constexpr unsigned ExtraBitsOf(Entry entry) { return (entry >> 8) & 0xF; }
constexpr unsigned ValueOf(Entry entry) { return entry >> 16; }

constexpr unsigned kLiteralsBits = 4;
constexpr unsigned LiteralsOf(Entry entry) { return ValueOf(entry) & ((1u << kLiteralsBits) - 1); }

// The value of the extra bits an entry ends with, bits being the stream's at the entry.
unsigned ExtraValue(Entry entry, std::uint64_t bits) {
    const unsigned extra = ExtraBitsOf(entry);
    return static_cast<unsigned>((bits >> (BitsOf(entry) - extra)) & ((1u << extra) - 1));
}
unsigned LengthOf(Entry entry, std::uint64_t bits) { return (ValueOf(entry) >> kLiteralsBits) + ExtraValue(entry, bits); }
unsigned DistanceOf(Entry entry, std::uint64_t bits) { return ValueOf(entry) + ExtraValue(entry, bits); }

using deflate::kMaxCodeBits;
using deflate::ReverseBits;
constexpr std::size_t kLiteralLengthSymbols = 288;
constexpr std::size_t kDistanceSymbols = 32;
constexpr std::size_t kPrecodeSymbols = deflate::kCodeLengthCodes;

constexpr std::array<Entry, kLiteralLengthSymbols> kLiteralLengthMeanings = [] {
    std::array<Entry, kLiteralLengthSymbols> meanings{};
    for (unsigned s = 0; s < 256; ++s) meanings[s] = MakeEntry(kLiteral, 0, 1);  // which byte does not matter
    meanings[256] = kEndOfBlock;
    for (unsigned s = 257; s < 286; ++s) meanings[s] = MakeEntry(kSpan, deflate::kLengthExtraBits[s - 257], unsigned{deflate::kLengthBase[s - 257]} << kLiteralsBits);
    meanings[286] = meanings[287] = kInvalid;
    return meanings;
}();

constexpr std::array<Entry, kDistanceSymbols> kDistanceMeanings = [] {
    constexpr unsigned base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                   193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    std::array<Entry, kDistanceSymbols> meanings{};
    for (unsigned s = 0; s < 30; ++s) meanings[s] = MakeEntry(kSpan, s < 4 ? 0 : s / 2 - 1, base[s]);
    meanings[30] = meanings[31] = kInvalid;
    return meanings;
}();

constexpr std::array<Entry, kPrecodeSymbols> kPrecodeMeanings = [] {
    std::array<Entry, kPrecodeSymbols> meanings{};
    for (unsigned s = 0; s < kPrecodeSymbols; ++s) meanings[s] = MakeEntry(kLiteral, 0, s);
    return meanings;
}();

// A canonical Huffman code's table: 2^RootBits entries indexed by the next
// bits, then the subtables of the longer codes, one per root index they share.
// A subtable of 2^k entries holds at least k+1 codes, so the most entries come
// from subtables of the largest k: that bounds the table's size.
template <unsigned RootBits, std::size_t Symbols, unsigned MaxBits = kMaxCodeBits>
class DecodeTable {
    static constexpr std::size_t kRootSize = std::size_t{1} << RootBits;
    static constexpr unsigned kMostSubtableBits = MaxBits - RootBits;
    static constexpr std::size_t kCapacity =
        kRootSize + (kMostSubtableBits == 0 ? 0 : Symbols / (kMostSubtableBits + 1) << kMostSubtableBits);

public:
    // False when the lengths over-subscribe the code or leave it incomplete,
    // but for what inflate allows in the literal/length and distance codes: no
    // code at all, or a single code of one bit. Unused codes decode as invalid.
    bool Build(std::span<const std::uint8_t> lengths, std::span<const Entry, Symbols> meanings, bool allowSparse) {
        std::array<unsigned, kMaxCodeBits + 1> count{};
        for (const std::uint8_t length : lengths) ++count[length];
        count[0] = 0;
        unsigned longest = kMaxCodeBits;
        while (longest > 0 && count[longest] == 0) --longest;
        if (longest == 0) {
            std::fill_n(entries_.begin(), kRootSize, kInvalid);
            return allowSparse;
        }
        int unused = 1;  // codes of the current length left unassigned
        for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
            unused = unused * 2 - static_cast<int>(count[length]);
            if (unused < 0) return false;
        }
        if (unused > 0 && !(allowSparse && longest == 1)) return false;
        if (unused > 0) std::fill_n(entries_.begin(), kRootSize, kInvalid);  // a complete code fills every entry

        std::array<unsigned, kMaxCodeBits + 1> nextCode{};
        for (unsigned length = 1, code = 0; length <= kMaxCodeBits; ++length) {
            code = (code + count[length - 1]) << 1;
            nextCode[length] = code;
        }
        // Codes as read (first bit lowest), and the index bits of each root slot's subtable.
        std::array<std::uint16_t, Symbols> reversed{};
        std::array<std::uint8_t, kRootSize> subtableBits{};
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            const unsigned length = lengths[s];
            if (length == 0) continue;
            reversed[s] = static_cast<std::uint16_t>(ReverseBits(nextCode[length]++, length));
            if (length > RootBits) {
                std::uint8_t& bits = subtableBits[reversed[s] & (kRootSize - 1)];
                bits = std::max(bits, static_cast<std::uint8_t>(length - RootBits));
                entries_[reversed[s] & (kRootSize - 1)] = kInvalid;  // not linked yet (no shorter code lands here)
            }
        }
        std::size_t used = kRootSize;
        for (std::size_t s = 0; s < lengths.size(); ++s) {
            const unsigned length = lengths[s];
            if (length == 0) continue;
            const Entry meaning = meanings[s] + ExtraBitsOf(meanings[s]);
            if (length <= RootBits) {
                for (std::size_t i = reversed[s]; i < kRootSize; i += std::size_t{1} << length) entries_[i] = meaning + length;
                continue;
            }
            Entry& link = entries_[reversed[s] & (kRootSize - 1)];
            if ((link & kKindMask) != kSubtable) {
                const unsigned bits = subtableBits[reversed[s] & (kRootSize - 1)];
                if (used + (std::size_t{1} << bits) > kCapacity) return false;
                link = MakeEntry(kSubtable, bits, static_cast<unsigned>(used)) + RootBits;
                std::fill_n(entries_.begin() + static_cast<std::ptrdiff_t>(used), std::size_t{1} << bits, kInvalid);
                used += std::size_t{1} << bits;
            }
            const std::size_t size = std::size_t{1} << ExtraBitsOf(link);
            for (std::size_t i = reversed[s] >> RootBits; i < size; i += std::size_t{1} << (length - RootBits)) {
                entries_[ValueOf(link) + i] = meaning + (length - RootBits);
            }
        }
        return true;
    }

    // Makes each root entry of a literal stand for all the literals whose
    // codes follow one another within its index bits, and a length code after
    // them: walking needs only how many literals there are and their bits. The
    // bits after the first k of an index are the index shifted by k, its top
    // bits unknown (zero): the entry there is right if its code fits in what is
    // known. A length's extra bits are read from the stream, so they need not.
    void CombineRuns() {
        std::array<Entry, kRootSize> single;
        std::copy_n(entries_.begin(), kRootSize, single.begin());
        for (std::size_t i = 0; i < kRootSize; ++i) {
            if ((single[i] & kKindMask) != kLiteral) continue;
            unsigned bits = BitsOf(single[i]);
            unsigned literals = 1;
            Entry next = single[i >> bits];
            while ((next & kKindMask) == kLiteral && bits + BitsOf(next) <= RootBits) {
                bits += BitsOf(next);
                ++literals;
                next = single[i >> bits];
            }
            const bool lengthFits = (next & kKindMask) == kSpan && bits + BitsOf(next) - ExtraBitsOf(next) <= RootBits;
            entries_[i] = lengthFits ? next + bits + (literals << 16) : MakeEntry(kLiteral, 0, literals) + bits;
        }
    }

    // The root entry of the code at the front of bits (at least RootBits of them known).
    Entry Root(std::uint64_t bits) const { return entries_[bits & (kRootSize - 1)]; }

    // A subtable's entry for the code at the front of reader's bits, its root
    // bits dropped here: the entry counts the rest.
    Entry FollowSubtable(Entry link, BitReader& reader) const {
        reader.Drop(RootBits);
        return entries_[ValueOf(link) + (reader.Peek() & ((1u << ExtraBitsOf(link)) - 1))];
    }

    // The entry of the code at the front of reader's bits, which holds the longest code's.
    Entry Decode(BitReader& reader) const {
        const Entry entry = Root(reader.Peek());
        if ((entry & kKindMask) == kSubtable) [[unlikely]] return FollowSubtable(entry, reader);
        return entry;
    }

private:
    std::array<Entry, kCapacity> entries_;
};

constexpr unsigned kLiteralLengthRootBits = 10;
using LiteralLengthTable = DecodeTable<kLiteralLengthRootBits, kLiteralLengthSymbols>;
using DistanceTable = DecodeTable<8, kDistanceSymbols>;
using PrecodeTable = DecodeTable<7, kPrecodeSymbols, 7>;

struct CodeTables {
    LiteralLengthTable literalLengths;
    DistanceTable distances;
};

const CodeTables& FixedTables() {
    static const CodeTables tables = [] {
        std::array<std::uint8_t, kLiteralLengthSymbols> literalLengths{};
        std::fill_n(literalLengths.begin(), 144, 8);
        std::fill_n(literalLengths.begin() + 144, 112, 9);
        std::fill_n(literalLengths.begin() + 256, 24, 7);
        std::fill_n(literalLengths.begin() + 280, 8, 8);
        std::array<std::uint8_t, kDistanceSymbols> distanceLengths{};
        distanceLengths.fill(5);
        CodeTables fixed;
        fixed.literalLengths.Build(literalLengths, kLiteralLengthMeanings, true);
        fixed.literalLengths.CombineRuns();
        fixed.distances.Build(distanceLengths, kDistanceMeanings, true);
        return fixed;
    }();
    return tables;
}

// The code lengths of a dynamic block, run-length coded with the precode.
bool ReadCodeLengths(BitReader& reader, const PrecodeTable& precode, std::span<std::uint8_t> lengths) {
    std::size_t have = 0;
    while (have < lengths.size()) {
        if (!reader.Refill()) return false;
        const Entry entry = precode.Decode(reader);
        if ((entry & kKindMask) != kLiteral) return false;
        reader.Drop(BitsOf(entry));
        const unsigned symbol = ValueOf(entry);
        if (symbol < 16) {
            lengths[have++] = static_cast<std::uint8_t>(symbol);
            continue;
        }
        std::uint8_t repeated = 0;
        std::size_t times = 0;
        if (symbol == 16) {
            if (have == 0) return false;  // nothing to repeat
            repeated = lengths[have - 1];
            times = 3 + reader.Take(2);
        } else {
            times = symbol == 17 ? 3 + reader.Take(3) : 11 + reader.Take(7);
        }
        if (times > lengths.size() - have) return false;
        std::fill_n(lengths.begin() + static_cast<std::ptrdiff_t>(have), times, repeated);
        have += times;
    }
    return true;
}

// A dynamic block's header: the counts, the precode, then both codes' lengths.
bool ReadDynamicTables(BitReader& reader, CodeTables& tables) {
    if (!reader.Refill()) return false;
    const unsigned literalCount = 257 + reader.Take(5);
    const unsigned distanceCount = 1 + reader.Take(5);
    const unsigned precodeCount = 4 + reader.Take(4);
    if (literalCount > 286 || distanceCount > 30) return false;

    std::array<std::uint8_t, kPrecodeSymbols> precodeLengths{};
    for (unsigned i = 0; i < precodeCount; ++i) {
        if (!reader.Refill()) return false;
        precodeLengths[deflate::kCodeLengthOrder[i]] = static_cast<std::uint8_t>(reader.Take(3));
    }
    PrecodeTable precode;
    if (!precode.Build(precodeLengths, kPrecodeMeanings, false)) return false;

    std::array<std::uint8_t, 286 + 30> lengths{};
    const std::span<std::uint8_t> used(lengths.data(), literalCount + distanceCount);
    if (!ReadCodeLengths(reader, precode, used)) return false;
    if (lengths[256] == 0) return false;  // a block could never end
    if (!tables.literalLengths.Build(used.first(literalCount), kLiteralLengthMeanings, true)) return false;
    tables.literalLengths.CombineRuns();
    return tables.distances.Build(used.subspan(literalCount), kDistanceMeanings, true);
}

// A match may reach back no further than the bytes before it; once that many
// have been produced, any distance is within reach and counting can stop.
constexpr std::uint64_t kWindowBytes = 32768;

// Skips a Huffman-coded block's symbols up to and including its end code.
// produced counts the bytes the stream has made, exactly while below the window.
//
// Literals and matches come in no predictable order, so one path without
// branches takes both: the distance entry is looked up whatever the symbol, and
// its bits dropped only after a length. The next root entry is looked up
// before the refill, which only adds bits above those it reads, so the refill
// stays off the chain of lookups. Long codes, the end code and invalid ones
// leave the path.
bool SkipCodedBlock(BitReader& in, const CodeTables& tables, std::uint64_t& produced) {
    BitReader reader = in;  // a local copy stays in registers
    std::uint64_t made = produced;
    if (!reader.Refill()) return false;
    Entry symbol = tables.literalLengths.Root(reader.Peek());
    for (;;) {
        // At least 56 bits are buffered, and symbol is the root entry of their first code.
        if ((symbol & kKindMask) > kSpan) [[unlikely]] {
            if ((symbol & kKindMask) == kSubtable) symbol = tables.literalLengths.FollowSubtable(symbol, reader);
            if ((symbol & kKindMask) == kEndOfBlock) {
                reader.Drop(BitsOf(symbol));
                break;
            }
            if ((symbol & kKindMask) > kSpan) return false;
        }
        // Literals (a run of them from the root table, one from a subtable), a length code, or both.
        const bool isMatch = (symbol & kKindMask) == kSpan;
        const Entry matchMask = 0u - static_cast<Entry>(isMatch);  // all ones after a length code
        const std::uint64_t lengthBits = reader.Peek();
        reader.Drop(BitsOf(symbol));  // at most 20 bits: 36 left, enough for a distance
        Entry distance = tables.distances.Root(reader.Peek());
        // One test of both, so that no branch depends on what the symbol was.
        if (((distance & kKindMask) ^ kSpan) & matchMask) [[unlikely]] {
            if ((distance & kKindMask) == kSubtable) distance = tables.distances.FollowSubtable(distance, reader);
            if ((distance & kKindMask) != kSpan) return false;
        }
        if (made < kWindowBytes) [[unlikely]] {
            made += LiteralsOf(symbol);
            if (isMatch) {
                if (DistanceOf(distance, reader.Peek()) > made) return false;  // before the stream's start
                made += LengthOf(symbol, lengthBits);
            }
        }
        reader.Drop(BitsOf(distance & matchMask));  // at most 28 bits
        if (reader.Buffered() < kLiteralLengthRootBits && !reader.Refill()) [[unlikely]] return false;  // after long codes
        symbol = tables.literalLengths.Root(reader.Peek());
        if (!reader.Refill()) return false;
    }
    in = reader;
    produced = made;
    return true;
}

// A stored block: to the byte boundary, its length and the length's complement, then the bytes.
bool SkipStoredBlock(BitReader& reader, std::uint64_t& produced) {
    reader.DropToByte();
    const std::uint64_t at = reader.Position() / 8;
    if (at + 4 > reader.Size()) return false;
    const std::uint8_t* header = reader.Data() + at;
    const unsigned length = header[0] | header[1] << 8;
    const unsigned complement = header[2] | header[3] << 8;
    if (length != (~complement & 0xFFFF)) return false;
    if (at + 4 + length > reader.Size()) return false;
    reader.SeekToByte(at + 4 + length);
    produced += length;
    return true;
}

}  // namespace

std::optional<FinalBlockBits> FindFinalBlock(std::span<const std::uint8_t> deflated) {
    BitReader reader(deflated);
    CodeTables dynamic;
    std::uint64_t produced = 0;
    for (;;) {
        const std::uint64_t start = reader.Position();
        if (!reader.Refill()) return std::nullopt;
        const bool isFinal = reader.Take(1) != 0;
        bool skipped = false;
        switch (reader.Take(2)) {
        case 0: skipped = SkipStoredBlock(reader, produced); break;
        case 1: skipped = SkipCodedBlock(reader, FixedTables(), produced); break;
        case 2: skipped = ReadDynamicTables(reader, dynamic) && SkipCodedBlock(reader, dynamic, produced); break;
        default: break;  // no such block type
        }
        if (!skipped || !reader.WithinData()) return std::nullopt;
        if (isFinal) return FinalBlockBits{start, reader.Position()};
    }
}

}  // namespace psd30
