/*
 * Translates member headers of levels 0 and 1 between their bytes in an archive and the fields
 * used by the program. Reading takes the fixed part, then the name and CRC, then the rest of the
 * base header, and fills the fields only after the checksum matches; level 1 goes on through a
 * chain of extended headers, which can supply a directory and an attribute. Building lays out the
 * same fields in memory and sets the checksum last. An unknown method does not stop the reading;
 * it becomes an error only when RequireMethod is asked for its index.
 */
#include "member_header.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "archive_errors.h"
#include "compression_methods.h"
#include "win1252.h"

namespace {

constexpr char kUnexpectedEnd[] = "Unexpected end of extended header section in archive";

// Stores the low byte first, over bytes that must already exist; the string is not grown.
void Put16(std::string& s, std::size_t at, std::uint32_t v)
{
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    Put16(s, at, v & 0xFFFF);
    Put16(s, at + 2, v >> 16);
}

std::uint8_t Checksum(const unsigned char* p, std::size_t n)
{
    // Only the low 8 bits of the sum are kept: 0xF0 + 0x20 = 0x110 gives 0x10.
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += p[i];
    return static_cast<std::uint8_t>(sum);
}

// A byte from a header as message text; control characters as "#<code>".
std::string CharacterText(unsigned char c)
{
    if (c < 0x20 || c == 0x7F)
        return "#" + std::to_string(c);
    return Win1252ToUtf8(std::string(1, static_cast<char>(c)));
}

// Takes exactly five bytes from id, so it does not depend on a terminator.
[[noreturn]] void ThrowUnknownMethod(const char* id)
{
    std::string text;
    for (int i = 0; i < 5; ++i)
        text += CharacterText(static_cast<unsigned char>(id[i]));
    throw ECompLHAUnrecognizedCompressionMethod("Unrecognized compression method: \"" + text + "\" in header");
}

int MethodIndexOf(const char* id)
{
    const TCompLHAMethod* method = CompLHAMethodById(id);
    return method ? method->Index : -1;
}

} // namespace

void ReadHeaderBytes(TByteStream& s, unsigned char* p, std::size_t n)
{
    if (s.Read(p, n) != n)
        throw ECompLHAInvalidHeader(kUnexpectedEnd);
}

// Looks the id up again instead of using Info.MethodIndex, where an unknown method is stored as 0
// and can't be told from a real index 0.
std::uint8_t RequireMethod(const TMemberHeader& h)
{
    const int index = MethodIndexOf(h.MethodId);
    if (index < 0)
        ThrowUnknownMethod(h.MethodId);
    return static_cast<std::uint8_t>(index);
}

// Returns false at the end marker or when the stream ends within the fixed part, the name or the
// CRC; a cut further on throws. On success the stream stands at the member's packed data.
bool ReadMemberHeader(TByteStream& s, TMemberHeader& h)
{
    // The name is read before headerSize is checked against it, so a full 255-byte name and its
    // CRC must fit whatever headerSize says.
    unsigned char raw[kBaseHeaderSize + 255 + 2 + 255];
    if (s.Read(raw, kBaseHeaderSize) < kBaseHeaderSize)
        return false;
    const std::size_t headerSize = raw[0];
    // A header size of 0 is the end marker; bytes behind it are not members.
    if (headerSize == 0)
        return false;
    // The level is known from the fixed part; checking it first keeps a
    // level-2 header, whose name is elsewhere, from passing for the end.
    const unsigned levelByte = raw[20];
    const unsigned level = levelByte & 0x7F;
    if (level > 1)
        throw ECompLHAInvalidHeaderLevel("Unsupported header level in archive: " + std::to_string(levelByte));
    const std::size_t nameLength = raw[21];
    if (s.Read(raw + kBaseHeaderSize, nameLength + 2) < nameLength + 2)
        return false;

    // The checksummed range is headerSize bytes from offset 2; it must at
    // least hold the fields that the level puts there.
    const std::size_t fixedEnd = kBaseHeaderSize + nameLength + 2 + (level == 1 ? 3 : 0);
    // The two bytes before the checksummed range are not part of headerSize. A level-1 name of 8
    // bytes ends the fields at 22 + 8 + 2 + 3 = 35, so headerSize must be at least 33.
    if (headerSize + 2 < fixedEnd)
        throw ECompLHAInvalidHeader("Header size " + std::to_string(headerSize) +
                                    " too small for its fields in archive");
    const std::size_t readSoFar = kBaseHeaderSize + nameLength + 2;
    ReadHeaderBytes(s, raw + readSoFar, headerSize + 2 - readSoFar);

    const std::uint8_t sum = Checksum(raw + 2, headerSize);
    if (sum != raw[1])
        throw ECompLHABadChecksum(std::string(level == 1 ? "Bad checksum in LHA archive header: "
                                                         : "Bad checksum in LHARC archive header: ") +
                                  std::to_string(sum));

    std::memcpy(h.MethodId, raw + 2, 5);
    // Clears what an earlier member may have left in a reused h.
    h.Info = TCompLHAFileInfo{};
    const int method = MethodIndexOf(h.MethodId);
    h.Info.MethodIndex = static_cast<std::uint8_t>(method < 0 ? 0 : method);
    std::uint32_t packed = LittleEndian32(raw + 7);
    h.Info.ExpandedSize = LittleEndian32(raw + 11);
    h.Info.TimeStamp = LittleEndian32(raw + 15);
    h.Info.Attribute = raw[19];
    h.Info.HeaderLevel = static_cast<std::uint8_t>(level);
    h.Info.PasswordProtected = (levelByte & 0x80) != 0;
    h.Name.assign(reinterpret_cast<const char*>(raw + 22), nameLength);
    h.Info.CRC = LittleEndian16(raw + 22 + nameLength);

    if (level == 1) {
        const unsigned char os = raw[24 + nameLength];
        if (os != 'M' && os != 'U')
            throw ECompLHAInvalidHeader("Unsupported OS mode in archive: " + CharacterText(os));
        // The size of the first extended header is in the last two bytes of the base header, which
        // is headerSize + 2 bytes long.
        std::size_t next = LittleEndian16(raw + headerSize);
        std::uint64_t extendedBytes = 0;
        std::string directory;
        std::vector<unsigned char> ext;
        while (next != 0) {
            // Type byte, data and the next size field behind them.
            if (next < 3)
                throw ECompLHAInvalidHeader("Invalid extended header size " + std::to_string(next) + " in archive");
            ext.resize(next);
            ReadHeaderBytes(s, ext.data(), next);
            extendedBytes += next;
            // Extended headers are counted in the packed size, so this bound also keeps the
            // subtraction after the loop from wrapping.
            if (extendedBytes > packed)
                throw ECompLHAInvalidHeader("Extended headers run past the packed data in archive");
            const std::size_t dataLength = next - 3;
            if (ext[0] == 0x02) {
                directory.assign(reinterpret_cast<const char*>(ext.data() + 1), dataLength);
                std::replace(directory.begin(), directory.end(), '\xFF', '\\');
            } else if (ext[0] == 0x40 && dataLength >= 1) {
                h.Info.Attribute = ext[1];
            }
            next = LittleEndian16(ext.data() + next - 2);
        }
        packed -= static_cast<std::uint32_t>(extendedBytes);
        // No separator is added, so the directory has to bring its own trailing one, as
        // BuildMemberHeader writes it.
        h.Name = directory + h.Name;
    }
    h.Info.PackedSize = packed;
    h.Info.DataOffset = s.Position();
    return true;
}

