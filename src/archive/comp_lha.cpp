#include "comp_lha.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "win1252.h"

namespace {

constexpr const char* kMethodIds[4] = {"-lh0-", "-lh1-", "-lh5-", "-rle-"};
constexpr std::size_t kBaseHeaderSize = 22;
constexpr std::size_t kQzraHeaderSize = 21;
constexpr std::size_t kQzraMemberHeaderSize = 25;
constexpr char kUnexpectedEnd[] = "Unexpected end of extended header section in archive";

std::uint16_t Get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Get32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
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

unsigned char LowerAscii(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

std::string LowerAnsi(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(AnsiLower(static_cast<unsigned char>(c)));
    return s;
}

bool EqualsAsciiNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(static_cast<unsigned char>(a[i])) != LowerAscii(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::uint8_t Checksum(const unsigned char* p, std::size_t n)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += p[i];
    return static_cast<std::uint8_t>(sum);
}

// Everything a member header says; Name has its directory in front.
struct TMemberHeader {
    std::string Name;
    char MethodId[5] = {};
    TCompLHAFileInfo Info;
};

int MethodIndexOf(const char* id)
{
    for (int i = 0; i < 4; ++i)
        if (std::memcmp(id, kMethodIds[i], 5) == 0)
            return i;
    return -1;
}

// A byte from a header as message text; control characters as "#<code>".
std::string CharacterText(unsigned char c)
{
    if (c < 0x20 || c == 0x7F)
        return "#" + std::to_string(c);
    return Win1252ToUtf8(std::string(1, static_cast<char>(c)));
}

[[noreturn]] void ThrowUnknownMethod(const char* id)
{
    std::string text;
    for (int i = 0; i < 5; ++i)
        text += CharacterText(static_cast<unsigned char>(id[i]));
    throw ECompLHAUnrecognizedCompressionMethod("Unrecognized compression method: \"" + text + "\" in header");
}

std::uint8_t RequireMethod(const TMemberHeader& h)
{
    const int index = MethodIndexOf(h.MethodId);
    if (index < 0)
        ThrowUnknownMethod(h.MethodId);
    return static_cast<std::uint8_t>(index);
}

void ReadExactly(TByteStream& s, unsigned char* p, std::size_t n)
{
    if (s.Read(p, n) != n)
        throw ECompLHAInvalidHeader(kUnexpectedEnd);
}

// Reads the member header at the stream's position. False at the end of the
// archive (fewer than 22 bytes, a short name or CRC, or a header size of 0).
// Leaves the position at the member's packed data.
bool ReadMemberHeader(TByteStream& s, TMemberHeader& h)
{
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
    if (headerSize + 2 < fixedEnd)
        throw ECompLHAInvalidHeader("Header size " + std::to_string(headerSize) +
                                    " too small for its fields in archive");
    const std::size_t readSoFar = kBaseHeaderSize + nameLength + 2;
    ReadExactly(s, raw + readSoFar, headerSize + 2 - readSoFar);

    const std::uint8_t sum = Checksum(raw + 2, headerSize);
    if (sum != raw[1])
        throw ECompLHABadChecksum(std::string(level == 1 ? "Bad checksum in LHA archive header: "
                                                         : "Bad checksum in LHARC archive header: ") +
                                  std::to_string(sum));

    std::memcpy(h.MethodId, raw + 2, 5);
    h.Info = TCompLHAFileInfo{};
    const int method = MethodIndexOf(h.MethodId);
    h.Info.MethodIndex = static_cast<std::uint8_t>(method < 0 ? 0 : method);
    std::uint32_t packed = Get32(raw + 7);
    h.Info.ExpandedSize = Get32(raw + 11);
    h.Info.TimeStamp = Get32(raw + 15);
    h.Info.Attribute = raw[19];
    h.Info.HeaderLevel = static_cast<std::uint8_t>(level);
    h.Info.PasswordProtected = (levelByte & 0x80) != 0;
    h.Name.assign(reinterpret_cast<const char*>(raw + 22), nameLength);
    h.Info.CRC = Get16(raw + 22 + nameLength);

    if (level == 1) {
        const unsigned char os = raw[24 + nameLength];
        if (os != 'M' && os != 'U')
            throw ECompLHAInvalidHeader("Unsupported OS mode in archive: " + CharacterText(os));
        std::size_t next = Get16(raw + headerSize);
        std::uint64_t extendedBytes = 0;
        std::string directory;
        std::vector<unsigned char> ext;
        while (next != 0) {
            // Type byte, data and the next size field behind them.
            if (next < 3)
                throw ECompLHAInvalidHeader("Invalid extended header size " + std::to_string(next) + " in archive");
            ext.resize(next);
            ReadExactly(s, ext.data(), next);
            extendedBytes += next;
            if (extendedBytes > packed)
                throw ECompLHAInvalidHeader("Extended headers run past the packed data in archive");
            const std::size_t dataLength = next - 3;
            if (ext[0] == 0x02) {
                directory.assign(reinterpret_cast<const char*>(ext.data() + 1), dataLength);
                std::replace(directory.begin(), directory.end(), '\xFF', '\\');
            } else if (ext[0] == 0x40 && dataLength >= 1) {
                h.Info.Attribute = ext[1];
            }
            next = Get16(ext.data() + next - 2);
        }
        packed -= static_cast<std::uint32_t>(extendedBytes);
        h.Name = directory + h.Name;
    }
    h.Info.PackedSize = packed;
    h.Info.DataOffset = s.Position();
    return true;
}

// A member header as written by this module, with the checksum filled in.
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
            const std::size_t nextSize = i + 1 < parts.size() ? parts[i + 1].size() + 2 : 0;
            Put16(extended, extended.size() - 2, static_cast<std::uint32_t>(nextSize));
        }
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
    h[1] = static_cast<char>(Checksum(reinterpret_cast<const unsigned char*>(h.data()) + 2,
                                      static_cast<unsigned char>(h[0])));
    return h + extended;
}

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

