#include "zip_writer.h"

#include "errors.h"
#include "file_io.h"

#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <limits>

namespace {

// Pieces are gathered before they go to the compressor: one deflate call per
// few dozen bytes of XML would cost more than the compression itself.
constexpr std::size_t kZipChunk = 256 * 1024;
constexpr std::uint64_t kZipLimit = std::numeric_limits<std::uint32_t>::max();

void PutZipLE(std::string& out, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

[[noreturn]] void ZipTooLarge()
{
    throw EKalvunaError("The workbook would be larger than 4 GiB, more than a zip archive without extensions holds.");
}

} // namespace

struct TZipWriter::TStream {
    z_stream Z{};
    TMember Member;
};

TZipWriter::TZipWriter(TFileReplacement& out, int level) : FOut(out), FLevel(level)
{
    // Members carry the local time of writing, as zip tools do.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const int year = std::max(1980, local.tm_year + 1900);
    FDosDate = static_cast<std::uint16_t>(((year - 1980) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    FDosTime = static_cast<std::uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
    FPending.reserve(kZipChunk);
}

TZipWriter::~TZipWriter()
{
    if (FStream)
        deflateEnd(&FStream->Z);
}

void TZipWriter::Put(std::string_view bytes)
{
    FOut.Write(bytes);
    if (FOut.Size() > kZipLimit)
        ZipTooLarge();
}

void TZipWriter::Begin(std::string_view name)
{
    if (FStream || FFinished)
        throw EKalvunaError("Internal error: a zip member was begun while another was open.");
    auto stream = std::make_unique<TStream>();
    if (deflateInit2(&stream->Z, FLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw EKalvunaError("The compressor could not be started.");
    stream->Member.Name = std::string(name);
    stream->Member.Crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    stream->Member.HeaderOffset = FOut.Size();
    FStream = std::move(stream);

    // The checksum and the sizes (offset 14, 12 bytes) are filled in by End.
    std::string header;
    PutZipLE(header, 0x04034b50, 4);
    PutZipLE(header, 20, 2); // version needed: deflate
    PutZipLE(header, 0, 2);  // flags
    PutZipLE(header, 8, 2);  // deflated
    PutZipLE(header, FDosTime, 2);
    PutZipLE(header, FDosDate, 2);
    PutZipLE(header, 0, 12);
    PutZipLE(header, name.size(), 2);
    PutZipLE(header, 0, 2); // no extra field
    header += name;
    Put(header);
}

void TZipWriter::Write(std::string_view bytes)
{
    if (bytes.size() >= kZipChunk) {
        Deflate(false);
        FPending.assign(bytes);
        Deflate(false);
        return;
    }
    if (FPending.size() + bytes.size() > kZipChunk)
        Deflate(false);
    FPending.append(bytes);
}

void TZipWriter::Deflate(bool finish)
{
    TStream& s = *FStream;
    s.Member.Size += FPending.size();
    if (s.Member.Size > kZipLimit)
        ZipTooLarge();
    // crc32 takes at most 4 GiB at once, which a chunk never reaches.
    s.Member.Crc = static_cast<std::uint32_t>(
        crc32(s.Member.Crc, reinterpret_cast<const Bytef*>(FPending.data()), static_cast<uInt>(FPending.size())));
    s.Z.next_in = reinterpret_cast<Bytef*>(FPending.data());
    s.Z.avail_in = static_cast<uInt>(FPending.size());
    FCompressed.resize(kZipChunk);
    int result;
    do {
        s.Z.next_out = reinterpret_cast<Bytef*>(FCompressed.data());
        s.Z.avail_out = static_cast<uInt>(FCompressed.size());
        result = deflate(&s.Z, finish ? Z_FINISH : Z_NO_FLUSH);
        if (result == Z_STREAM_ERROR)
            throw EKalvunaError("The compressor failed.");
        const std::size_t produced = FCompressed.size() - s.Z.avail_out;
        s.Member.Compressed += produced;
        Put(std::string_view(FCompressed.data(), produced));
    } while (finish ? result != Z_STREAM_END : s.Z.avail_out == 0);
    FPending.clear();
}

void TZipWriter::End()
{
    if (!FStream)
        throw EKalvunaError("Internal error: a zip member was ended that was not begun.");
    Deflate(true);
    deflateEnd(&FStream->Z);
    const TMember member = FStream->Member;
    FStream.reset();
    std::string sizes;
    PutZipLE(sizes, member.Crc, 4);
    PutZipLE(sizes, member.Compressed, 4);
    PutZipLE(sizes, member.Size, 4);
    FOut.WriteAt(member.HeaderOffset + 14, sizes.data(), sizes.size());
    FMembers.push_back(member);
}

void TZipWriter::Add(std::string_view name, std::string_view bytes)
{
    Begin(name);
    Write(bytes);
    End();
}

void TZipWriter::Finish()
{
    if (FStream)
        throw EKalvunaError("Internal error: the zip archive was finished while a member was open.");
    if (FMembers.size() > 0xFFFF)
        ZipTooLarge();
    const std::uint64_t directoryOffset = FOut.Size();
    std::string directory;
    for (const TMember& member : FMembers) {
        PutZipLE(directory, 0x02014b50, 4);
        PutZipLE(directory, 20, 2); // made by: MS-DOS attributes, version 2.0
        PutZipLE(directory, 20, 2);
        PutZipLE(directory, 0, 2);
        PutZipLE(directory, 8, 2);
        PutZipLE(directory, FDosTime, 2);
        PutZipLE(directory, FDosDate, 2);
        PutZipLE(directory, member.Crc, 4);
        PutZipLE(directory, member.Compressed, 4);
        PutZipLE(directory, member.Size, 4);
        PutZipLE(directory, member.Name.size(), 2);
        PutZipLE(directory, 0, 2);  // extra field
        PutZipLE(directory, 0, 2);  // comment
        PutZipLE(directory, 0, 2);  // disk
        PutZipLE(directory, 0, 2);  // internal attributes
        PutZipLE(directory, 0, 4);  // external attributes
        PutZipLE(directory, member.HeaderOffset, 4);
        directory += member.Name;
    }
    const std::uint64_t directorySize = directory.size();
    PutZipLE(directory, 0x06054b50, 4);
    PutZipLE(directory, 0, 4); // this disk, the directory's disk
    PutZipLE(directory, FMembers.size(), 2);
    PutZipLE(directory, FMembers.size(), 2);
    PutZipLE(directory, directorySize, 4);
    PutZipLE(directory, directoryOffset, 4);
    PutZipLE(directory, 0, 2);
    Put(directory);
    FFinished = true;
}