// Returns the base header followed by any extended headers. Level 0 keeps the whole path in the
// name field; level 1 moves everything up to the last backslash into an extended header.
std::string BuildMemberHeader(const std::string& name, const char* methodId, const TCompLHAFileInfo& info, int level)
{
    std::string base = name;
    std::string directory;
    if (level == 1) {
        const auto slash = name.rfind('\\');
        if (slash != std::string::npos) {
            directory = name.substr(0, slash + 1);
            base = name.substr(slash + 1);
            std::replace(directory.begin(), directory.end(), '\\', '\xFF');
            if (directory.size() + 3 > 0xFFFF)
                throw ECompLHAInvalidHeader("Directory of member name too long for the archive header: " + Win1252ToUtf8(name));
        }
    }
    // The size byte holds at most 255, and the header adds 25 to the name length at level 1 and 22
    // at level 0, which leaves 230 and 233.
    const std::size_t limit = level == 1 ? 230 : 233;
    if (base.size() > limit)
        throw ECompLHAInvalidHeader("Member name too long for the archive header: " + Win1252ToUtf8(name));

    const std::size_t n = base.size();
    std::string h(kBaseHeaderSize + n + 2, '\0');
    std::memcpy(h.data() + 2, methodId, 5);
    std::uint64_t packed = info.PackedSize;
    std::string extended;
    if (level == 1) {
        const bool withAttribute = info.Attribute != 0;
        // Each extended header is followed by the size of the next one.
        std::vector<std::string> parts;
        if (withAttribute) {
            std::string a(3, '\0');
            a[0] = '\x40';
            Put16(a, 1, static_cast<std::uint16_t>(info.Attribute | 0x20));
            parts.push_back(a);
        }
        if (!directory.empty())
            parts.push_back('\x02' + directory);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            extended += parts[i];
            extended.append(2, '\0');
            // Each size covers a part plus the 2-byte size field behind it, and 0 ends the chain.
            // An attribute part of 3 bytes counts as 5; the directory "A\" makes a part of 3 bytes
            // and counts as 5 too.
            const std::size_t nextSize = i + 1 < parts.size() ? parts[i + 1].size() + 2 : 0;
            Put16(extended, extended.size() - 2, static_cast<std::uint32_t>(nextSize));
        }
        // The reader subtracts the extended headers again: 100 packed bytes with 5 bytes of them
        // are stored as 105. The sum is 64-bit so that the check below can see it pass 32 bits.
        packed += extended.size();
        if (packed > 0xFFFFFFFFu)
            throw ECompLHAInvalidHeader("Member too large for the archive header: " + Win1252ToUtf8(name));
        h[19] = '\x20';
        h += 'M';
        h.append(2, '\0');
        Put16(h, h.size() - 2, parts.empty() ? 0 : static_cast<std::uint32_t>(parts[0].size() + 2));
        h[0] = static_cast<char>(n + 25);
    } else {
        h[19] = static_cast<char>((info.Attribute | 0x20) & 0xFF);
        h[0] = static_cast<char>(n + 22);
    }
    Put32(h, 7, static_cast<std::uint32_t>(packed));
    Put32(h, 11, info.ExpandedSize);
    Put32(h, 15, info.TimeStamp);
    h[20] = static_cast<char>(level | (info.PasswordProtected ? 0x80 : 0));
    h[21] = static_cast<char>(n);
    std::memcpy(h.data() + 22, base.data(), n);
    Put16(h, 22 + n, info.CRC);
    // Has to come after all other base header fields, since it sums h[0] bytes from offset 2. The
    // extended headers are not covered.
    h[1] = static_cast<char>(Checksum(reinterpret_cast<const unsigned char*>(h.data()) + 2,
                                      static_cast<unsigned char>(h[0])));
    return h + extended;
}
