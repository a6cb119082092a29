#include "comp_lha.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "compression_methods.h"
#include "member_header.h"
#include "older_format.h"
#include "win1252.h"

namespace {

// The new archive that delete and add write in place of the old one. A
// temporary file that cannot be made is a file that cannot be opened.
std::unique_ptr<TFileReplacement> NewArchiveFile(const std::string& archivePath)
{
    try {
        return std::make_unique<TFileReplacement>(PathFromText(archivePath));
    } catch (const EFileWriteError& e) {
        throw EFileOpenError(e.what());
    }
}

void PutInPlace(TFileReplacement& file, const std::string& archivePath)
{
    try {
        file.Commit();
    } catch (const EFileRenameError&) {
        throw ECompLHACouldNotRenameFile("Could not replace " + archivePath + " with " + PathText(file.TemporaryPath()));
    }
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

TCompLHA::TCompLHA()
    : ConfirmMessages{"Please confirm", "Compress %s as %s?", "Expand %s to %s?", "Delete %s from the archive?",
                      "Verify archive integrity of %s?"}
{
    m_codec.Progress = &OnShowProgress;
    m_codec.CancelFlag = &CancelRequested;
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
    m_memberNames.clear();
    m_memberInfos.clear();
    if (!FileExists(ArchiveName))
        return false;
    TFileStream archive(ArchiveName, TFileStream::TMode::Read);
    ScanArchive(archive);
    return true;
}

void TCompLHA::ScanArchive(TByteStream& archive)
{
    PrepareOperation();
    m_memberNames.clear();
    m_memberInfos.clear();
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
    m_memberNames = std::move(names);
    m_memberInfos = std::move(infos);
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
            if (CompLHASameName(names[i], memberName)) {
                info = infos[i];
                found = true;
            }
        }
    } else {
        archive.Seek(0);
        TMemberHeader h;
        while (ReadMemberHeader(archive, h)) {
            if (CompLHASameName(h.Name, memberName)) {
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
        m_codec.Run(TCodecDirection::Expand, info.MethodIndex, archive, info.PackedSize, destination,
                   info.ExpandedSize, olderFormat ? TCheckKind::ByteSum : TCheckKind::Crc16);
    const bool checkApplies = !(olderFormat && info.MethodIndex == kMethodLh0);
    if (result.Truncated || result.Written != info.ExpandedSize || (checkApplies && result.Check != info.CRC))
        throw ECompLHABadCRC();
}

bool TCompLHA::AppendMember(TByteStream& archive, TByteStream& source, TCompLHACompressionMethod method,
                            const std::string& memberName)
{
    const TCompLHAMethod* requested = CompLHAMethodAt(static_cast<std::uint8_t>(method));
    if (!requested)
        throw ECompLHAUnrecognizedCompressionMethod("No encoder for method index " + std::to_string(method));
    if (!requested->Encode)
        throw ECompLHAUnrecognizedCompressionMethod("Cannot compress with method \"" + std::string(requested->Id) + "\"");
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
    info.MethodIndex = requested->Index;
    info.ExpandedSize = static_cast<std::uint32_t>(expanded);
    const int level = ArchiveType == caLHA ? 1 : 0;
    // Validates the name before anything is written.
    BuildMemberHeader(memberName, requested->Id.data(), info, level);

    if (!Confirmed(1, memberName, requested->Id.data()))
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
        std::string header = BuildMemberHeader(memberName, requested->Id.data(), info, level);
        archive.Write(header.data(), header.size());
        const std::uint64_t dataPos = archive.Position();

        TCodecResult result;
        try {
            result = m_codec.Run(TCodecDirection::Compress, info.MethodIndex, source, expanded, archive, 0);
        } catch (const EUnableToCompress&) {
            info.MethodIndex = kMethodLh0;
            archive.Seek(dataPos);
            source.Seek(sourceStart);
            result = m_codec.Run(TCodecDirection::Compress, kMethodLh0, source, expanded, archive, 0);
        }
        info.PackedSize = static_cast<std::uint32_t>(result.Written);
        info.CRC = result.Check;
        header = BuildMemberHeader(memberName, CompLHAMethodId(info.MethodIndex), info, level);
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
    // Windows renames nothing over a file that is still open.
    old.reset();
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
    // Windows renames nothing over a file that is still open.
    archive.Close();
    PutInPlace(*file, ArchiveName);
}
