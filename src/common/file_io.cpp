#include "file_io.h"

#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string PathText(const std::filesystem::path& path)
{
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

std::mutex gNameSourceMutex;
std::function<std::uint64_t()> gNameSource;

std::uint64_t NextUniquePart()
{
    const std::lock_guard<std::mutex> lock(gNameSourceMutex);
    if (gNameSource)
        return gNameSource();
    static std::mt19937_64 generator{[] {
        std::random_device device;
        return (std::uint64_t{device()} << 32) ^ device();
    }()};
    return generator();
}

// Long file names are cut so that the temporary name stays within the limit
// of one path component.
std::string TemporaryName(const std::filesystem::path& target, std::uint64_t unique)
{
    std::string base = target.filename().string();
    if (base.size() > 200)
        base.resize(200);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(unique));
    return "." + base + "." + hex + ".tmp";
}

} // namespace

TFileReplacement::TFileReplacement(const std::filesystem::path& target) : Named_(target), Target_(target)
{
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        Target_ = std::filesystem::weakly_canonical(target, error);
        if (error)
            Fail(error.value());
    }
    struct stat old {};
    const bool exists = ::stat(Target_.c_str(), &old) == 0;
    // Renaming over a folder fails anyway; say so before anything is written.
    if (exists && S_ISDIR(old.st_mode))
        Fail(EISDIR);
    const std::filesystem::path folder = Target_.has_parent_path() ? Target_.parent_path() : ".";
    // An existing file keeps its content private until its own mode is put on
    // at commit; a new file gets the usual mode under the umask.
    const mode_t mode = exists ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = folder / TemporaryName(Target_, NextUniquePart());
        do {
            Handle_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        } while (Handle_ < 0 && errno == EINTR);
        if (Handle_ >= 0) {
            TemporaryPath_ = candidate;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    Fail(errno);
}

TFileReplacement::~TFileReplacement()
{
    if (Handle_ >= 0)
        ::close(Handle_);
    if (!Committed_ && !TemporaryPath_.empty())
        ::unlink(TemporaryPath_.c_str());
}

void TFileReplacement::Fail(int error) const
{
    const std::string reason = std::system_category().message(error);
    throw EFileWriteError("The file \"" + PathText(Named_) + "\" could not be written: " + reason, reason);
}

void TFileReplacement::Write(std::string_view bytes) { WriteAt(Size_, bytes.data(), bytes.size()); }

void TFileReplacement::WriteAt(std::uint64_t position, const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(Handle_, in + done, count - done, static_cast<off_t>(position + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        if (n == 0)
            Fail(ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    Size_ = std::max(Size_, position + count);
}

std::size_t TFileReplacement::ReadAt(std::uint64_t position, void* buffer, std::size_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(Handle_, out + done, count - done, static_cast<off_t>(position + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void TFileReplacement::Resize(std::uint64_t size)
{
    if (::ftruncate(Handle_, static_cast<off_t>(size)) != 0)
        Fail(errno);
    Size_ = size;
}

void TFileReplacement::Commit()
{
    struct stat old {};
    if (::stat(Target_.c_str(), &old) == 0) {
        // The group first: changing it may clear the set-group bit that the
        // mode then puts back. Only a member of the group may give it.
        struct stat ours {};
        if (::fstat(Handle_, &ours) != 0)
            Fail(errno);
        if (ours.st_gid != old.st_gid && ::fchown(Handle_, static_cast<uid_t>(-1), old.st_gid) != 0 &&
            errno != EPERM)
            Fail(errno);
        if (::fchmod(Handle_, old.st_mode & 07777) != 0)
            Fail(errno);
    }
    if (::fsync(Handle_) != 0)
        Fail(errno);
    const int handle = Handle_;
    Handle_ = -1;
    if (::close(handle) != 0)
        Fail(errno);
    if (::rename(TemporaryPath_.c_str(), Target_.c_str()) != 0) {
        const std::string reason = std::system_category().message(errno);
        throw EFileRenameError("The file \"" + PathText(Named_) + "\" could not be replaced: " + reason, reason);
    }
    Committed_ = true;
    // The rename itself reaches the disk with its folder.
    const std::filesystem::path folder = TemporaryPath_.parent_path();
    const int folderHandle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle >= 0) {
        ::fsync(folderHandle);
        ::close(folderHandle);
    }
}

void SetTemporaryNameSourceForTests(std::function<std::uint64_t()> source)
{
    const std::lock_guard<std::mutex> lock(gNameSourceMutex);
    gNameSource = std::move(source);
}

bool TryReadWholeFile(const std::filesystem::path& path, std::string& bytes)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const auto size = std::filesystem::file_size(path, error);
    bytes.clear();
    if (!error)
        bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return !in.bad();
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::string bytes;
    if (!TryReadWholeFile(path, bytes))
        throw EFailedToOpen("The file \"" + PathText(path) + "\" could not be read.");
    return bytes;
}

void ReplaceFileContents(const std::filesystem::path& path, const std::function<void(const TByteSink&)>& produce)
{
    TFileReplacement replacement(path);
    produce([&replacement](std::string_view bytes) { replacement.Write(bytes); });
    replacement.Commit();
}

void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes)
{
    ReplaceFileContents(path, [bytes](const TByteSink& sink) { sink(bytes); });
}
