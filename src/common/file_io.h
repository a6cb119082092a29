#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "errors.h"

// Receives the bytes of a file being written, piece by piece.
using TByteSink = std::function<void(std::string_view)>;

// The new content of a file could not be written (temporary file not created,
// disk full, flush failed). The old file is untouched.
class EFileWriteError : public EKalvunaError {
public:
    EFileWriteError(const std::string& message, std::string reason)
        : EKalvunaError(message), Reason_(std::move(reason))
    {
    }
    // The system's reason alone, for callers that word their own message.
    const std::string& Reason() const { return Reason_; }

private:
    std::string Reason_;
};

// The complete new content could not be put in place of the old file.
class EFileRenameError : public EFileWriteError {
public:
    using EFileWriteError::EFileWriteError;
};

// The whole file as bytes. Throws EFailedToOpen naming the file when it cannot
// be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// Like ReadWholeFile, but a missing or unreadable file yields false.
bool TryReadWholeFile(const std::filesystem::path& path, std::string& bytes);

// The one way a file is replaced. The new content goes into a temporary file
// with a unique name in the target's folder, created exclusively so that
// nothing planted at that name (a file, a symbolic link) is ever opened; it is
// flushed to disk, given the old file's permission bits (and its group where
// the system allows), and renamed over the target. Until Commit the target is
// untouched; an object destroyed without a successful Commit removes its
// temporary file and nothing else.
//
// A target that is a symbolic link stays a link: the file it points to is
// replaced, in that file's folder. A replaced file is a new file, so hard links
// to the old one keep the old content.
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
    std::uint64_t Size() const { return Size_; }
    void Resize(std::uint64_t size);

    // Flushes, carries the old file's mode over and renames. Throws
    // EFileRenameError when the rename fails, EFileWriteError otherwise.
    void Commit();

    const std::filesystem::path& Target() const { return Target_; }
    const std::filesystem::path& TemporaryPath() const { return TemporaryPath_; }

private:
    [[noreturn]] void Fail(int error) const;

    std::filesystem::path Named_;  // as the caller named it, for messages
    std::filesystem::path Target_; // the file that is replaced (a link resolved)
    std::filesystem::path TemporaryPath_;
    int Handle_ = -1;
    std::uint64_t Size_ = 0;
    bool Committed_ = false;
};

// Replaces the file's content through a TFileReplacement. `produce` hands the
// new content to the sink it is given. Throws EFileWriteError naming the file
// when anything fails; the old content is then untouched and no temporary file
// is left behind.
void ReplaceFileContents(const std::filesystem::path& path, const std::function<void(const TByteSink&)>& produce);
void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);

// Tests replace the source of the temporary names' unique part to plant files
// at the names a replacement will try; an empty function restores the default.
void SetTemporaryNameSourceForTests(std::function<std::uint64_t()> source);
