/*
 * Builds a zip archive in one string in memory and passes it on in a single write at the very end.
 * Each member goes through Begin, Write and End: Begin appends a local header with gaps, Write
 * extends the checksum and feeds the compressor, End flushes it and fills the gaps in. While
 * m_member is set, the last entry of m_entries belongs to the open member. Finish turns the
 * collected entries into the central directory, adds the end record and closes the writer for
 * good. Calls out of order and values too large for the format throw.
 */
#include "zip_writer.h"

#include "errors.h"
#include "file_io.h"

#include <zlib.h>

#include <algorithm>
#include <array>

namespace {

// Put32 writes the low byte first, so 0x04034B50 lands as 50 4B 03 04, the letters "PK" followed
// by 3 and 4.
constexpr std::uint32_t kLocalHeaderSignature = 0x04034B50;
constexpr std::uint32_t kCentralHeaderSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint16_t kVersion = 20;          // 2.0: deflate
constexpr std::uint16_t kMethodDeflate = 8;
constexpr std::uint16_t kFlagUtf8Name = 1 << 11;
// 1 January 1980, 00:00, the first day of the format's calendar.
constexpr std::uint16_t kDosTime = 0;
// Years since 1980 from bit 9 up, the month in bits 5 to 8, the day in the low five: 0x0021. Plain
// zero would mean month 0 and day 0, which is no date.
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;
// Signature 4, five 16-bit fields 10, CRC and two sizes 12, two lengths 4: 30 bytes before the
// name. End finds the data by it, so it has to match what Begin writes.
constexpr std::size_t kLocalHeaderSize = 30;
// Where in a local header the CRC and both sizes go, known only at End.
constexpr std::size_t kLocalCrcOffset = 14;
constexpr std::uint64_t kMaxField = 0xFFFFFFFEu;
// The count is a 16-bit field whose all-ones value points to ZIP64 as well, so 65534 members is
// the limit.
constexpr std::uint64_t kMaxCount = 0xFFFEu;

const char* const kFailed = "The workbook could not be written: ";

// Byte by byte, low byte first, so the result does not depend on the machine's byte order.
void Put16(std::string& out, std::uint16_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void Put32(std::string& out, std::uint32_t v)
{
    Put16(out, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<std::uint16_t>(v >> 16));
}

// Overwrites four bytes in place, low byte first. They must already exist, since indexing does not
// grow the string.
void Patch32(std::string& out, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Names that are not plain ASCII are UTF-8; readers take unmarked names as
// the old DOS code page.
std::uint16_t NameFlags(std::string_view name)
{
    // Where char is signed, a byte such as 0xC3 is negative and would pass for ASCII without the
    // cast.
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? 0 : kFlagUtf8Name;
}

} // namespace

// The limit itself still passes: 4294967294 is accepted, 4294967295 throws.
void CheckZipField(std::uint64_t value, const char* what)
{
    if (value > kMaxField)
        throw EKalvunaError(std::string(kFailed) + what + " is larger than the 4 GiB a zip archive can hold.");
}

// Owns one zlib stream. Ready is set only after a successful setup, so the destructor never ends a
// stream that was not set up. zlib keeps a pointer back to the z_stream, so the struct stays at
// its heap address and only the owning pointer moves.
struct TZipWriter::TDeflate {
    z_stream Stream{};
    bool Ready = false;

    ~TDeflate()
    {
        if (Ready)
            deflateEnd(&Stream);
    }
};

TZipWriter::TZipWriter(TFileReplacement& out, int level) : m_out(out), m_level(level)
{
    if (level < 0 || level > 9)
        throw EKalvunaError("Internal error: a zip compression level outside 0 to 9.");
}

// Defined here because the unique_ptr needs the complete TDeflate to delete it.
TZipWriter::~TZipWriter() = default;

void TZipWriter::Begin(std::string_view name)
{
    if (m_member != nullptr || m_finished)
        throw EKalvunaError("Internal error: a zip member was begun while another was open.");
    if (name.empty() || name.size() > 0xFFFF)
        throw EKalvunaError(std::string(kFailed) + "a member's name is empty or too long.");
    if (m_entries.size() >= kMaxCount)
        throw EKalvunaError(std::string(kFailed) + "more members than a zip archive can hold.");
    CheckZipField(m_archive.size(), "the archive");

    // Held locally until the header is written: if the setup throws, no member counts as open and
    // the archive is unchanged.
    auto member = std::make_unique<TDeflate>();
    // Raw deflate (negative window bits): the zip headers take the place of
    // zlib's own header and checksum.
    if (deflateInit2(&member->Stream, m_level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EKalvunaError(std::string(kFailed) + "the compressor could not be set up.");
    member->Ready = true;

    TEntry entry;
    entry.Name = std::string(name);
    entry.Flags = NameFlags(name);
    entry.HeaderOffset = m_archive.size();
    entry.Crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    // The local header, its CRC and sizes left zero until End: the archive is
    // in memory, so they are filled in there rather than in a data descriptor
    // after the data, which not every reader follows.
    Put32(m_archive, kLocalHeaderSignature);
    Put16(m_archive, kVersion);
    Put16(m_archive, entry.Flags);
    Put16(m_archive, kMethodDeflate);
    Put16(m_archive, kDosTime);
    Put16(m_archive, kDosDate);
    Put32(m_archive, 0); // CRC
    Put32(m_archive, 0); // compressed size
    Put32(m_archive, 0); // size
    Put16(m_archive, static_cast<std::uint16_t>(name.size()));
    Put16(m_archive, 0); // no extra field
    m_archive.append(name);

    m_entries.push_back(std::move(entry));
    m_member = std::move(member);
}

// Runs the bytes through the open stream and appends what comes out. The outer loop tests at its
// end, so the empty input End passes still gets its one finishing round.
void TZipWriter::Deflate(std::string_view bytes, bool last)
{
    z_stream& z = m_member->Stream;
    std::array<unsigned char, 64 * 1024> buffer;
    // zlib counts in unsigned int: a larger piece goes in parts.
    constexpr std::size_t kPiece = 1u << 30;
    do {
        const std::size_t piece = std::min(bytes.size(), kPiece);
        // Only the last piece may finish the stream; zlib takes no further input after Z_FINISH.
        const bool finish = last && piece == bytes.size();
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(piece);
        int status = Z_OK;
        // A full buffer may hide more pending output, so the call is repeated with an emptied one.
        // When finishing, only Z_STREAM_END ends the loop.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            status = deflate(&z, finish ? Z_FINISH : Z_NO_FLUSH);
            // Z_BUF_ERROR is let through: it only says that no progress was possible, as when the
            // previous call filled the buffer exactly.
            if (status == Z_STREAM_ERROR)
                throw EKalvunaError(std::string(kFailed) + "compressing failed.");
            m_archive.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
            CheckZipField(m_archive.size(), "the archive");
        } while (z.avail_out == 0 || (finish && status != Z_STREAM_END));
        bytes.remove_prefix(piece);
    } while (!bytes.empty());
}

void TZipWriter::Write(std::string_view bytes)
{
    if (m_member == nullptr)
        throw EKalvunaError("Internal error: zip bytes were written outside a member.");
    if (bytes.empty())
        return;
    TEntry& entry = m_entries.back();
    // Checked before the CRC and the size change; the sum is 64 bits wide, so it does not wrap at
    // 4 GiB.
    CheckZipField(entry.Size + bytes.size(), "a member");
    for (std::string_view rest = bytes; !rest.empty();) {
        const std::size_t piece = std::min<std::size_t>(rest.size(), 1u << 30);
        // The CRC covers the uncompressed bytes and carries on from the previous call, so how the
        // data is cut up makes no difference.
        entry.Crc = static_cast<std::uint32_t>(
            crc32(entry.Crc, reinterpret_cast<const Bytef*>(rest.data()), static_cast<uInt>(piece)));
        rest.remove_prefix(piece);
    }
    entry.Size += bytes.size();
    Deflate(bytes, false);
}

void TZipWriter::End()
{
    if (m_member == nullptr)
        throw EKalvunaError("Internal error: a zip member was ended that was not begun.");
    // A member without any bytes gets its closing block here too, so its compressed size is not
    // zero although its size and CRC are.
    Deflate({}, true);
    m_member.reset();
    TEntry& entry = m_entries.back();
    // Nothing else is appended while a member is open, so all that follows header and name is its
    // data. With the header at 100 and a name of 5 bytes, the data starts at 135.
    const std::uint64_t dataStart = entry.HeaderOffset + kLocalHeaderSize + entry.Name.size();
    entry.CompressedSize = m_archive.size() - dataStart;
    CheckZipField(entry.CompressedSize, "a member");
    const std::size_t at = static_cast<std::size_t>(entry.HeaderOffset) + kLocalCrcOffset;
    // CRC, compressed size and size lie side by side, at 14, 18 and 22 from the start of the
    // header.
    Patch32(m_archive, at, entry.Crc);
    Patch32(m_archive, at + 4, static_cast<std::uint32_t>(entry.CompressedSize));
    Patch32(m_archive, at + 8, static_cast<std::uint32_t>(entry.Size));
}

void TZipWriter::Add(std::string_view name, std::string_view bytes)
{
    Begin(name);
    Write(bytes);
    End();
}

void TZipWriter::Finish()
{
    if (m_member != nullptr)
        throw EKalvunaError("Internal error: the zip archive was finished while a member was open.");
    if (m_finished)
        throw EKalvunaError("Internal error: the zip archive was finished twice.");
    const std::uint64_t directoryOffset = m_archive.size();
    CheckZipField(directoryOffset, "the archive");
    // The directory repeats each local header's values and adds its offset, by which readers find
    // the member.
    for (const TEntry& entry : m_entries) {
        Put32(m_archive, kCentralHeaderSignature);
        Put16(m_archive, kVersion); // made by: MS-DOS attributes (none), version 2.0
        Put16(m_archive, kVersion);
        Put16(m_archive, entry.Flags);
        Put16(m_archive, kMethodDeflate);
        Put16(m_archive, kDosTime);
        Put16(m_archive, kDosDate);
        Put32(m_archive, entry.Crc);
        Put32(m_archive, static_cast<std::uint32_t>(entry.CompressedSize));
        Put32(m_archive, static_cast<std::uint32_t>(entry.Size));
        Put16(m_archive, static_cast<std::uint16_t>(entry.Name.size()));
        Put16(m_archive, 0); // extra field
        Put16(m_archive, 0); // comment
        Put16(m_archive, 0); // disk
        Put16(m_archive, 0); // internal attributes
        Put32(m_archive, 0); // external attributes
        Put32(m_archive, static_cast<std::uint32_t>(entry.HeaderOffset));
        m_archive.append(entry.Name);
    }
    const std::uint64_t directorySize = m_archive.size() - directoryOffset;
    CheckZipField(directorySize, "the archive's directory");
    CheckZipField(m_archive.size(), "the archive");
    // The cast loses nothing, since Begin stops at kMaxCount entries.
    const auto count = static_cast<std::uint16_t>(m_entries.size());
    Put32(m_archive, kEndSignature);
    Put16(m_archive, 0); // this disk
    Put16(m_archive, 0); // the directory's disk
    Put16(m_archive, count);
    Put16(m_archive, count);
    Put32(m_archive, static_cast<std::uint32_t>(directorySize));
    Put32(m_archive, static_cast<std::uint32_t>(directoryOffset));
    Put16(m_archive, 0); // comment
    // Set before the write, so Finish cannot be run again even if the write throws.
    m_finished = true;
    m_out.Write(m_archive);
}
