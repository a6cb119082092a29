#include "file_io.h"

#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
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

std::string ReplaceRefusal(const std::filesystem::path& path, int* error)
{
    int code = 0;
    std::string reason;
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // No file yet: the folder decides, when the file is made.
    } else if (S_ISDIR(info.st_mode)) {
        code = EISDIR;
    } else if (!S_ISREG(info.st_mode)) {
        // A device or a FIFO: a rename would put a plain file in its place.
        reason = "it is not a regular file";
    } else if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ETXTBSY) {
        // A running program is replaced by a rename, never written.
        code = errno;
    }
    if (code != 0)
        reason = std::system_category().message(code);
    if (error)
        *error = code;
    return reason;
}

TFileReplacement::TFileReplacement(const std::filesystem::path& target) : m_named(target), m_target(target)
{
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        m_target = std::filesystem::weakly_canonical(target, error);
        if (error)
            Fail(error.value());
    }
    int refusal = 0;
    const std::string reason = ReplaceRefusal(m_target, &refusal);
    if (!reason.empty())
        throw EFileWriteError("The file \"" + PathText(m_named) + "\" could not be written: " + reason, reason,
                              refusal, PathText(m_named));
    struct stat old {};
    const bool exists = ::stat(m_target.c_str(), &old) == 0;
    const std::filesystem::path folder = m_target.has_parent_path() ? m_target.parent_path() : ".";
    // An existing file keeps its content private until its own mode is put on
    // at commit; a new file gets the usual mode under the umask.
    const mode_t mode = exists ? 0600 : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = folder / TemporaryName(m_target, NextUniquePart());
        do {
            m_handle = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        } while (m_handle < 0 && errno == EINTR);
        if (m_handle >= 0) {
            m_temporaryPath = candidate;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    const int failure = errno;
    // A file that may be written in a folder that may not: its content is
    // changed in place, as a pair's parts always could be.
    if (exists && (failure == EACCES || failure == EPERM)) {
        do {
            m_inPlace = ::open(m_target.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        } while (m_inPlace < 0 && errno == EINTR);
        struct stat opened {};
        if (m_inPlace >= 0 && ::fstat(m_inPlace, &opened) == 0 && S_ISREG(opened.st_mode))
            return;
        if (m_inPlace >= 0) {
            ::close(m_inPlace);
            m_inPlace = -1;
        }
    }
    Fail(failure);
}

TFileReplacement::~TFileReplacement()
{
    if (m_handle >= 0)
        ::close(m_handle);
    if (m_inPlace >= 0)
        ::close(m_inPlace);
    if (!m_committed && !m_temporaryPath.empty())
        ::unlink(m_temporaryPath.c_str());
    DropBackup();
}

void TFileReplacement::Fail(int error) const
{
    const std::string reason = std::system_category().message(error);
    throw EFileWriteError("The file \"" + PathText(m_named) + "\" could not be written: " + reason, reason, error,
                          PathText(m_named));
}

namespace {

// Writes all bytes at the position; the error number on failure, else 0.
int WriteFully(int handle, std::uint64_t position, const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(handle, in + done, count - done, static_cast<off_t>(position + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return ENOSPC;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Reads up to `count` bytes at the position, fewer only at the end; sets
// `error` to the error number on failure.
std::size_t ReadFully(int handle, std::uint64_t position, void* buffer, std::size_t count, int& error)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    error = 0;
    while (done < count) {
        const ssize_t n = ::pread(handle, out + done, count - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

} // namespace

void TFileReplacement::Write(std::string_view bytes) { WriteAt(m_size, bytes.data(), bytes.size()); }

void TFileReplacement::WriteAt(std::uint64_t position, const void* buffer, std::size_t count)
{
    if (InPlace()) {
        if (m_content.size() < position + count)
            m_content.resize(static_cast<std::size_t>(position + count));
        std::memcpy(m_content.data() + position, buffer, count);
    } else if (const int error = WriteFully(m_handle, position, buffer, count)) {
        Fail(error);
    }
    m_size = std::max(m_size, position + count);
}

std::size_t TFileReplacement::ReadAt(std::uint64_t position, void* buffer, std::size_t count)
{
    if (InPlace()) {
        if (position >= m_content.size())
            return 0;
        const std::size_t n = std::min<std::size_t>(count, static_cast<std::size_t>(m_content.size() - position));
        std::memcpy(buffer, m_content.data() + position, n);
        return n;
    }
    int error = 0;
    const std::size_t done = ReadFully(m_handle, position, buffer, count, error);
    if (error != 0)
        Fail(error);
    return done;
}

void TFileReplacement::Resize(std::uint64_t size)
{
    if (InPlace())
        m_content.resize(static_cast<std::size_t>(size));
    else if (::ftruncate(m_handle, static_cast<off_t>(size)) != 0)
        Fail(errno);
    m_size = size;
}

void TFileReplacement::Commit()
{
    Flush();
    PutInPlace(false);
}

// Everything that can fail for want of space or rights, before the target is
// touched: the old file's owner, group and mode, the content on disk. In place,
// the old bytes are read whole, so that a write that fails half way (a full
// disk) can put them back.
void TFileReplacement::Flush()
{
    if (InPlace()) {
        struct stat info {};
        if (::fstat(m_inPlace, &info) != 0)
            Fail(errno);
        m_old.assign(static_cast<std::size_t>(info.st_size), '\0');
        int error = 0;
        m_old.resize(ReadFully(m_inPlace, 0, m_old.data(), m_old.size(), error));
        if (error != 0)
            Fail(error);
        return;
    }
    struct stat old {};
    if (::stat(m_target.c_str(), &old) == 0) {
        // Owner and group first: changing them may clear the set-user and
        // set-group bits that the mode then puts back. Only root may give the
        // file to its old owner, only a member of the group the group.
        struct stat ours {};
        if (::fstat(m_handle, &ours) != 0)
            Fail(errno);
        if ((ours.st_uid != old.st_uid || ours.st_gid != old.st_gid) &&
            ::fchown(m_handle, old.st_uid, old.st_gid) != 0) {
            if (errno != EPERM)
                Fail(errno);
            if (ours.st_gid != old.st_gid && ::fchown(m_handle, static_cast<uid_t>(-1), old.st_gid) != 0 &&
                errno != EPERM)
                Fail(errno);
        }
        if (::fchmod(m_handle, old.st_mode & 07777) != 0)
            Fail(errno);
    }
    if (::fsync(m_handle) != 0)
        Fail(errno);
    const int handle = m_handle;
    m_handle = -1;
    if (::close(handle) != 0)
        Fail(errno);
}

void TFileReplacement::PutInPlace(bool keepOld)
{
    if (InPlace()) {
        int error = WriteFully(m_inPlace, 0, m_content.data(), m_content.size());
        if (error == 0 && ::ftruncate(m_inPlace, static_cast<off_t>(m_content.size())) != 0)
            error = errno;
        if (error == 0 && ::fsync(m_inPlace) != 0)
            error = errno;
        if (error != 0) {
            PutBack();
            Fail(error);
        }
        m_committed = true;
        return;
    }
    // A second name of the old file, to be renamed back when a replacement
    // committed together with this one fails. Without one (a file system
    // without hard links) the old file cannot come back.
    if (keepOld && ::access(m_target.c_str(), F_OK) == 0) {
        const std::filesystem::path folder = m_target.has_parent_path() ? m_target.parent_path() : ".";
        for (int attempt = 0; attempt < 100 && m_backupPath.empty(); ++attempt) {
            const std::filesystem::path candidate = folder / TemporaryName(m_target, NextUniquePart());
            if (::link(m_target.c_str(), candidate.c_str()) == 0)
                m_backupPath = candidate;
            else if (errno != EEXIST)
                break;
        }
    }
    if (::rename(m_temporaryPath.c_str(), m_target.c_str()) != 0) {
        const int error = errno;
        DropBackup();
        const std::string reason = std::system_category().message(error);
        throw EFileRenameError("The file \"" + PathText(m_named) + "\" could not be replaced: " + reason, reason,
                               error, PathText(m_named));
    }
    m_committed = true;
    // The rename itself reaches the disk with its folder.
    const std::filesystem::path folder = m_temporaryPath.parent_path();
    const int folderHandle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle >= 0) {
        ::fsync(folderHandle);
        ::close(folderHandle);
    }
}

void TFileReplacement::PutBack()
{
    if (InPlace()) {
        // The old bytes fit where they were; the file gets its old length back.
        WriteFully(m_inPlace, 0, m_old.data(), m_old.size());
        [[maybe_unused]] const int cut = ::ftruncate(m_inPlace, static_cast<off_t>(m_old.size()));
        ::fsync(m_inPlace);
    } else if (!m_backupPath.empty() && ::rename(m_backupPath.c_str(), m_target.c_str()) == 0) {
        m_backupPath.clear();
    }
}

void TFileReplacement::DropBackup()
{
    if (!m_backupPath.empty())
        ::unlink(m_backupPath.c_str());
    m_backupPath.clear();
}

void CommitTogether(const std::vector<TFileReplacement*>& files)
{
    for (TFileReplacement* file : files)
        file->Flush();
    for (std::size_t i = 0; i < files.size(); ++i) {
        try {
            files[i]->PutInPlace(i + 1 < files.size());
        } catch (...) {
            for (std::size_t j = i; j-- > 0;)
                files[j]->PutBack();
            throw;
        }
    }
    for (TFileReplacement* file : files)
        file->DropBackup();
}

void RemoveStaleTemporaryFiles(const std::filesystem::path& target, std::chrono::seconds age)
{
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = TemporaryName(target, 0);
    // ".<name>." and ".tmp" around sixteen hexadecimal digits, as TemporaryName makes them.
    const std::string prefix = name.substr(0, name.size() - 20);
    const auto now = std::chrono::system_clock::now();
    // A tidy-up that cannot read the folder does nothing: it must never fail.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string candidate = entry.path().filename().string();
        if (candidate.size() != name.size() || !candidate.starts_with(prefix) || !candidate.ends_with(".tmp") ||
            !std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end() - 4,
                         [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (now - std::chrono::system_clock::from_time_t(info.st_mtime) > age)
            ::unlink(entry.path().c_str());
    }
}

void ReportFileSizeLimitAsWriteError() { ::signal(SIGXFSZ, SIG_IGN); }

void SetTemporaryNameSourceForTests(std::function<std::uint64_t()> source)
{
    const std::lock_guard<std::mutex> lock(gNameSourceMutex);
    gNameSource = std::move(source);
}

// Opened without waiting, so that a FIFO or a device never holds the reader:
// anything but a regular file is no file to read.
bool TryReadWholeFile(const std::filesystem::path& path, std::string& bytes)
{
    int handle = -1;
    do {
        handle = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (handle < 0 && errno == EINTR);
    if (handle < 0)
        return false;
    struct stat info {};
    bool ok = ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode);
    bytes.clear();
    if (ok)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    while (ok) {
        const ssize_t n = ::read(handle, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(handle);
    return ok;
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