// Members of the older format, with the method code already mapped to an index.
void ReadQzraMembers(TByteStream& s, std::vector<std::string>& names, std::vector<TCompLHAFileInfo>& infos)
{
    unsigned char header[kQzraMemberHeaderSize];
    s.Seek(0);
    ReadExactly(s, header, kQzraHeaderSize);
    if (header[12] != 1)
        throw ECompLHAInvalidHeader("TQzrapack archive type must be multi-file");
    const std::uint64_t size = s.Size();
    std::uint64_t pos = kQzraHeaderSize;
    while (size >= pos && size - pos >= kQzraMemberHeaderSize) {
        s.Seek(pos);
        ReadExactly(s, header, kQzraMemberHeaderSize);
        const std::size_t nameLength = Get16(header);
        TCompLHAFileInfo info;
        info.TimeStamp = Get32(header + 2);
        info.Attribute = header[6];
        info.ExpandedSize = Get32(header + 8);
        info.PackedSize = Get32(header + 12);
        const unsigned code = header[16];
        info.CRC = Get16(header + 17);
        const auto lockCount = static_cast<std::int32_t>(Get32(header + 21));
        if (lockCount > 0)
            throw ECompLHAUnrecognizedCompressionMethod("Sorry - can't handle locked TQzrapack archives");
        switch (code) {
        case 0: info.MethodIndex = kMethodLh0; break;
        case 1: info.MethodIndex = kMethodRle; break;
        case 2: info.MethodIndex = kMethodLh1; break;
        case 4: info.MethodIndex = kMethodLh5; break;
        case 3: throw ECompLHAUnrecognizedCompressionMethod("Sorry - can't handle custom TQzrapack compression method");
        default:
            throw ECompLHAUnrecognizedCompressionMethod("Unrecognized compression method: \"" + std::to_string(code) +
                                                        "\" in header");
        }
        std::string name(nameLength, '\0');
        if (s.Read(name.data(), nameLength) < nameLength)
            break;
        info.DataOffset = s.Position();
        names.push_back(std::move(name));
        infos.push_back(info);
        pos = info.DataOffset + info.PackedSize;
    }
}

// The new archive that delete and add write in place of the old one. A
// temporary file that cannot be made is a file that cannot be opened.
std::unique_ptr<TFileReplacement> NewArchiveFile(const std::string& archivePath)
{
    try {
        return std::make_unique<TFileReplacement>(archivePath);
    } catch (const EFileWriteError& e) {
        throw EFileOpenError(e.what());
    }
}

