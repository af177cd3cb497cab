// The deflate block walk against zlib's inflate: the same final-block
// positions over libdeflate's output at every level and input shape (and the
// bands it reopens still join into one stream), and "not found" wherever
// inflate fails, on hand-made streams each broken in one place. Every input is
// a vector of exactly its size, so the sanitizer sees any read past its end.
#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cli/DeflateBlockWalk.h"
#include "cli/writers/BandDeflaters.h"
#include "tests/support/InflateBlockWalk.h"

namespace psd30 {
// GoogleTest looks PrintTo up through the argument's namespace, so it has to stand in psd30 beside
// FinalBlockBits. Without it a failed comparison would show the positions as raw bytes.
void PrintTo(const FinalBlockBits& bits, std::ostream* out) { *out << "final block at bit " << bits.start << ", end at " << bits.end; }
}  // namespace psd30

namespace {

using Bytes = std::vector<std::uint8_t>;
using psd30::FindFinalBlock;
using psdtest::InflateFinalBlock;

// A raw deflate stream, without a zlib or gzip wrapper, trimmed to the bytes written. The buffer
// starts at libdeflate's own upper bound for this size, so compression has room even for input
// that does not shrink.
Bytes LibdeflateCompress(const Bytes& input, int level) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    Bytes out(libdeflate_deflate_compress_bound(compressor, input.size()));
    // The compressor fills the buffer at its full bound before resize trims it: the arguments are
    // evaluated first, so data() and size() still describe the large buffer.
    out.resize(libdeflate_deflate_compress(compressor, input.data(), input.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// Inflates a raw stream that must end exactly at its last byte; bytes left over count as failure,
// like a stream that does not end. The result may be longer or shorter than expectedSize, which
// the caller notices by comparing contents.
std::optional<Bytes> InflateAll(const Bytes& deflated, std::size_t expectedSize) {
    // The spare byte lets a stream that yields too much show itself as a longer result, and gives
    // inflate a real output buffer when nothing is expected, since it refuses a null one.
    Bytes out(expectedSize + 1);
    z_stream stream{};
    // Negative window bits mean raw deflate: no header or checksum is looked for, and 15 allows
    // distances over the full 32 KiB window.
    if (inflateInit2(&stream, -15) != Z_OK) return std::nullopt;
    stream.next_in = const_cast<Bytef*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    // One call is enough because the whole input and all the output room are there from the start.
    // Z_STREAM_END alone would also accept a stream that ends early, so the input must be used up
    // too.
    const bool ended = inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.avail_in == 0;
    out.resize(stream.total_out);
    inflateEnd(&stream);
    if (!ended) return std::nullopt;
    return out;
}

// Inputs giving libdeflate's every kind of block: fixed codes for the small
// ones, stored blocks for noise, several dynamic blocks for the large one.
std::vector<std::pair<std::string, Bytes>> Inputs() {
    // A fixed seed makes the same bytes in each run. The photo's noise comes from the same
    // generator after the noise input, so changing the length of one changes the other.
    std::mt19937 generator(7);
    Bytes noise(200000);
    for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(generator());
    Bytes photo(1500000);  // a smooth signal with a little noise, like filtered image rows
    for (std::size_t i = 0; i < photo.size(); ++i) {
        // A ramp of 0 to 63 that climbs one step in 192 bytes, plus 0, 40 or 80 by position in the
        // triple, plus noise of 0 to 5. The largest sum is 63 + 80 + 5 = 148, so nothing wraps in
        // the byte.
        photo[i] = static_cast<std::uint8_t>((i / 3 % 4096) / 64 + (i % 3) * 40 + generator() % 6);
    }
    Bytes runs;
    // Run lengths go through 1, 8, 15 and so on, staying within 1 to 300, so some are longer than
    // deflate's longest match of 258. The byte value wraps after run 255: run 256 is made of zeros
    // again.
    for (int run = 0; run < 400; ++run) runs.insert(runs.end(), static_cast<std::size_t>(run * 7 % 300 + 1), static_cast<std::uint8_t>(run));
    const std::string text = "A band of rows, and another band of rows.";
    return {{"empty", {}},
            {"one byte", {42}},
            {"text", Bytes(text.begin(), text.end())},
            {"runs", runs},
            {"noise", noise},
            {"photo", photo}};
}

// The type of the block whose header begins at the given bit. The first bit there is the
// final-block flag, and the next two are the type with the low bit first: 1 then 0 is type 1
// (fixed), 0 then 1 is type 2 (dynamic).
unsigned BlockTypeAt(const Bytes& deflated, std::uint64_t bit) {
    // Deflate fills bytes from the low end: bit 13 is in byte 1, shifted down by 5.
    const auto Bit = [&](std::uint64_t at) { return (deflated[at / 8] >> (at % 8)) & 1u; };
    return Bit(bit + 1) | Bit(bit + 2) << 1;
}

// Compares the walk with inflate for each input at levels 0 to 12. What the inputs covered is
// gathered on the way and checked after the loops, so a new libdeflate that no longer makes one of
// the block kinds fails the test instead of quietly narrowing it.
TEST(DeflateBlockWalk, FindsTheFinalBlockWhereInflateDoes) {
    std::set<unsigned> finalBlockTypes;
    bool finalBlockAfterOthers = false;
    for (const auto& [name, input] : Inputs()) {
        for (int level = 0; level <= 12; ++level) {
            SCOPED_TRACE(name + " at level " + std::to_string(level));
            const Bytes deflated = LibdeflateCompress(input, level);
            ASSERT_FALSE(deflated.empty());
            // Inflate is the reference. Its answer is asserted first because the lines below
            // dereference it.
            const std::optional<psd30::FinalBlockBits> expected = InflateFinalBlock(deflated);
            ASSERT_TRUE(expected.has_value());
            EXPECT_EQ(FindFinalBlock(deflated), expected);
            finalBlockTypes.insert(BlockTypeAt(deflated, expected->start));
            // A start above bit 0 means at least one block had to be passed over to reach the
            // final one.
            finalBlockAfterOthers |= expected->start > 0;

            // Reopened after its final block, a band joins the next into one stream.
            std::unique_ptr<psd30::BandDeflater> deflater = psd30::MakeLibdeflateBandDeflater(level);
            // Both calls get the same vector, and the second has to add to what the first left
            // there. The second is also handed the first band's bytes, which come just before its
            // own in the joined data.
            Bytes joined;
            ASSERT_TRUE(deflater->Compress(input, {}, false, joined));
            ASSERT_TRUE(deflater->Compress(input, input, true, joined));
            Bytes twice = input;
            twice.insert(twice.end(), input.begin(), input.end());
            // If the first band still carried its final flag, inflate would stop after one copy
            // with input left over, and InflateAll would return nothing.
            EXPECT_EQ(InflateAll(joined, twice.size()), twice);
        }
    }
    EXPECT_EQ(finalBlockTypes, (std::set<unsigned>{0, 1, 2}));  // stored, fixed and dynamic all walked
    // Without one such stream, a walk that only looked at the very first block would pass all of
    // the above.
    EXPECT_TRUE(finalBlockAfterOthers);
}

// Cuts streams of several block kinds at each byte length from empty to one byte short. Even the
// longest cut has lost data or part of the end code, so both functions must answer "not found".
TEST(DeflateBlockWalk, AStreamCutShortIsNotFound) {
    std::mt19937 generator(3);
    Bytes mixed(3000);
    // Repeats of 500 bytes: 250 that change value only once in seven, then 250 of noise. The
    // stream then has both matches and plain literals to be cut in.
    for (std::size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<std::uint8_t>(i % 500 < 250 ? i / 7 : generator());
    // Index 2 is the text input, so the order of Inputs() matters here. Level 0 stores the mixed
    // bytes as they are, which puts the cuts inside a stored block's length fields and data as
    // well.
    for (const auto& [input, level] : {std::pair{Inputs()[2].second, 6}, std::pair{mixed, 0}, std::pair{mixed, 6}}) {
        const Bytes deflated = LibdeflateCompress(input, level);
        for (std::size_t size = 0; size < deflated.size(); ++size) {
            // A copy of its own, not a view into the whole stream: a read beyond the cut would
            // otherwise land on valid memory and go unnoticed.
            const Bytes cut(deflated.begin(), deflated.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_EQ(InflateFinalBlock(cut), std::nullopt) << "cut to " << size;
            EXPECT_EQ(FindFinalBlock(cut), std::nullopt) << "cut to " << size;
        }
    }
}

// ---------------------------------------------------------------------------
// Hand-made streams.

class BitWriter {
public:
    // A number, least significant bit first: headers and extra bits.
    BitWriter& Bits(std::uint32_t value, unsigned count) {
        // The value 2 in two bits goes out as 0, then 1. A count of 0 writes nothing, which
        // FixedMatch relies on for codes without extra bits.
        for (unsigned i = 0; i < count; ++i) Push((value >> i) & 1);
        return *this;
    }
    // A Huffman code, most significant bit first.
    BitWriter& Code(std::uint32_t code, unsigned length) {
        // The value 2 in two bits goes out as 1, then 0, the reverse of Bits, because a decoder
        // reads a Huffman code from its top bit. A length of 0 writes nothing.
        for (unsigned i = length; i-- > 0;) Push((code >> i) & 1);
        return *this;
    }
    // Goes through Bits, so the bytes land on byte boundaries only when the writer is already at
    // one. Stored blocks need ToByte first.
    BitWriter& Raw(std::initializer_list<std::uint8_t> bytes) {
        for (const std::uint8_t b : bytes) Bits(b, 8);
        return *this;
    }
    // Pads with zero bits, as deflate asks before a stored block's length; at a byte boundary it
    // adds nothing.
    BitWriter& ToByte() {
        while (used_ % 8 != 0) Push(0);
        return *this;
    }
    // Returns a copy, the last byte padded with zeros, so the writer could go on afterwards.
    Bytes Finish() const { return bytes_; }

private:
    // A new byte is added just when the bits so far fill whole bytes, so back() is there for the
    // first bit as well. Bits fill a byte from the low end up.
    void Push(unsigned bit) {
        if (used_ % 8 == 0) bytes_.push_back(0);
        bytes_.back() |= static_cast<std::uint8_t>(bit << (used_ % 8));
        ++used_;
    }
    Bytes bytes_;
    // Bits written, not bytes: bytes_ holds this number divided by eight, rounded up.
    std::size_t used_ = 0;
};

// A canonical code from its lengths (whether or not they make a proper code).
class HuffmanCode {
public:
    // Numbers the codes as deflate prescribes: shorter codes first, and within one length in
    // symbol order. Lengths must be at most 15. Over-subscribed or incomplete sets are numbered as
    // well, since the broken headers below need them.
    explicit HuffmanCode(std::vector<std::uint8_t> lengths) : lengths_(std::move(lengths)), codes_(lengths_.size()) {
        std::array<std::uint32_t, 16> count{}, next{};
        for (const std::uint8_t length : lengths_) ++count[length];
        // Symbols of length 0 have no code; counted, they would push up the first code of each
        // length.
        count[0] = 0;
        // The first code of a length follows the last one of the length before, with a bit added.
        // For lengths 1, 2, 2 the first codes are 0 and (0 + 1) * 2 = 2, so the three codes are 0,
        // 10 and 11.
        for (unsigned length = 1, code = 0; length < 16; ++length) next[length] = code = (code + count[length - 1]) << 1;
        for (std::size_t s = 0; s < lengths_.size(); ++s) codes_[s] = lengths_[s] ? next[lengths_[s]]++ : 0;
    }
    // A symbol without a code has length 0 and writes nothing; a symbol beyond the alphabet throws
    // from at().
    void Write(BitWriter& out, unsigned symbol) const { out.Code(codes_.at(symbol), lengths_.at(symbol)); }
    const std::vector<std::uint8_t>& Lengths() const { return lengths_; }

private:
    // Declared before codes_ on purpose: members are initialised in this order, and codes_ takes
    // its size from lengths_.
    std::vector<std::uint8_t> lengths_;
    std::vector<std::uint32_t> codes_;
};

// count lengths, all zero but those given.
std::vector<std::uint8_t> Lengths(std::size_t count, std::initializer_list<std::pair<unsigned, std::uint8_t>> given) {
    // A symbol at or beyond count throws, so a mistyped case fails loudly and does not make a
    // different stream.
    std::vector<std::uint8_t> lengths(count);
    for (const auto& [symbol, length] : given) lengths.at(symbol) = length;
    return lengths;
}

// Deflate's fixed literal/length code: 8 bits for 0-143, 9 for 144-255, 7 for 256-279 and 8 for
// 280-287. The 8-bit codes begin at 48, so 'a' (97) is 145. All 288 symbols are needed for the
// right numbering, though 286 and 287 stand for no length.
const HuffmanCode& FixedLiterals() {
    static const HuffmanCode code = [] {
        std::vector<std::uint8_t> lengths(288, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        return HuffmanCode(lengths);
    }();
    return code;
}
// Thirty-two codes of five bits, so a code equals its symbol. Including 30 and 31, which stand for
// no distance, lets the cases below write them.
const HuffmanCode& FixedDistances() {
    static const HuffmanCode code(std::vector<std::uint8_t>(32, 5));
    return code;
}

// The precode's lengths in symbol order: codes of four bits for the lengths
// 0-15, or with room for the repeat symbols 16-18.
const std::vector<std::uint8_t> kPlainPrecode = Lengths(19, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4},
                                                             {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 4}, {13, 4}, {14, 4}, {15, 4}});
// Exactly full: sixteen codes of 5 bits take half of the code space, two of 3 bits a quarter, and
// one of 2 bits the last quarter. Inflate refuses a precode that leaves a gap.
const std::vector<std::uint8_t> kRepeatingPrecode = Lengths(19, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}, {7, 5},
                                                                 {8, 5}, {9, 5}, {10, 5}, {11, 5}, {12, 5}, {13, 5}, {14, 5},
                                                                 {15, 5}, {16, 3}, {17, 3}, {18, 2}});

// What a dynamic header is to say, right or wrong. When lengthSymbols is given, only the sizes of
// the two length vectors reach the header; their contents still make the code used for the data,
// so the symbols must spell out the same lengths.
struct DynamicHeader {
    std::vector<std::uint8_t> literalLengths;   // 257 and more
    std::vector<std::uint8_t> distanceLengths;  // 1 and more
    std::vector<std::uint8_t> precodeLengths = kPlainPrecode;
    // Precode symbols with their extra bits; none: each length written as itself.
    std::vector<std::pair<unsigned, unsigned>> lengthSymbols = {};
};

// Writes a final dynamic block's header; returns its literal/length code.
HuffmanCode WriteDynamicHeader(BitWriter& out, const DynamicHeader& header) {
    out.Bits(1, 1).Bits(2, 2);
    // The field holds the count less 257, so 288 lengths give 31, the most that five bits can say.
    // Fewer than 257 would wrap around.
    out.Bits(static_cast<std::uint32_t>(header.literalLengths.size() - 257), 5);
    out.Bits(static_cast<std::uint32_t>(header.distanceLengths.size() - 1), 5).Bits(19 - 4, 4);
    // Deflate's fixed order for the precode's lengths, three bits for each symbol. The count
    // written above is 15, for all 19 of them, so none is left out.
    for (const unsigned symbol : {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15}) {
        out.Bits(header.precodeLengths[symbol], 3);
    }
    const HuffmanCode precode(header.precodeLengths);
    // Written plainly, a length from 0 to 15 is its own precode symbol, and the distance lengths
    // follow the literal ones without a break.
    if (header.lengthSymbols.empty()) {
        for (const std::uint8_t length : header.literalLengths) precode.Write(out, length);
        for (const std::uint8_t length : header.distanceLengths) precode.Write(out, length);
    }
    for (const auto& [symbol, extra] : header.lengthSymbols) {
        precode.Write(out, symbol);
        // Symbol 16 repeats the last length 3 to 6 times, 17 writes 3 to 10 zeros and 18 writes 11
        // to 138. The extra bits hold the count less the smallest one: 97 zeros are symbol 18 with
        // 86.
        if (symbol >= 16) out.Bits(extra, symbol == 16 ? 2 : symbol == 17 ? 3 : 7);
    }
    return HuffmanCode(header.literalLengths);
}

// A final dynamic block of the given codes holding 'a' and the end code.
Bytes DynamicBlock(const DynamicHeader& header) {
    BitWriter out;
    const HuffmanCode literals = WriteDynamicHeader(out, header);
    literals.Write(out, 'a');
    literals.Write(out, 256);
    return out.Finish();
}

// A final fixed-code block: 'a', then a match of length 3 with the given distance code and extra bits, then the end.
Bytes FixedMatch(unsigned lengthSymbol, unsigned distanceSymbol, unsigned distanceExtra = 0, unsigned extraBits = 0) {
    // Length symbols from 257 and distance symbols are taken as given, valid or not. With 257 and
    // distance 0, the match copies the one 'a' three times.
    BitWriter out;
    out.Bits(1, 1).Bits(1, 2);
    FixedLiterals().Write(out, 'a');
    FixedLiterals().Write(out, lengthSymbol);
    FixedDistances().Write(out, distanceSymbol);
    out.Bits(distanceExtra, extraBits);
    FixedLiterals().Write(out, 256);
    return out.Finish();
}

// The usual codes of the cases below: the end code, 'a' and length 3 (symbol 257); one distance.
const std::vector<std::uint8_t> kThreeLiterals = Lengths(257 + 1, {{256, 1}, {'a', 2}, {257, 2}});
// A single one-bit code leaves half of the code space unused. Inflate accepts that for a lone
// distance, and the cases below try both halves.
const std::vector<std::uint8_t> kOneDistance = Lengths(1, {{0, 1}});

struct StreamCase {
    std::string name;
    Bytes stream;
    bool found;
};

// Each broken stream is kept right in all but one respect, so the rejection can be put down to the
// rule in its name. Several come with a valid neighbour that differs only there.
std::vector<StreamCase> HandMadeStreams() {
    std::vector<StreamCase> cases;
    cases.push_back({"fixed codes: a match back to the first byte", FixedMatch(257, 0), true});
    // Distance code 1 means two bytes back, but only one byte has been put out by then.
    cases.push_back({"fixed codes: a match before the first byte", FixedMatch(257, 1), false});
    // 286 and 287 have bit patterns in the fixed code but no length of their own; the same goes
    // for distance codes 30 and 31 below.
    cases.push_back({"fixed codes: length code 286", FixedMatch(286, 0), false});
    cases.push_back({"fixed codes: length code 287", FixedMatch(287, 0), false});
    cases.push_back({"fixed codes: distance code 30", FixedMatch(257, 30), false});
    cases.push_back({"fixed codes: distance code 31", FixedMatch(257, 31), false});
    {
        BitWriter out;  // a stored block of three bytes, then an empty fixed block, then bytes after the stream
        // The length 3 and its complement 0xFFFC are low byte first. With the header byte, four
        // length bytes and three of data, the final block begins at bit 64; the walk must give
        // that position and not be misled by what follows the end code.
        out.Bits(0, 1).Bits(0, 2).ToByte().Raw({3, 0, 0xFC, 0xFF, 1, 2, 3}).Bits(1, 1).Bits(1, 2);
        FixedLiterals().Write(out, 256);
        cases.push_back({"stored, then fixed codes, then bytes after the end", out.ToByte().Raw({0xFF, 0xFF}).Finish(), true});
    }
    cases.push_back({"stored: length without its complement",
                     BitWriter().Bits(1, 1).Bits(0, 2).ToByte().Raw({3, 0, 3, 0, 1, 2, 3}).Finish(), false});
    // The complement of 4 is right here, so only the missing fourth byte is wrong.
    cases.push_back({"stored: longer than the data",
                     BitWriter().Bits(1, 1).Bits(0, 2).ToByte().Raw({4, 0, 0xFB, 0xFF, 1, 2, 3}).Finish(), false});
    // Zero bytes follow the header, so the type is refused and not a lack of input.
    cases.push_back({"block type 3", BitWriter().Bits(1, 1).Bits(3, 2).Raw({0, 0, 0, 0}).Finish(), false});

    cases.push_back({"dynamic: a match with a one-bit distance code", [] {
                         BitWriter out;
                         const HuffmanCode literals = WriteDynamicHeader(out, {kThreeLiterals, kOneDistance});
                         literals.Write(out, 'a');
                         literals.Write(out, 257);
                         out.Code(0, 1);  // distance 1
                         literals.Write(out, 256);
                         return out.Finish();
                     }(),
                     true});
    // The header cannot say "no distances", because its field holds the count less one; a single
    // length of 0 says it. That is valid as long as no match follows.
    cases.push_back({"dynamic: literals without any distance code", DynamicBlock({kThreeLiterals, {0}}), true});
    cases.push_back({"dynamic: a distance from the unused half of a one-bit code", [] {
                         BitWriter out;
                         const HuffmanCode literals = WriteDynamicHeader(out, {kThreeLiterals, kOneDistance});
                         literals.Write(out, 'a');
                         literals.Write(out, 257);
                         out.Code(1, 1);
                         literals.Write(out, 256);
                         return out.Finish();
                     }(),
                     false});
    // A literal code with a gap is accepted only in this form: one code of one bit. The incomplete
    // case further down uses longer codes and fails.
    cases.push_back({"dynamic: a one-bit code for the end alone",
                     [] {
                         BitWriter out;
                         WriteDynamicHeader(out, {Lengths(257, {{256, 1}}), {0}});
                         return out.Code(0, 1).Finish();
                     }(),
                     true});
    cases.push_back({"dynamic: the unused half of a one-bit code",
                     [] {
                         BitWriter out;
                         WriteDynamicHeader(out, {Lengths(257, {{256, 1}}), {0}});
                         return out.Code(1, 1).Code(0, 1).Finish();
                     }(),
                     false});
    // The lengths given still fill the code exactly (1/2 + 1/4 + 1/4), so the count above 286 is
    // the only thing wrong. The distance cases below do the same with counts above 30.
    cases.push_back({"dynamic: 287 literal/length codes", DynamicBlock({Lengths(287, {{256, 1}, {'a', 2}, {286, 2}}), kOneDistance}), false});
    cases.push_back({"dynamic: 288 literal/length codes", DynamicBlock({Lengths(288, {{256, 1}, {'a', 2}, {287, 2}}), kOneDistance}), false});
    cases.push_back({"dynamic: 31 distance codes", DynamicBlock({kThreeLiterals, Lengths(31, {{0, 1}, {30, 1}})}), false});
    cases.push_back({"dynamic: 32 distance codes", DynamicBlock({kThreeLiterals, Lengths(32, {{0, 1}, {31, 1}})}), false});
    cases.push_back({"dynamic: over-subscribed literal/length code",
                     DynamicBlock({Lengths(257, {{256, 1}, {'a', 1}, {'b', 1}}), kOneDistance}), false});
    cases.push_back({"dynamic: incomplete literal/length code", DynamicBlock({Lengths(257, {{256, 2}, {'a', 2}}), kOneDistance}), false});
    // 'a' and 'b' fill the code, so it is complete, but symbol 256 has length 0. DynamicBlock then
    // writes nothing for the end.
    cases.push_back({"dynamic: no end code", DynamicBlock({Lengths(257, {{'a', 1}, {'b', 1}}), kOneDistance}), false});
    cases.push_back({"dynamic: over-subscribed distance code", DynamicBlock({kThreeLiterals, Lengths(3, {{0, 1}, {1, 1}, {2, 1}})}), false});
    cases.push_back({"dynamic: incomplete distance code", DynamicBlock({kThreeLiterals, Lengths(2, {{0, 2}, {1, 2}})}), false});
    cases.push_back({"dynamic: over-subscribed precode",
                     DynamicBlock({kThreeLiterals, kOneDistance, std::vector<std::uint8_t>(19, 4)}), false});
    // Two codes of 2 bits and one of 3 take 5/8 of the space. Lengths 0, 1 and 2 are all that the
    // header needs, so the rest of it can still be written.
    cases.push_back({"dynamic: incomplete precode",
                     DynamicBlock({kThreeLiterals, kOneDistance, Lengths(19, {{0, 2}, {1, 2}, {2, 3}})}), false});
    // 'a' to 'd' of three bits, the end code and length 3 of two, one distance, run-length coded:
    // 97 zeros, 3 and three repeats of it, 138 + 10 + 7 zeros, 2, 2, and 1 for the distance.
    const std::vector<std::pair<unsigned, unsigned>> runs = {{18, 97 - 11}, {3, 0}, {16, 0}, {18, 138 - 11}, {17, 10 - 3},
                                                             {17, 7 - 3}, {2, 0}, {2, 0}, {1, 0}};
    // Symbols 0-96 are zeros, 'a' gets 3 and the repeat covers 'b' to 'd'; 155 zeros reach up to
    // 255, and the two 2s are for 256 and 257. The last 1 is the distance, 259 lengths in all.
    cases.push_back({"dynamic: lengths run-length coded",
                     DynamicBlock({Lengths(258, {{'a', 3}, {'b', 3}, {'c', 3}, {'d', 3}, {256, 2}, {257, 2}}), kOneDistance,
                                   kRepeatingPrecode, runs}),
                     true});
    // The three usual codes and two distances, run-length coded but for one fault each.
    const std::vector<std::uint8_t> kTwoDistances = Lengths(2, {{0, 1}, {1, 1}});
    // The run list with its middle fixed: before must cover the 97 lengths ahead of 'a', and after
    // the one length of the second distance. Together they make 258 + 2 = 260.
    const auto threeLiteralRuns = [](std::vector<std::pair<unsigned, unsigned>> before, std::vector<std::pair<unsigned, unsigned>> after) {
        std::vector<std::pair<unsigned, unsigned>> runs = std::move(before);
        // 138 + 20 = 158 zeros stand for the symbols 98 to 255.
        runs.insert(runs.end(), {{2, 0}, {18, 138 - 11}, {18, 20 - 11}, {1, 0}, {2, 0}, {1, 0}});  // 'a' to 256, 257, distance 0
        runs.insert(runs.end(), after.begin(), after.end());
        return runs;
    };
    cases.push_back({"dynamic: runs of lengths ending on the last", DynamicBlock({kThreeLiterals, kTwoDistances, kRepeatingPrecode,
                                                                                  threeLiteralRuns({{18, 97 - 11}}, {{1, 0}})}),
                     true});
    // Three repeats and 94 zeros again make 97, so the total is right and only the missing earlier
    // length is wrong.
    cases.push_back({"dynamic: a repeat with nothing before it",
                     DynamicBlock({kThreeLiterals, kTwoDistances, kRepeatingPrecode, threeLiteralRuns({{16, 0}, {18, 94 - 11}}, {{1, 0}})}),
                     false});
    // One length is still to come, but a repeat writes at least three, two more than the header
    // declared.
    cases.push_back({"dynamic: a repeat past the last length", DynamicBlock({kThreeLiterals, kTwoDistances, kRepeatingPrecode,
                                                                             threeLiteralRuns({{18, 97 - 11}}, {{16, 0}})}),
                     false});
    return cases;
}

TEST(DeflateBlockWalk, HandMadeStreamsAreFoundExactlyWhenInflateAccepts) {
    for (const StreamCase& streamCase : HandMadeStreams()) {
        SCOPED_TRACE(streamCase.name);
        const std::optional<psd30::FinalBlockBits> expected = InflateFinalBlock(streamCase.stream);
        EXPECT_EQ(expected.has_value(), streamCase.found);  // the case is made as its name says
        // Comparing the optionals covers both answers: the same positions where inflate accepts,
        // and no value where it does not.
        EXPECT_EQ(FindFinalBlock(streamCase.stream), expected);
    }
}

}  // namespace
