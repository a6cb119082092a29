#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "codec.h"

// Method index of a member: its position in kCompLHAMethods.
enum TCompLHAMethodIndex : std::uint8_t {
    kMethodLh0 = 0,
    kMethodLh1 = 1,
    kMethodLh5 = 2,
    kMethodRle = 3
};

// One compression method: the id in a member header, the code in a member
// header of the older "QZRA" format, and its codecs. A method without an
// encoder can only be expanded.
struct TCompLHAMethod {
    TCompLHAMethodIndex Index;
    std::string_view Id;
    int OlderFormatCode; // -1: the older format has no code for it
    bool (*Decode)(TCompLHAThreadSafety& pump, std::uint64_t expandedSize);
    void (*Encode)(TCompLHAThreadSafety& pump);
};

// The only list of the methods: header parsing and writing, the codec engine
// and kalvuna-tool's --method all read it.
inline constexpr TCompLHAMethod kCompLHAMethods[] = {
    {kMethodLh0, "-lh0-", 0, DecodeLh0, EncodeLh0}, // stored
    {kMethodLh1, "-lh1-", 2, DecodeLh1, EncodeLh1}, // 4 KiB ring, adaptive Huffman
    {kMethodLh5, "-lh5-", 4, DecodeLh5, EncodeLh5}, // 8 KiB dictionary, static Huffman blocks
    {kMethodRle, "-rle-", 1, DecodeRle, nullptr},   // run length
};

constexpr bool MethodsSitAtTheirIndex()
{
    for (std::size_t i = 0; i < std::size(kCompLHAMethods); ++i)
        if (kCompLHAMethods[i].Index != i || kCompLHAMethods[i].Id.size() != 5)
            return false;
    return true;
}
static_assert(MethodsSitAtTheirIndex(), "a method's index is its position, its id five bytes");

// The method of an index, or nullptr.
constexpr const TCompLHAMethod* CompLHAMethodAt(std::uint8_t index)
{
    return index < std::size(kCompLHAMethods) ? &kCompLHAMethods[index] : nullptr;
}

// The method whose header id is the five bytes at id, or nullptr.
const TCompLHAMethod* CompLHAMethodById(const char* id);

// The method whose code in the older format is code, or nullptr.
const TCompLHAMethod* CompLHAMethodByOlderFormatCode(unsigned code);

// The method named without its dashes, as on the command line ("lh5"), or nullptr.
const TCompLHAMethod* CompLHAMethodByName(std::string_view name);

// Method id of a method index, such as "-lh5-"; "?????" for an unknown index.
const char* CompLHAMethodId(std::uint8_t methodIndex);