void PutInPlace(TFileReplacement& file, const std::string& archivePath)
{
    try {
        file.Commit();
    } catch (const EFileRenameError&) {
        throw ECompLHACouldNotRenameFile("Could not replace " + archivePath + " with " + file.TemporaryPath().string());
    }
}

void SplitDirectory(const std::string& name, std::string& directory, std::string& rest)
{
    const auto slash = name.rfind('\\');
    if (slash == std::string::npos) {
        directory.clear();
        rest = name;
    } else {
        directory = name.substr(0, slash + 1);
        rest = name.substr(slash + 1);
    }
}

bool PartMatches(const std::string& pattern, const std::string& part)
{
    if (pattern == "*")
        return true;
    std::size_t compare = pattern.size();
    const auto star = pattern.find('*', 1);
    if (star != std::string::npos) {
        compare = star;
        if (part.size() < compare)
            return false;
    } else if (pattern.size() != part.size()) {
        return false;
    }
    for (std::size_t i = 0; i < compare; ++i)
        if (pattern[i] != '?' && pattern[i] != part[i])
            return false;
    return true;
}

std::string FormatMessage(const std::string& format, const std::string& a, const std::string& b)
{
    std::string result;
    int argument = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
            result += argument++ == 0 ? a : b;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

} // namespace

bool CompLHASameName(const std::string& a, const std::string& b) { return EqualsAsciiNoCase(a, b); }

const char* CompLHAMethodId(std::uint8_t methodIndex) { return methodIndex < 4 ? kMethodIds[methodIndex] : "?????"; }

bool CompLHANameMatches(const std::string& pattern, const std::string& name)
{
    std::string patternDirectory, patternRest, nameDirectory, nameRest;
    SplitDirectory(pattern, patternDirectory, patternRest);
    SplitDirectory(name, nameDirectory, nameRest);
    if (LowerAnsi(patternDirectory) != LowerAnsi(nameDirectory))
        return false;
    patternRest = LowerAnsi(patternRest);
    nameRest = LowerAnsi(nameRest);
    const auto patternDot = patternRest.rfind('.');
    const auto nameDot = nameRest.rfind('.');
    const std::string patternBase = patternRest.substr(0, patternDot);
    const std::string patternExt = patternDot == std::string::npos ? "*" : patternRest.substr(patternDot + 1);
    const std::string nameBase = nameRest.substr(0, nameDot);
    const std::string nameExt = nameDot == std::string::npos ? "" : nameRest.substr(nameDot + 1);
    return PartMatches(patternBase, nameBase) && PartMatches(patternExt, nameExt);
}

TCompLHA::TCompLHA()
    : ConfirmMessages{"Please confirm", "Compress %s as %s?", "Expand %s to %s?", "Delete %s from the archive?",
                      "Verify archive integrity of %s?"}
{
    Codec_.Progress = &OnShowProgress;
    Codec_.CancelFlag = &CancelRequested;
}

void TCompLHA::PrepareOperation() { CancelRequested = false; }

bool TCompLHA::Confirmed(int messageIndex, const std::string& a, const std::string& b)
{
    if (!Confirm || !OnConfirm)
        return true;
    return OnConfirm(ConfirmMessages[0], FormatMessage(ConfirmMessages[static_cast<std::size_t>(messageIndex)], a, b));
}

bool TCompLHA::ScanArchive()
{
    MemberNames_.clear();
    MemberInfos_.clear();
    if (!FileExists(ArchiveName))
        return false;
    TFileStream archive(ArchiveName, TFileStream::TMode::Read);
    ScanArchive(archive);
    return true;
}

void TCompLHA::ScanArchive(TByteStream& archive)
{
    PrepareOperation();
    MemberNames_.clear();
    MemberInfos_.clear();
    std::vector<std::string> names;
    std::vector<TCompLHAFileInfo> infos;
    if (IsQzra(archive)) {
        ReadQzraMembers(archive, names, infos);
    } else if (archive.Size() >= kBaseHeaderSize) {
        archive.Seek(0);
        TMemberHeader h;
        while (ReadMemberHeader(archive, h)) {
            h.Info.MethodIndex = RequireMethod(h);
            names.push_back(h.Name);
            infos.push_back(h.Info);
            archive.Seek(h.Info.DataOffset + h.Info.PackedSize);
        }
    }
    MemberNames_ = std::move(names);
    MemberInfos_ = std::move(infos);
}

