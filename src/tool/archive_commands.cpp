/*
 * Runs the archive commands for listing, extracting, adding and deleting members. Each one checks
 * its arguments and throws TUsageError when they do not fit, then drives a TCompLHA object. Names
 * change encoding at the edges: arguments go from UTF-8 to Windows-1252 before they are compared
 * with or stored as member names, and listed names go back to UTF-8 and are escaped for the
 * terminal. A command that gets to its end returns 0; failures leave it as exceptions.
 */
#include "archive_commands.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "comp_lha.h"
#include "file_io.h"
#include "win1252.h"

namespace {

// Command-line text is UTF-8; member names in the archive are Windows-1252.
std::string MemberName(const std::string& utf8) { return Utf8ToWin1252(utf8); }

// Standard output as a stream that is only ever written in order.
class TStandardOutput final : public TByteStream {
public:
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void* buffer, std::size_t count) override
    {
        if (std::fwrite(buffer, 1, count, stdout) != count)
            throw EStreamWriteError("Cannot write to standard output");
        // Counted only after the whole block was accepted, so Position, Size and the check in Seek
        // agree with what was handed to stdout.
        m_written += count;
    }
    void Seek(std::uint64_t position) override
    {
        // A seek to the current position passes, as it moves nothing: after 100 bytes Seek(100)
        // returns quietly and Seek(0) throws.
        if (position != m_written)
            throw EStreamError("Standard output cannot seek");
    }
    std::uint64_t Position() const override { return m_written; }
    std::uint64_t Size() const override { return m_written; }
    void SetSize(std::uint64_t) override { throw EStreamError("Standard output cannot change its size"); }
    void Flush()
    {
        if (std::fflush(stdout) != 0)
            throw EStreamWriteError("Cannot write to standard output");
    }

private:
    std::uint64_t m_written = 0;
};

// A member name for the terminal; the code page's undefined bytes become
// C1 controls and are escaped with them.
std::string ListedName(const std::string& name) { return TerminalText(Win1252ToUtf8(name)); }

void RequireArchive(const std::string& path)
{
    if (!FileExists(path))
        throw EFileOpenError("Cannot open file \"" + path + "\": No such file or directory");
}

} // namespace

std::string TerminalText(const std::string& utf8)
{
    std::string shown;
    shown.reserve(utf8.size());
    const auto escape = [&shown](unsigned code) {
        // Room for a backslash, an x, two hex digits and the closing null. Two digits suffice
        // because the codes passed in are at most 0x9F.
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
        shown += escaped;
    };
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 || byte == 0x7F) {
            escape(byte);
        } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // In UTF-8 the C1 controls are 0xC2 followed by 0x80 to 0x9F. The increment consumes
            // that second byte, so C2 85 comes out as the single escape \x85, while C3 84 falls to
            // the last branch and is copied unchanged.
            escape(static_cast<unsigned char>(utf8[++i]));
        } else {
            shown += utf8[i];
        }
    }
    return shown;
}

int CommandList(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        throw TUsageError{};
    TCompLHA archive;
    archive.ArchiveName = args[0];
    RequireArchive(args[0]);
    archive.ScanArchive();
    // Both lists run in parallel: index i is the same member in each.
    const auto& names = archive.MemberNames();
    const auto& infos = archive.MemberInfos();
    for (std::size_t i = 0; i < names.size(); ++i) {
        char crc[8];
        std::snprintf(crc, sizeof crc, "%04x", infos[i].CRC);
        std::cout << CompLHAMethodId(infos[i].MethodIndex) << '\t' << infos[i].PackedSize << '\t'
                  << infos[i].ExpandedSize << '\t' << crc << '\t' << ListedName(names[i]) << '\n';
    }
    std::cout.flush();
    return 0;
}

int CommandExtract(const std::vector<std::string>& args)
{
    if (args.size() != 2 && args.size() != 3)
        throw TUsageError{};
    TCompLHA archive;
    archive.ArchiveName = args[0];
    RequireArchive(args[0]);
    const std::string member = MemberName(args[1]);
    archive.ScanArchive();
    const auto& names = archive.MemberNames();
    // Looked up before any output is opened, so a wrong member name is reported without the target
    // file being touched.
    const bool present = std::any_of(names.begin(), names.end(),
                                     [&](const std::string& name) { return CompLHASameName(name, member); });
    if (!present)
        throw ECompLHAError("No member " + args[1] + " in " + args[0]);

    if (args.size() == 2) {
        // Standard output cannot be taken back: a damaged member shows as an
        // error after the bytes that came out right.
        TStandardOutput out;
        archive.ExtractMemberToStream(args[0], out, member);
        out.Flush();
        return 0;
    }
    // The member goes into a new file that replaces the target only when it
    // expanded correctly, so a damaged member never leaves a half-written file.
    TFileReplacement file(PathFromText(args[2]));
    TReplacementStream out(file);
    archive.ExtractMemberToStream(args[0], out, member);
    // Reached only when extraction did not throw; an exception leaves the function with the
    // replacement uncommitted.
    file.Commit();
    return 0;
}

int CommandAdd(const std::vector<std::string>& args)
{
    std::vector<std::string> positional;
    TCompLHACompressionMethod method = colh5;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The option may stand anywhere among the three positional arguments; when it is repeated,
        // the last one holds.
        if (args[i] == "--method") {
            if (i + 1 >= args.size())
                throw TUsageError{};
            // Any method of the archive's table that can compress.
            const TCompLHAMethod* chosen = CompLHAMethodByName(args[++i]);
            if (!chosen || !chosen->Encode)
                throw TUsageError{};
            method = static_cast<TCompLHACompressionMethod>(chosen->Index);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 3)
        throw TUsageError{};
    TFileStream input(positional[2], TFileStream::TMode::Read);
    TCompLHA archive;
    archive.AddStreamAsMember(positional[0], input, method, MemberName(positional[1]));
    return 0;
}

int CommandDelete(const std::vector<std::string>& args)
{
    if (args.size() < 2)
        throw TUsageError{};
    RequireArchive(args[0]);
    TCompLHA archive;
    archive.ArchiveName = args[0];
    // All names are collected for one DeleteMembers call instead of one call per name.
    for (std::size_t i = 1; i < args.size(); ++i)
        archive.FilesToProcess.push_back(MemberName(args[i]));
    archive.DeleteMembers();
    return 0;
}
