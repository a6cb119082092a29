/*
 * Recognizes an archive by its signature and lists its members by walking from header to header,
 * stepping over the packed data. Each member's name and info are appended at the same time, which
 * keeps the two vectors in step if they start out equally long. A refused member throws, and the
 * entries added before it stay in the vectors.
 */
#include "older_format.h"

#include <cstring>

#include "archive_errors.h"
#include "compression_methods.h"

namespace {

constexpr std::size_t kQzraHeaderSize = 21;
constexpr std::size_t kQzraMemberHeaderSize = 25;
// Members packed with a method of the writer's own; nothing can expand them.
constexpr unsigned kCustomMethodCode = 3;

} // namespace

bool IsQzra(TByteStream& s)
{
    if (s.Size() < kQzraHeaderSize)
        return false;
    unsigned char magic[5];
    s.Seek(0);
    const bool qzra = s.Read(magic, 5) == 5 && std::memcmp(magic, "QZRA\x1A", 5) == 0;
    s.Seek(0);
    return qzra;
}

void ReadQzraMembers(TByteStream& s, std::vector<std::string>& names, std::vector<TCompLHAFileInfo>& infos)
{
    // Sized for the larger of the two headers, so the archive header fits as well.
    unsigned char header[kQzraMemberHeaderSize];
    s.Seek(0);
    ReadHeaderBytes(s, header, kQzraHeaderSize);
    if (header[12] != 1)
        throw ECompLHAInvalidHeader("TQzrapack archive type must be multi-file");
    const std::uint64_t size = s.Size();
    std::uint64_t pos = kQzraHeaderSize;
    // The size test comes first because the subtraction is unsigned: a packed size that leads past
    // the end would otherwise wrap to a huge remainder.
    while (size >= pos && size - pos >= kQzraMemberHeaderSize) {
        s.Seek(pos);
        ReadHeaderBytes(s, header, kQzraMemberHeaderSize);
        const std::size_t nameLength = LittleEndian16(header);
        TCompLHAFileInfo info;
        info.TimeStamp = LittleEndian32(header + 2);
        info.Attribute = header[6];
        info.ExpandedSize = LittleEndian32(header + 8);
        info.PackedSize = LittleEndian32(header + 12);
        const unsigned code = header[16];
        info.CRC = LittleEndian16(header + 17);
        // Read as signed, so 0xFFFFFFFF is -1 and passes as not locked.
        const auto lockCount = static_cast<std::int32_t>(LittleEndian32(header + 21));
        if (lockCount > 0)
            throw ECompLHAUnrecognizedCompressionMethod("Sorry - can't handle locked TQzrapack archives");
        if (code == kCustomMethodCode)
            throw ECompLHAUnrecognizedCompressionMethod("Sorry - can't handle custom TQzrapack compression method");
        const TCompLHAMethod* method = CompLHAMethodByOlderFormatCode(code);
        if (!method)
            throw ECompLHAUnrecognizedCompressionMethod("Unrecognized compression method: \"" + std::to_string(code) +
                                                        "\" in header");
        info.MethodIndex = method->Index;
        std::string name(nameLength, '\0');
        // A name cut off by the end of the stream ends the list without adding that member.
        if (s.Read(name.data(), nameLength) < nameLength)
            break;
        info.DataOffset = s.Position();
        names.push_back(std::move(name));
        infos.push_back(info);
        // A first member at 21 with an 8-byte name has its data at 21 + 25 + 8 = 54; with 100
        // packed bytes the next header is at 154.
        pos = info.DataOffset + info.PackedSize;
    }
}
