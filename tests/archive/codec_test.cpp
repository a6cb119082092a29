// The codec engine on its own: decoders against hand-built bit streams,
// hostile packed data, encoder output and the pump's limits.
#include <gtest/gtest.h>

#include <numeric>

#include "codec.h"
#include "compression_methods.h"
#include "huffman_encode.h"
#include "test_support.h"

using namespace archive_test;

namespace {

struct TExpansion {
    TCodecResult Result;
    std::string Output;
};

TExpansion Expand(std::uint8_t method, const std::string& packed, std::uint64_t expandedSize)
{
    TCompLHAThreadSafety codec;
    TMemoryStream in(packed);
    TMemoryStream out;
    TExpansion e;
    e.Result = codec.Run(TCodecDirection::Expand, method, in, packed.size(), out, expandedSize);
    e.Output = out.Bytes();
    return e;
}

std::string Compress(std::uint8_t method, const std::string& source)
{
    TCompLHAThreadSafety codec;
    TMemoryStream in(source);
    TMemoryStream out;
    const TCodecResult r = codec.Run(TCodecDirection::Compress, method, in, source.size(), out, 0);
    EXPECT_EQ(r.Written, out.Bytes().size());
    EXPECT_EQ(r.Check, ReferenceCrc16(source));
    return out.Bytes();
}

// The "-lh5-" block header of a block whose literal/length and position codes
// each have one symbol only, so that the symbols themselves take no bits.
TBitBuilder& SingleSymbolBlock(TBitBuilder& b, unsigned count, unsigned symbol, unsigned positionClass)
{
    return b.Put(16, count).Put(5, 0).Put(5, 0).Put(9, 0).Put(9, symbol).Put(4, 0).Put(4, positionClass);
}

} // namespace

TEST(Crc16, MatchesTheBitwiseDefinition)
{
    const std::string inputs[] = {"", "123456789", RandomBytes(1000, 3)};
    for (const auto& input : inputs) {
        TCompLHAThreadSafety codec;
        TMemoryStream in(input);
        TMemoryStream out;
        EXPECT_EQ(codec.Run(TCodecDirection::Expand, kMethodLh0, in, input.size(), out, input.size()).Check,
                  ReferenceCrc16(input));
    }
    EXPECT_EQ(ReferenceCrc16("123456789"), 0xBB3D); // the published check value of CRC-16/ARC
}

TEST(Lh5Encoder, HundredEqualBytesAreOneLiteralAndOneMatchOf99AtDistanceCodeZero)
{
    const std::string packed = Compress(kMethodLh5, std::string(100, 'a'));
    TBitBuilder expected;
    expected.Put(16, 2);                                                      // two symbols in the block
    expected.Put(5, 4).Put(3, 0).Put(3, 0).Put(3, 1).Put(2, 0).Put(3, 1);     // pretree: symbols 2 and 3, one bit each
    expected.Put(9, 353);                                                     // literal/length lengths up to symbol 352
    expected.Put(1, 0).Put(9, 97 - 20).Put(1, 1);                             // 97 zeros, 'a' has length 1
    expected.Put(1, 0).Put(9, 254 - 20).Put(1, 1);                            // 254 zeros, length 99 (352) has length 1
    expected.Put(4, 0).Put(4, 0);                                             // position code: class 0 only
    expected.Put(1, 0).Put(1, 1);                                             // 'a', then the match; its class takes no bits
    EXPECT_EQ(packed, expected.Bytes());
    EXPECT_EQ(Expand(kMethodLh5, packed, 100).Output, std::string(100, 'a'));
}

TEST(Lh5Encoder, EmptySourceWritesNothing)
{
    EXPECT_EQ(Compress(kMethodLh5, ""), "");
    EXPECT_EQ(Compress(kMethodLh1, ""), "");
}

TEST(Lh5Encoder, OutputLimitRaisesUnableToCompress)
{
    // One byte needs a 7-byte block; random data do not shrink either.
    for (const std::string& source : {std::string("x"), RandomBytes(20000, 1)}) {
        TCompLHAThreadSafety codec;
        TMemoryStream in(source);
        TMemoryStream out;
        EXPECT_THROW(codec.Run(TCodecDirection::Compress, kMethodLh5, in, source.size(), out, 0), EUnableToCompress);
        EXPECT_LE(out.Bytes().size(), source.size());
    }
}

