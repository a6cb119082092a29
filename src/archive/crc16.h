#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// CRC-16 of the LHA format (CRC-16/ARC: reflected 0x8005, initial 0, no final XOR).
namespace crc16_detail {
constexpr std::array<std::uint16_t, 256> MakeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i;
        for (int k = 0; k < 8; ++k)
            r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
        table[i] = static_cast<std::uint16_t>(r);
    }
    return table;
}
} // namespace crc16_detail

inline constexpr std::array<std::uint16_t, 256> kCrc16Table = crc16_detail::MakeTable();

inline std::uint16_t Crc16Update(std::uint16_t crc, const unsigned char* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<std::uint16_t>(kCrc16Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
    return crc;
}