void TCompLHA::ExtractMemberToStream(const std::string& archivePath, TByteStream& destination,
                                     const std::string& memberName)
{
    TFileStream archive(archivePath, TFileStream::TMode::Read);
    ExtractMemberToStream(archive, destination, memberName);
}

void TCompLHA::ExtractMemberToStream(TByteStream& archive, TByteStream& destination, const std::string& memberName)
{
    PrepareOperation();
    TCompLHAFileInfo info;
    bool found = false;
    bool olderFormat = false;
    if (IsQzra(archive)) {
        olderFormat = true;
        std::vector<std::string> names;
        std::vector<TCompLHAFileInfo> infos;
        ReadQzraMembers(archive, names, infos);
        for (std::size_t i = 0; i < names.size() && !found; ++i) {
            if (EqualsAsciiNoCase(names[i], memberName)) {
                info = infos[i];
                found = true;
            }
        }
    } else {
        archive.Seek(0);
        TMemberHeader h;
        while (ReadMemberHeader(archive, h)) {
            if (EqualsAsciiNoCase(h.Name, memberName)) {
                h.Info.MethodIndex = RequireMethod(h);
                info = h.Info;
                found = true;
                break;
            }
            archive.Seek(h.Info.DataOffset + h.Info.PackedSize);
        }
    }
    if (!found)
        return;
    // We cannot decrypt, so a password does not help either.
    if (info.PasswordProtected)
        throw EcompLHAEncrypted();
    if (info.ExpandedSize > kCompLHAMaxExpandedSize)
        throw ECompLHAMemberTooLarge("The member " + Win1252ToUtf8(memberName) + " would expand to " +
                                     std::to_string(info.ExpandedSize) + " bytes, more than the limit of " +
                                     std::to_string(kCompLHAMaxExpandedSize) + " bytes");
    if (!Confirmed(2, memberName, "stream"))
        return;

    archive.Seek(info.DataOffset);
    const TCodecResult result =
        Codec_.Run(TCodecDirection::Expand, info.MethodIndex, archive, info.PackedSize, destination,
                   info.ExpandedSize, olderFormat ? TCheckKind::ByteSum : TCheckKind::Crc16);
    const bool checkApplies = !(olderFormat && info.MethodIndex == kMethodLh0);
    if (result.Truncated || result.Written != info.ExpandedSize || (checkApplies && result.Check != info.CRC))
        throw ECompLHABadCRC();
}

bool TCompLHA::AppendMember(TByteStream& archive, TByteStream& source, TCompLHACompressionMethod method,
                            const std::string& memberName)
{
    if (method == coTCR)
        throw ECompLHAUnrecognizedCompressionMethod("Cannot compress with method \"-rle-\"");
    // Protection would need an encryption this module does not have; a flag
    // alone would only pretend to protect the data.
    if (!Password.empty())
        throw EcompLHAEncrypted("Password-protected members cannot be written");

    const std::uint64_t sourceStart = source.Position();
    const std::uint64_t sourceSize = source.Size();
    const std::uint64_t expanded = sourceSize > sourceStart ? sourceSize - sourceStart : 0;
    if (expanded > 0xFFFFFFFFu)
        throw ECompLHAInvalidHeader("Member too large for the archive header: " + Win1252ToUtf8(memberName));

    TCompLHAFileInfo info;
    info.MethodIndex = static_cast<std::uint8_t>(method);
    info.ExpandedSize = static_cast<std::uint32_t>(expanded);
    const int level = ArchiveType == caLHA ? 1 : 0;
    // Validates the name before anything is written.
    BuildMemberHeader(memberName, kMethodIds[method], info, level);

    if (!Confirmed(1, memberName, kMethodIds[method]))
        return false;

    if (IsQzra(archive))
        throw ECompLHAInvalidHeader("Cannot alter TQzrapack archives!");

    const std::uint64_t originalSize = archive.Size();
    std::uint64_t headerPos = originalSize;
    bool overMarker = false;
    if (originalSize > 0) {
        unsigned char last = 0xFF;
        archive.Seek(originalSize - 1);
        if (archive.Read(&last, 1) == 1 && last == 0) {
            headerPos = originalSize - 1;
            overMarker = true;
        }
    }

    try {
        archive.Seek(headerPos);
        std::string header = BuildMemberHeader(memberName, kMethodIds[method], info, level);
        archive.Write(header.data(), header.size());
        const std::uint64_t dataPos = archive.Position();

        TCodecResult result;
        try {
            result = Codec_.Run(TCodecDirection::Compress, info.MethodIndex, source, expanded, archive, 0);
        } catch (const EUnableToCompress&) {
            info.MethodIndex = kMethodLh0;
            archive.Seek(dataPos);
            source.Seek(sourceStart);
            result = Codec_.Run(TCodecDirection::Compress, kMethodLh0, source, expanded, archive, 0);
        }
        info.PackedSize = static_cast<std::uint32_t>(result.Written);
        info.CRC = result.Check;
        header = BuildMemberHeader(memberName, kMethodIds[info.MethodIndex], info, level);
        archive.Seek(headerPos);
        archive.Write(header.data(), header.size());
        archive.Seek(dataPos + result.Written);
        const unsigned char marker = 0;
        archive.Write(&marker, 1);
        archive.SetSize(archive.Position());
        return true;
    } catch (...) {
        // Put the archive back as it was: cut what was added, restore the marker.
        try {
            archive.SetSize(originalSize);
            if (overMarker) {
                const unsigned char marker = 0;
                archive.Seek(originalSize - 1);
                archive.Write(&marker, 1);
            }
        } catch (const EStreamError&) {
            // The original error says more than this one.
        }
        try {
            throw;
        } catch (const EStreamWriteError&) {
            throw ECompLHAInsufficientDiskSpace();
        }
    }
}

