#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "errors.h"

// Receives the bytes of a file being written, piece by piece.
using TByteSink = std::function<void(std::string_view)>;

// The new content of a file could not be written (temporary file not created,
// disk full, flush failed). The old file is untouched.
class EFileWriteError : public EKalvunaError {
public:
    EFileWriteError(const std::string& message, std::string reason, int error, std::string path = {})
        : EKalvunaError(message), m_reason(std::move(reason)), m_error(error), m_path(std::move(path))
    {
    }
    // The system's reason alone, for callers that word their own message.
    const std::string& Reason() const { return m_reason; }
    // The system's error number; 0 when the target is no regular file.
    int Error() const { return m_error; }
    // The file as the caller named it.
    const std::string& Path() const { return m_path; }

private:
    std::string m_reason;
    int m_error;
    std::string m_path;
};

// The complete new content could not be put in place of the old file.
class EFileRenameError : public EFileWriteError {
public:
    using EFileWriteError::EFileWriteError;
};

// A path as text and back: UTF-8 on Windows, whose narrow paths would go
// through a code page that holds few names; the bytes as they are elsewhere.
std::filesystem::path PathFromText(const std::string& text);
std::string PathText(const std::filesystem::path& path);

// The whole file as bytes. Throws EFailedToOpen naming the file when it cannot
// be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// Like ReadWholeFile, but a missing or unreadable file, or one that is no
// regular file (a folder, FIFO or device), yields false.
bool TryReadWholeFile(const std::filesystem::path& path, std::string& bytes);

// Why the caller may not replace the existing file at `path` (a link is
// followed): it is no regular file, or the caller may not write it (write
// protection, a read-only medium). Empty when it may, or when there is no file.
// Returns the error number in `error` (0 when the file is no regular file).
std::string ReplaceRefusal(const std::filesystem::path& path, int* error = nullptr);

// The one way a file is replaced. An existing target that is no regular file
// or that the caller may not write is refused before anything is written
// (ReplaceRefusal). The new content goes into a temporary file
// with a unique name in the target's folder, created exclusively so that
// nothing planted at that name (a file, a symbolic link) is ever opened; it is
// flushed to disk, given the old file's permission bits (and its owner and
// group where the system allows), and renamed over the target. Until Commit the target is
// untouched; an object destroyed without a successful Commit removes its
// temporary file and nothing else.
//
// A target that is a symbolic link stays a link: the file it points to is
// replaced, in that file's folder. A replaced file is a new file, so hard links
// to the old one keep the old content.
//
// When the folder may not be written but the file may, no temporary file can
// be made: the new content is then kept in memory and written into the file
// itself at Commit, flushed, and the old bytes (kept in memory too) are
// written back when that write fails. Such a file stays the same file, with
// its owner, mode and hard links.
class TFileReplacement {
public:
    explicit TFileReplacement(const std::filesystem::path& target);
    ~TFileReplacement();
    TFileReplacement(const TFileReplacement&) = delete;
    TFileReplacement& operator=(const TFileReplacement&) = delete;

    // Appends at the end of what was written so far.
    void Write(std::string_view bytes);
    // Random access for writers that go back to fill in a header.
    void WriteAt(std::uint64_t position, const void* buffer, std::size_t count);
    std::size_t ReadAt(std::uint64_t position, void* buffer, std::size_t count);
    std::uint64_t Size() const { return m_size; }
    void Resize(std::uint64_t size);

    // Flushes, carries the old file's owner (where the process may give it,
    // as root may), group and mode over and renames. Throws EFileRenameError
    // when the rename fails, EFileWriteError otherwise.
    void Commit();

    const std::filesystem::path& Target() const { return m_target; }
    // Empty when the content is written in place.
    const std::filesystem::path& TemporaryPath() const { return m_temporaryPath; }
    bool InPlace() const { return m_inPlace >= 0; }

private:
    friend void CommitTogether(const std::vector<TFileReplacement*>& files);
    [[noreturn]] void Fail(int error) const;
    // Commit in steps: everything that may fail before the target is touched;
    // the rename (keeping a second name of the old file when it may have to
    // come back); the old content back; the second name dropped.
    void Flush();
    void PutInPlace(bool keepOld);
    void PutBack();
    void DropBackup();

    std::filesystem::path m_named;  // as the caller named it, for messages
    std::filesystem::path m_target; // the file that is replaced (a link resolved)
    std::filesystem::path m_temporaryPath;
    int m_handle = -1;          // the temporary file
    int m_inPlace = -1;         // the target itself, when no temporary file can be made
    std::string m_content;      // the new content while it is written in place
    std::string m_old;          // in place: the old content, from Flush on
    std::filesystem::path m_backupPath; // a second name of the old file, while it may have to come back
    std::uint64_t m_size = 0;
    bool m_committed = false;
};

// Commits replacements as one: every new content is written and flushed
// before the first target is touched, and when a later one cannot be put in
// place, those put in place before get their old content back. Throws like
// Commit.
void CommitTogether(const std::vector<TFileReplacement*>& files);

// Removes what TFileReplacement leaves behind for `target` when the process
// is killed: the temporary files of that name in its folder, owned by the
// caller and older than `age`. Nothing else, and no link.
void RemoveStaleTemporaryFiles(const std::filesystem::path& target, std::chrono::seconds age);

// A write past the file-size limit (RLIMIT_FSIZE) fails with EFBIG like a
// full disk instead of ending the process with SIGXFSZ. Programs call it at
// start.
void ReportFileSizeLimitAsWriteError();

// Replaces the file's content through a TFileReplacement. `produce` hands the
// new content to the sink it is given. Throws EFileWriteError naming the file
// when anything fails; the old content is then untouched and no temporary file
// is left behind.
void ReplaceFileContents(const std::filesystem::path& path, const std::function<void(const TByteSink&)>& produce);
void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

// Tests replace the source of the temporary names' unique part to plant files
// at the names a replacement will try; an empty function restores the default.
void SetTemporaryNameSourceForTests(std::function<std::uint64_t()> source);
