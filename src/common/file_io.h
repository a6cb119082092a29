#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// Receives the bytes of a file being written, piece by piece.
using TByteSink = std::function<void(std::string_view)>;

// The whole file as bytes. Throws EFailedToOpen naming the file when it cannot
// be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// Like ReadWholeFile, but a missing or unreadable file yields false.
bool TryReadWholeFile(const std::filesystem::path& path, std::string& bytes);

// Replaces the file's content through a temporary file in the same folder and
// a rename, so that a crash or a full disk leaves either the old or the new
// content, never a mix. The old file's permissions are kept; a symbolic link is
// followed and its target replaced. `produce` hands the new content to the
// sink it is given. Throws EKalvunaError naming the file when anything fails;
// the old content is then untouched and no temporary file is left behind.
void ReplaceFileContents(const std::filesystem::path& path, const std::function<void(const TByteSink&)>& produce);
void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes);