void TCompLHA::AddStreamAsMember(const std::string& archivePath, TByteStream& source,
                                 TCompLHACompressionMethod method, const std::string& memberName)
{
    PrepareOperation();
    std::optional<TFileStream> old;
    if (FileExists(archivePath)) {
        old.emplace(archivePath, TFileStream::TMode::Read);
        if (IsQzra(*old))
            throw ECompLHAInvalidHeader("Cannot alter TQzrapack archives!");
    }
    const auto file = NewArchiveFile(archivePath);
    TReplacementStream archive(*file);
    if (old) {
        old->Seek(0);
        try {
            CopyToEnd(*old, archive);
        } catch (const EStreamWriteError&) {
            throw ECompLHAInsufficientDiskSpace();
        }
    }
    if (!AppendMember(archive, source, method, memberName))
        return;
    try {
        PutInPlace(*file, archivePath);
    } catch (const EFileWriteError&) {
        throw ECompLHAInsufficientDiskSpace();
    }
}

void TCompLHA::DeleteMembers()
{
    PrepareOperation();
    if (FilesToProcess.empty())
        return;
    TFileStream archive(ArchiveName, TFileStream::TMode::Read);
    if (IsQzra(archive))
        throw ECompLHAInvalidHeader("Cannot alter TQzrapack archives!");
    const auto file = NewArchiveFile(ArchiveName);
    TReplacementStream copy(*file);
    if (archive.Size() >= kBaseHeaderSize) {
        TMemberHeader h;
        std::vector<unsigned char> buffer(64 * 1024);
        while (ReadMemberHeader(archive, h)) {
            const std::uint64_t next = h.Info.DataOffset + h.Info.PackedSize;
            const bool matches = std::any_of(FilesToProcess.begin(), FilesToProcess.end(),
                                             [&](const std::string& p) { return CompLHANameMatches(p, h.Name); });
            if (!matches || !Confirmed(3, h.Name)) {
                const std::string header = BuildMemberHeader(h.Name, h.MethodId, h.Info, h.Info.HeaderLevel);
                copy.Write(header.data(), header.size());
                std::uint64_t left = h.Info.PackedSize;
                while (left > 0) {
                    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
                    const std::size_t got = archive.Read(buffer.data(), want);
                    if (got == 0)
                        throw ECompLHAInvalidHeader("Packed data of " + Win1252ToUtf8(h.Name) +
                                                    " end before their size in archive");
                    copy.Write(buffer.data(), got);
                    left -= got;
                }
            }
            archive.Seek(next);
        }
    }
    const unsigned char marker = 0;
    copy.Write(&marker, 1);
    PutInPlace(*file, ArchiveName);
}