TEST(HuffmanLengths, SkewedFrequenciesAreLimitedTo16BitsAndFillTheCodeSpace)
{
    // Fibonacci weights would give a tree 30 levels deep.
    std::vector<std::uint32_t> freq(30);
    freq[0] = freq[1] = 1;
    for (std::size_t i = 2; i < freq.size(); ++i)
        freq[i] = freq[i - 1] + freq[i - 2];
    std::vector<std::uint8_t> lengths(freq.size());
    int single = -1;
    ASSERT_EQ(MakeCodeLengths(freq.data(), static_cast<int>(freq.size()), lengths.data(), single), 30);
    std::uint32_t space = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        ASSERT_GE(lengths[i], 1);
        ASSERT_LE(lengths[i], 16);
        space += 1u << (16 - lengths[i]);
        if (i > 0) {
            EXPECT_LE(lengths[i], lengths[i - 1]) << "a more frequent symbol got a longer code";
        }
    }
    EXPECT_EQ(space, 0x10000u);
}

TEST(Lh5Encoder, DeepCodesRoundTrip)
{
    // Byte values with Fibonacci-like frequencies force length-limited codes
    // and codes longer than the 12-bit lookup of the decoder.
    std::string source;
    std::uint64_t a = 1, b = 1;
    for (int v = 0; v < 24; ++v) {
        source.append(static_cast<std::size_t>(std::min<std::uint64_t>(a, 30000)), static_cast<char>('A' + v));
        const std::uint64_t c = a + b;
        a = b;
        b = c;
    }
    // Interleave so that runs do not turn everything into matches.
    std::string mixed = RandomBytes(source.size(), 9);
    for (std::size_t i = 0; i < source.size(); ++i)
        mixed[i] = source[(i * 7919) % source.size()];
    const std::string packed = Compress(kMethodLh5, mixed);
    EXPECT_EQ(Expand(kMethodLh5, packed, mixed.size()).Output, mixed);
}

struct TRleCase {
    const char* Name;
    std::string Packed;
    std::uint64_t Expanded;
    std::string Output;
};

class RleDecoder : public testing::TestWithParam<TRleCase> {};

