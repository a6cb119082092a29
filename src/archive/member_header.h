#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "byte_stream.h"

// Reading and writing the member headers of an LHA archive (levels 0 and 1).

constexpr std::size_t kBaseHeaderSize = 22;

struct TCompLHAFileInfo {
    std::uint8_t MethodIndex = 0;    // position in kCompLHAMethods
    std::uint32_t PackedSize = 0;    // packed data only, without extended headers
    std::uint32_t ExpandedSize = 0;
    std::uint32_t TimeStamp = 0;     // DOS time in the low, DOS date in the high 16 bits
    std::uint16_t Attribute = 0;
    std::uint8_t HeaderLevel = 0;    // bit 7 of the level byte cleared
    std::uint16_t CRC = 0;           // CRC-16 (the byte sum for the older format)
    std::uint64_t DataOffset = 0;    // file offset of the first packed byte (archives may pass 4 GiB)
    bool PasswordProtected = false;  // bit 7 of the level byte
};

// Everything a member header says; Name has its directory in front.
struct TMemberHeader {
    std::string Name;
    char MethodId[5] = {};
    TCompLHAFileInfo Info;
};

// Little-endian fields, as every header of both formats stores them.
inline std::uint16_t LittleEndian16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t LittleEndian32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Reads n header bytes; fewer is an ECompLHAInvalidHeader.
void ReadHeaderBytes(TByteStream& s, unsigned char* p, std::size_t n);

// Reads the member header at the stream's position. False at the end of the
// archive (fewer than 22 bytes, a short name or CRC, or a header size of 0).
// Leaves the position at the member's packed data. An unknown method id is
// kept in MethodId with MethodIndex 0; RequireMethod refuses it.
bool ReadMemberHeader(TByteStream& s, TMemberHeader& h);

// The method index of the header's id; an unknown id is an
// ECompLHAUnrecognizedCompressionMethod.
std::uint8_t RequireMethod(const TMemberHeader& h);

// A member header as written by this module, with the checksum filled in.
std::string BuildMemberHeader(const std::string& name, const char* methodId, const TCompLHAFileInfo& info, int level);
