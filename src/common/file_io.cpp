#include "file_io.h"

#include "errors.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <system_error>

#include "windows_api.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

std::filesystem::path PathFromText(const std::string& text)
{
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

std::string PathText(const std::filesystem::path& path)
{
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

namespace {

#ifdef _WIN32
// Windows' errors as the error numbers the POSIX build reports, so that
// callers see the same codes and words on both systems.
int ErrnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    case ERROR_DIRECTORY:
        return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE:
        return EXDEV;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return EINVAL;
    default:
        return EIO;
    }
}

int LastErrno() { return ErrnoOf(::GetLastError()); }

HANDLE Native(int handle) { return reinterpret_cast<HANDLE>(::_get_osfhandle(handle)); }

// The class keeps a C runtime number per open file on both systems; the
// runtime closes the Windows handle with it.
int Adopt(HANDLE handle)
{
    if (handle == INVALID_HANDLE_VALUE)
        return -1;
    const int number = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (number < 0)
        ::CloseHandle(handle);
    return number;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool IsDiskFile(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION info {};
    return ::GetFileType(handle) == FILE_TYPE_DISK && ::GetFileInformationByHandle(handle, &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

int Truncate(int handle, std::uint64_t size)
{
    LARGE_INTEGER end {};
    end.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFilePointerEx(Native(handle), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(Native(handle)))
        return LastErrno();
    return 0;
}

int Sync(int handle) { return ::FlushFileBuffers(Native(handle)) ? 0 : LastErrno(); }

// The file a link or junction leads to; the path itself when it is none.
std::filesystem::path FinalPath(const std::filesystem::path& path, int& error)
{
    error = 0;
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return path;
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // A link to nowhere: the file is made at the link's own name.
        return path;
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    if (length >= final.size()) {
        final.resize(length);
        length = ::GetFinalPathNameByHandleW(handle, final.data(), static_cast<DWORD>(final.size()), 0);
    }
    if (length == 0 || length >= final.size())
        error = LastErrno();
    ::CloseHandle(handle);
    final.resize(error ? 0 : length);
    return error ? path : std::filesystem::path(final);
}
#endif

// The words for an error number; MinGW's system category would read it as
// one of Windows' own error codes.
std::string ReasonOf(int error)
{
#ifdef _WIN32
    return std::generic_category().message(error);
#else
    return std::system_category().message(error);
#endif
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
// The name is built in the system's own characters (UTF-16 on Windows), so
// that no file name is lost to a narrow code page.
std::filesystem::path::string_type TemporaryName(const std::filesystem::path& target, std::uint64_t unique)
{
    using TNative = std::filesystem::path::string_type;
    TNative base = target.filename().native();
    if (base.size() > 200)
        base.resize(200);
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(unique));
    const std::string tail = std::string(".") + hex + ".tmp";
    return TNative(1, '.') + base + TNative(tail.begin(), tail.end());
}

} // namespace

std::string ReplaceRefusal(const std::filesystem::path& path, int* error)
{
    int code = 0;
    std::string reason;
#ifdef _WIN32
    // The read-only attribute is Windows' write protection.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // No file yet: the folder decides, when the file is made.
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        code = EISDIR;
    } else if (attributes & FILE_ATTRIBUTE_READONLY) {
        code = EACCES;
    } else {
        // Opened for writing but never written, to learn what the file's
        // access rules and the medium say.
        const HANDLE handle =
            ::CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD failure = ::GetLastError();
            if (failure == ERROR_ACCESS_DENIED || failure == ERROR_WRITE_PROTECT)
                code = ErrnoOf(failure);
        } else {
            if (::GetFileType(handle) != FILE_TYPE_DISK)
                reason = "it is not a regular file";
            ::CloseHandle(handle);
        }
    }
#else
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
#endif
    if (code != 0)
        reason = ReasonOf(code);
    if (error)
        *error = code;
    return reason;
}

TFileReplacement::TFileReplacement(const std::filesystem::path& target) : m_named(target), m_target(target)
{
#ifdef _WIN32
    int linkError = 0;
    m_target = FinalPath(target, linkError);
    if (linkError != 0)
        Fail(linkError);
#else
    std::error_code error;
    if (std::filesystem::is_symlink(target, error)) {
        m_target = std::filesystem::weakly_canonical(target, error);
        if (error)
            Fail(error.value());
    }
#endif
    int refusal = 0;
    const std::string reason = ReplaceRefusal(m_target, &refusal);
    if (!reason.empty())
        throw EFileWriteError("The file \"" + PathText(m_named) + "\" could not be written: " + reason, reason,
                              refusal, PathText(m_named));
    const std::filesystem::path folder = m_target.has_parent_path() ? m_target.parent_path() : ".";
#ifdef _WIN32
    const bool exists = ::GetFileAttributesW(m_target.c_str()) != INVALID_FILE_ATTRIBUTES;
    // CREATE_NEW fails on any name that is taken, a link included, and never
    // follows one.
    int failure = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path candidate = folder / TemporaryName(m_target, NextUniquePart());
        m_handle = Adopt(::CreateFileW(candidate.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (m_handle >= 0) {
            m_temporaryPath = candidate;
            return;
        }
        failure = LastErrno();
        // A folder at the name, or a file being deleted, answers "access
        // denied": the name is taken all the same.
        if (failure == EACCES && ::GetFileAttributesW(candidate.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (failure != EEXIST)
            break;
    }
    if (exists && failure == EACCES) {
        m_inPlace = Adopt(::CreateFileW(m_target.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (m_inPlace >= 0 && IsDiskFile(Native(m_inPlace)))
            return;
        if (m_inPlace >= 0) {
            ::_close(m_inPlace);
            m_inPlace = -1;
        }
    }
    Fail(failure);
#else
    struct stat old {};
    const bool exists = ::stat(m_target.c_str(), &old) == 0;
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
#endif
}

TFileReplacement::~TFileReplacement()
{
#ifdef _WIN32
    if (m_handle >= 0)
        ::_close(m_handle);
    if (m_inPlace >= 0)
        ::_close(m_inPlace);
    if (!m_committed && !m_temporaryPath.empty())
        ::DeleteFileW(m_temporaryPath.c_str());
#else
    if (m_handle >= 0)
        ::close(m_handle);
    if (m_inPlace >= 0)
        ::close(m_inPlace);
    if (!m_committed && !m_temporaryPath.empty())
        ::unlink(m_temporaryPath.c_str());
#endif
    DropBackup();
}

void TFileReplacement::Fail(int error) const
{
    const std::string reason = ReasonOf(error);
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
#ifdef _WIN32
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(position + done);
        at.OffsetHigh = static_cast<DWORD>((position + done) >> 32);
        DWORD n = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        if (!::WriteFile(Native(handle), in + done, piece, &n, &at))
            return LastErrno();
#else
        const ssize_t n = ::pwrite(handle, in + done, count - done, static_cast<off_t>(position + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
#endif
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
#ifdef _WIN32
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(position + done);
        at.OffsetHigh = static_cast<DWORD>((position + done) >> 32);
        DWORD n = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        if (!::ReadFile(Native(handle), out + done, piece, &n, &at)) {
            if (::GetLastError() != ERROR_HANDLE_EOF)
                error = LastErrno();
            break;
        }
        if (n == 0)
            break;
        done += n;
#else
        const ssize_t n = ::pread(handle, out + done, count - done, static_cast<off_t>(position + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
#endif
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
#ifdef _WIN32
    else if (const int error = Truncate(m_handle, size))
        Fail(error);
#else
    else if (::ftruncate(m_handle, static_cast<off_t>(size)) != 0)
        Fail(errno);
#endif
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
#ifdef _WIN32
        LARGE_INTEGER length {};
        if (!::GetFileSizeEx(Native(m_inPlace), &length))
            Fail(LastErrno());
        m_old.assign(static_cast<std::size_t>(length.QuadPart), '\0');
#else
        struct stat info {};
        if (::fstat(m_inPlace, &info) != 0)
            Fail(errno);
        m_old.assign(static_cast<std::size_t>(info.st_size), '\0');
#endif
        int error = 0;
        m_old.resize(ReadFully(m_inPlace, 0, m_old.data(), m_old.size(), error));
        if (error != 0)
            Fail(error);
        return;
    }
#ifdef _WIN32
    // The file's attributes (hidden, system) stand for its mode; a read-only
    // one never gets this far, and the archive bit is the system's.
    if (const int error = Sync(m_handle))
        Fail(error);
    const int handle = m_handle;
    m_handle = -1;
    if (::_close(handle) != 0)
        Fail(errno);
    const DWORD old = ::GetFileAttributesW(m_target.c_str());
    constexpr DWORD kCarried = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (old != INVALID_FILE_ATTRIBUTES && (old & kCarried) != 0 &&
        !::SetFileAttributesW(m_temporaryPath.c_str(), old & kCarried))
        Fail(LastErrno());
#else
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
#endif
}

void TFileReplacement::PutInPlace(bool keepOld)
{
    if (InPlace()) {
        int error = WriteFully(m_inPlace, 0, m_content.data(), m_content.size());
#ifdef _WIN32
        if (error == 0)
            error = Truncate(m_inPlace, m_content.size());
        if (error == 0)
            error = Sync(m_inPlace);
#else
        if (error == 0 && ::ftruncate(m_inPlace, static_cast<off_t>(m_content.size())) != 0)
            error = errno;
        if (error == 0 && ::fsync(m_inPlace) != 0)
            error = errno;
#endif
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
#ifdef _WIN32
    if (keepOld && ::GetFileAttributesW(m_target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        const std::filesystem::path folder = m_target.has_parent_path() ? m_target.parent_path() : ".";
        for (int attempt = 0; attempt < 100 && m_backupPath.empty(); ++attempt) {
            const std::filesystem::path candidate = folder / TemporaryName(m_target, NextUniquePart());
            if (::CreateHardLinkW(candidate.c_str(), m_target.c_str(), nullptr))
                m_backupPath = candidate;
            else if (LastErrno() != EEXIST)
                break;
        }
    }
    // Write-through: the rename is on the disk when the call returns.
    if (!::MoveFileExW(m_temporaryPath.c_str(), m_target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const int error = LastErrno();
#else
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
#endif
        DropBackup();
        const std::string reason = ReasonOf(error);
        throw EFileRenameError("The file \"" + PathText(m_named) + "\" could not be replaced: " + reason, reason,
                               error, PathText(m_named));
    }
    m_committed = true;
#ifndef _WIN32
    // The rename itself reaches the disk with its folder.
    const std::filesystem::path folder = m_temporaryPath.parent_path();
    const int folderHandle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderHandle >= 0) {
        ::fsync(folderHandle);
        ::close(folderHandle);
    }
#endif
}

void TFileReplacement::PutBack()
{
    if (InPlace()) {
        // The old bytes fit where they were; the file gets its old length back.
        WriteFully(m_inPlace, 0, m_old.data(), m_old.size());
#ifdef _WIN32
        Truncate(m_inPlace, m_old.size());
        Sync(m_inPlace);
    } else if (!m_backupPath.empty() &&
               ::MoveFileExW(m_backupPath.c_str(), m_target.c_str(),
                             MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        m_backupPath.clear();
    }
#else
        [[maybe_unused]] const int cut = ::ftruncate(m_inPlace, static_cast<off_t>(m_old.size()));
        ::fsync(m_inPlace);
    } else if (!m_backupPath.empty() && ::rename(m_backupPath.c_str(), m_target.c_str()) == 0) {
        m_backupPath.clear();
    }
#endif
}

void TFileReplacement::DropBackup()
{
#ifdef _WIN32
    if (!m_backupPath.empty())
        ::DeleteFileW(m_backupPath.c_str());
#else
    if (!m_backupPath.empty())
        ::unlink(m_backupPath.c_str());
#endif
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
    using TNative = std::filesystem::path::string_type;
    const TNative name = TemporaryName(target, 0);
    // ".<name>." and ".tmp" around sixteen hexadecimal digits, as TemporaryName makes them.
    const TNative prefix = name.substr(0, name.size() - 20);
    const TNative suffix = std::filesystem::path(".tmp").native();
    const auto now = std::chrono::system_clock::now();
    // A tidy-up that cannot read the folder does nothing: it must never fail.
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::filesystem::directory_entry& entry = *it;
        const TNative candidate = entry.path().filename().native();
        if (candidate.size() != name.size() || !candidate.starts_with(prefix) || !candidate.ends_with(suffix) ||
            !std::all_of(candidate.begin() + static_cast<std::ptrdiff_t>(prefix.size()), candidate.end() - 4,
                         [](auto c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
            continue;
#ifdef _WIN32
        // No owner to check: the folder's access rules decide who may remove.
        WIN32_FILE_ATTRIBUTE_DATA info {};
        if (!::GetFileAttributesExW(entry.path().c_str(), GetFileExInfoStandard, &info) ||
            (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        // Windows counts in 100 ns steps from 1601, 11644473600 seconds before 1970.
        const std::uint64_t ticks =
            (std::uint64_t {info.ftLastWriteTime.dwHighDateTime} << 32) | info.ftLastWriteTime.dwLowDateTime;
        const auto written = std::chrono::system_clock::from_time_t(
            static_cast<std::time_t>(ticks / 10000000 - 11644473600ULL));
        if (now - written > age)
            ::DeleteFileW(entry.path().c_str());
#else
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        if (now - std::chrono::system_clock::from_time_t(info.st_mtime) > age)
            ::unlink(entry.path().c_str());
#endif
    }
}

#ifdef _WIN32
// Windows has no file-size limit signal: a write past a limit just fails.
void ReportFileSizeLimitAsWriteError() {}
#else
void ReportFileSizeLimitAsWriteError() { ::signal(SIGXFSZ, SIG_IGN); }
#endif

void SetTemporaryNameSourceForTests(std::function<std::uint64_t()> source)
{
    const std::lock_guard<std::mutex> lock(gNameSourceMutex);
    gNameSource = std::move(source);
}

// Opened without waiting, so that a FIFO or a device never holds the reader:
// anything but a regular file is no file to read.
bool TryReadWholeFile(const std::filesystem::path& path, std::string& bytes)
{
#ifdef _WIN32
    // A folder cannot be opened without backup semantics; a device or a pipe
    // is no disk file.
    const HANDLE handle =
        ::CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER length {};
    bool ok = IsDiskFile(handle) && ::GetFileSizeEx(handle, &length);
    bytes.clear();
    if (ok)
        bytes.reserve(static_cast<std::size_t>(length.QuadPart));
    char buffer[65536];
    while (ok) {
        DWORD n = 0;
        ok = ::ReadFile(handle, buffer, sizeof buffer, &n, nullptr);
        if (!ok || n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::CloseHandle(handle);
    return ok;
#else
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
#endif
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