TEST_P(RleDecoder, Expands)
{
    const TRleCase& c = GetParam();
    const TExpansion e = Expand(kMethodRle, c.Packed, c.Expanded);
    EXPECT_EQ(e.Output, c.Output);
    EXPECT_FALSE(e.Result.Truncated);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RleDecoder,
    testing::Values(TRleCase{"RunOfFive", "\x41\x94\x05", 5, std::string(5, 'A')},
                    TRleCase{"EscapedMarker", std::string("\x94\x00", 2), 1, "\x94"},
                    TRleCase{"PlainBytes", "xyz", 3, "xyz"},
                    // After a run the previous byte is the marker itself.
                    TRleCase{"RunAfterRunRepeatsTheMarker", "A\x94\x02\x94\x02", 3, "AA\x94"},
                    TRleCase{"StopsAtTheExpandedSize", "\x41\x94\xFF", 3, "AAA"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Lh5Decoder, SingleSymbolTablesDecodeEverySymbolAsThatSymbolWithoutBits)
{
    TBitBuilder b;
    SingleSymbolBlock(b, 1000, 'Q', 0);
    const TExpansion e = Expand(kMethodLh5, b.Bytes(), 1000);
    EXPECT_EQ(e.Output, std::string(1000, 'Q'));
    EXPECT_FALSE(e.Result.Truncated);
}

TEST(Lh5Decoder, MatchAtTheStartCopiesSpacesFromTheDictionary)
{
    TBitBuilder b;
    SingleSymbolBlock(b, 1, 256 + 5 - 3, 0); // one match of 5 at distance code 0
    EXPECT_EQ(Expand(kMethodLh5, b.Bytes(), 5).Output, "     ");
}

TEST(Lh5Decoder, EmptyMemberDecodesToNothing)
{
    const TExpansion e = Expand(kMethodLh5, "", 0);
    EXPECT_EQ(e.Output, "");
    EXPECT_EQ(e.Result.Check, 0);
    EXPECT_FALSE(e.Result.Truncated);
}

TEST(Lh5Decoder, HugeExpandedSizeWithFewBytesStopsWhenTheDataEnd)
{
    // 65535 matches of 256 bytes cost no bits at all; behind them the data end.
    TBitBuilder b;
    SingleSymbolBlock(b, 65535, 509, 0);
    TCompLHAThreadSafety codec;
    TMemoryStream in(b.Bytes());
    TCountingSink out;
    const TCodecResult r = codec.Run(TCodecDirection::Expand, kMethodLh5, in, b.Bytes().size(), out, 0xFFFFFFFFu);
    EXPECT_TRUE(r.Truncated);
    EXPECT_EQ(out.Size(), 65535u * 256u);
}

struct TBadTable {
    const char* Name;
    TBitBuilder Bits;
};

class Lh5BadDecodeTable : public testing::TestWithParam<TBadTable> {};

TEST_P(Lh5BadDecodeTable, IsRefused)
{
    try {
        Expand(kMethodLh5, GetParam().Bits.Bytes() + std::string(64, '\0'), 100);
        FAIL() << "no error";
    } catch (const ELZHBadDecodeTable& e) {
        EXPECT_STREQ(e.what(), "Bad decode table in archive!");
    }
}

TBadTable BadTable(const char* name, std::initializer_list<std::pair<int, std::uint32_t>> fields)
{
    TBadTable t{name, {}};
    t.Bits.Put(16, 10);
    for (const auto& [bits, value] : fields)
        t.Bits.Put(bits, value);
    return t;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lh5BadDecodeTable,
    testing::Values(
        // Pretree of three codes of one bit: more than the code space.
        BadTable("OverfullPretree", {{5, 3}, {3, 1}, {3, 1}, {3, 1}, {2, 0}}),
        // Pretree of one code of one bit: half the code space unused.
        BadTable("UnderfullPretree", {{5, 1}, {3, 1}}),
        BadTable("PretreeCountPastItsSymbols", {{5, 20}}),
        BadTable("SinglePretreeSymbolOutOfRange", {{5, 0}, {5, 19}}),
        BadTable("SingleLiteralOutOfRange", {{5, 0}, {5, 0}, {9, 0}, {9, 510}}),
        BadTable("SinglePositionOutOfRange", {{5, 0}, {5, 0}, {9, 0}, {9, 65}, {4, 0}, {4, 14}}),
        BadTable("PositionCountPastItsSymbols", {{5, 0}, {5, 0}, {9, 0}, {9, 65}, {4, 15}}),
        // A length of 17 bits: 7 followed by ten 1 bits.
        BadTable("LengthLongerThan16", {{5, 1}, {3, 7}, {10, 0x3FF}, {1, 0}}),
        // Single pretree symbol 2 (a run of 20 + 9 bits zeros), run of 511.
        BadTable("ZeroRunPastTheLiterals", {{5, 0}, {5, 2}, {9, 100}, {9, 491}}),
        // All literal lengths 1: overfull by far, though a multiple of the code space.
        BadTable("OverfullByAWholeCodeSpace", {{5, 0}, {5, 3}, {9, 4}})),
    [](const auto& info) { return std::string(info.param.Name); });

namespace {

// Bits of a symbol under the initial "-lh1-" tree: leaves 0..313 in order,
// node 314 + k joins nodes 2k and 2k + 1, the root is node 626.
void PutInitialLh1Code(TBitBuilder& b, int symbol)
{
    std::vector<int> bits;
    for (int i = symbol; i != 626; i = 314 + i / 2)
        bits.push_back(i & 1);
    for (auto it = bits.rbegin(); it != bits.rend(); ++it)
        b.Put(1, static_cast<std::uint32_t>(*it));
}

} // namespace

TEST(Lh1Decoder, MatchIntoThePrefilledRingYieldsSpaces)
{
    // A match of 5 as the first symbol. Position 0 reads the ring just before
    // the start (4035); position 4035 reads ring position 0. The upper 6 bits
    // of the position have a 3-bit code for 0 and the 8-bit code 0xFF for 63.
    TBitBuilder nearest;
    PutInitialLh1Code(nearest, 256 + 5 - 3);
    nearest.Put(3, 0).Put(6, 0);
    TBitBuilder farthest;
    PutInitialLh1Code(farthest, 256 + 5 - 3);
    farthest.Put(8, 0xFF).Put(6, 4035 & 63);
    EXPECT_EQ(Expand(kMethodLh1, nearest.Bytes(), 5).Output, "     ");
    EXPECT_EQ(Expand(kMethodLh1, farthest.Bytes(), 5).Output, "     ");

    // A literal under the initial tree comes out as itself.
    TBitBuilder literal;
    PutInitialLh1Code(literal, 'Z');
    EXPECT_EQ(Expand(kMethodLh1, literal.Bytes(), 1).Output, "Z");
}

TEST(Lh0, CopiesThePackedDataButNeverMoreThanTheExpandedSize)
{
    EXPECT_EQ(Expand(kMethodLh0, "abcdef", 6).Output, "abcdef");
    EXPECT_EQ(Expand(kMethodLh0, "abcdef", 4).Output, "abcd");
    const TExpansion shortData = Expand(kMethodLh0, "ab", 6);
    EXPECT_EQ(shortData.Output, "ab");
    EXPECT_TRUE(shortData.Result.Truncated);
}

class TruncatedStream : public testing::TestWithParam<std::uint8_t> {};

TEST_P(TruncatedStream, EndsEarlyWithoutPassingTheExpandedSize)
{
    const std::string source = CsvText(30000, 5);
    const std::string packed = Compress(GetParam(), source);
    ASSERT_LT(packed.size(), source.size());
    for (std::size_t cut = 0; cut < packed.size(); cut += 1 + cut / 7) {
        const TExpansion e = Expand(GetParam(), packed.substr(0, cut), source.size());
        EXPECT_LE(e.Output.size(), source.size());
        const bool detected = e.Result.Truncated || e.Output.size() != source.size() || e.Result.Check != ReferenceCrc16(source);
        EXPECT_TRUE(detected) << "cut at " << cut;
        EXPECT_EQ(e.Output, source.substr(0, e.Output.size())) << "garbage after the good part, cut at " << cut;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, TruncatedStream, testing::Values(kMethodLh1, kMethodLh5),
                         [](const auto& info) { return info.param == kMethodLh1 ? "lh1" : "lh5"; });

TEST(Pump, CancelFlagAndProgressAnswerAbortAtTheNextBuffer)
{
    const std::string source = CsvText(100000, 2);
    {
        TCompLHAThreadSafety codec;
        bool cancel = true;
        codec.CancelFlag = &cancel;
        TMemoryStream in(source), out;
        EXPECT_THROW(codec.Run(TCodecDirection::Compress, kMethodLh5, in, source.size(), out, 0), ECompLHAOperationAborted);
    }
    {
        TCompLHAThreadSafety codec;
        std::vector<int> seen;
        TProgressCallback progress = [&](int& percent) {
            seen.push_back(percent);
            if (percent >= 50 && percent < 100)
                percent = -1;
        };
        codec.Progress = &progress;
        TMemoryStream in(source), out;
        EXPECT_THROW(codec.Run(TCodecDirection::Compress, kMethodLh5, in, source.size(), out, 0), ECompLHAOperationAborted);
        ASSERT_GE(seen.size(), 3u);
        EXPECT_EQ(seen.front(), 0);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    }
    {
        // Cancelling at the very start does nothing at all.
        TCompLHAThreadSafety codec;
        TProgressCallback progress = [](int& percent) { percent = -1; };
        codec.Progress = &progress;
        TMemoryStream in(source), out;
        EXPECT_EQ(codec.Run(TCodecDirection::Compress, kMethodLh5, in, source.size(), out, 0).Written, 0u);
        EXPECT_EQ(out.Size(), 0u);
    }
}
