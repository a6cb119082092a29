#pragma once

#include <cstdint>

// Code lengths of a Huffman code for freq[0..n), limited to 16 bits. Returns
// the number of symbols in use; with fewer than two, every length is 0 and
// single receives the one used symbol (0 when none is used).
int MakeCodeLengths(const std::uint32_t* freq, int n, std::uint8_t* lengths, int& single);

// Canonical codes (shorter first, equal lengths in symbol order), right-aligned.
void MakeCanonicalCodes(const std::uint8_t* lengths, int n, std::uint16_t* codes);
