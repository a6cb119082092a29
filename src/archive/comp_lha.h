#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "archive_errors.h"
#include "byte_stream.h"
#include "codec.h"
#include "compression_methods.h"
#include "member_header.h"
#include "member_names.h"

// The container archive: an LHA archive (level-0 and level-1 member headers,
// the methods of kCompLHAMethods) that carries the two members of a lab file,
// and read-only support for the older "QZRA" multi-file format.
//
// The operations are here; member headers are in member_header, the older
// format in older_format, name comparison in member_names, the methods in
// compression_methods.
//
// Member names are 8-bit Windows-1252 bytes, exactly as they stand in the
// archive; paths are file-system paths (UTF-8 on POSIX).
//
// Every operation opens the archive without sharing for its own duration and
// closes it before returning, also on failure. Nothing is kept open between
// operations. Delete and add never change the archive in place: they write the
// complete new archive through the common safe replace (TFileReplacement of
// file_io.h), so on any failure the archive on disk is the old one.
// AppendMember works on any TByteStream, such as a TMemoryStream, for callers
// that assemble the container in memory first.

// A member that would expand to more than this is refused before expansion
// starts; it lies far above any real lab file and keeps a small hostile member
// from taking gigabytes of memory when it is expanded into a memory stream.
constexpr std::uint64_t kCompLHAMaxExpandedSize = std::uint64_t{1} << 30;

enum TCompLHAArchiveType { caLHARC, caLHA }; // header level 0, header level 1
// The methods a caller chooses by name; each value is the method's index.
enum TCompLHACompressionMethod { colh0 = kMethodLh0, colh1 = kMethodLh1, colh5 = kMethodLh5, coTCR = kMethodRle };

class TCompLHA {
public:
    TCompLHA();

    std::string ArchiveName;
    TCompLHAArchiveType ArchiveType = caLHARC;
    TCompLHACompressionMethod CompressionMethod = colh5;
    std::vector<std::string> FilesToProcess;
    std::string Password;

    // With Confirm on, each member operation first asks OnConfirm(caption,
    // question); an answer of false skips that member. Without a handler
    // nothing is asked.
    bool Confirm = false;
    std::array<std::string, 5> ConfirmMessages;
    std::function<bool(const std::string& caption, const std::string& question)> OnConfirm;

    // Called with 0, per 8 KiB of input and with 100; setting the percentage to
    // -1 cancels. Setting CancelRequested (for example from the callback)
    // cancels at the next buffer. Each operation clears the flag at its start.
    TProgressCallback OnShowProgress;
    bool CancelRequested = false;

    // Filled by ScanArchive, valid until the next scan.
    const std::vector<std::string>& MemberNames() const { return m_memberNames; }
    const std::vector<TCompLHAFileInfo>& MemberInfos() const { return m_memberInfos; }

    // Lists ArchiveName. False, with both lists empty, when the file does not exist.
    bool ScanArchive();

    // Expands the first member whose name equals memberName (ASCII letters
    // without regard to case) into destination at its current position; does
    // nothing when no member matches. The destination receives at most the
    // member's expanded size; a member that states more than
    // kCompLHAMaxExpandedSize is refused with ECompLHAMemberTooLarge.
    void ExtractMemberToStream(const std::string& archivePath, TByteStream& destination,
                               const std::string& memberName);

    // The same two operations on an archive already open as a stream (the
    // scan fills MemberNames and MemberInfos).
    void ScanArchive(TByteStream& archive);
    void ExtractMemberToStream(TByteStream& archive, TByteStream& destination, const std::string& memberName);

    // Removes from ArchiveName every member that matches one of FilesToProcess
    // by writing the rest into a new archive that replaces the old one.
    void DeleteMembers();

    // Appends one member made from the source's bytes between its position and
    // its end; creates the archive when it does not exist. The archive is
    // copied with the new member into a new file that replaces it, so a failed
    // add leaves the archive (or its absence) as it was.
    void AddStreamAsMember(const std::string& archivePath, TByteStream& source,
                           TCompLHACompressionMethod method, const std::string& memberName);

    // The same on an archive held in any stream (which may be empty).
    // False when the confirmation was declined and nothing was written.
    bool AppendMember(TByteStream& archive, TByteStream& source, TCompLHACompressionMethod method,
                      const std::string& memberName);

private:
    bool Confirmed(int messageIndex, const std::string& a, const std::string& b = std::string());
    void PrepareOperation();

    std::vector<std::string> m_memberNames;
    std::vector<TCompLHAFileInfo> m_memberInfos;
    TCompLHAThreadSafety m_codec;
};
