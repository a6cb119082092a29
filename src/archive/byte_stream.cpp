/*
 * Gives the archive one way to read and write bytes, whether they lie in memory, in a locked file
 * or in a replacement still being written. Each stream keeps its own 64-bit position, which Read
 * and Write advance by the bytes moved. Failures reported by the system become errors of the
 * EStreamError family, with a type of its own for a refused write. The file stream takes its lock
 * while opening and holds it until Close; the Windows and POSIX branches use different calls for
 * the same steps.
 */
#include "byte_stream.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "windows_api.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32
namespace {

// The descriptor owns the handle, so the result is only borrowed and must not be closed by itself.
HANDLE Native(int handle) { return reinterpret_cast<HANDLE>(::_get_osfhandle(handle)); }

// Windows' reason in its own words (the system's language), without the line break.
std::string WindowsReason(DWORD error)
{
    wchar_t* text = nullptr;
    // The system allocates the text and stores its address through the fifth argument, hence the
    // cast; LocalFree must release it. On failure length is 0 and text stays null.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
        0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring wide(text ? text : L"", length);
    ::LocalFree(text);
    // System messages end in a full stop and a line break; without them "Access is denied" fits
    // inside a longer message.
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' || wide.back() == L'.'))
        wide.pop_back();
    if (wide.empty())
        return "error " + std::to_string(error);
    const std::u8string u8 = std::filesystem::path(wide).u8string();
    return std::string(u8.begin(), u8.end());
}

// The lock that stands for the exclusive flock of the POSIX build: one byte
// far past any real content, so that it keeps out other TFileStreams but no
// reader or writer of the content.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFF0;

} // namespace
#endif

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
    // Seek accepts any position, so one past the end must count as the end here; otherwise the
    // subtraction below would wrap to a huge number.
    if (m_position >= m_data.size())
        return 0;
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, m_data.size() - m_position));
    std::memcpy(buffer, m_data.data() + m_position, n);
    m_position += n;
    return n;
}

void TMemoryStream::Write(const void* buffer, std::size_t count)
{
    if (count == 0)
        return;
    const std::uint64_t end = m_position + count;
    if (end > m_data.max_size())
        throw EStreamWriteError("Memory stream cannot grow beyond its limit");
    // A write past the end fills the gap with zero bytes: with 10 bytes held and the position at
    // 15, writing 5 bytes resizes to 20, and bytes 10 to 14 become zero.
    if (end > m_data.size())
        m_data.resize(static_cast<std::size_t>(end));
    std::memcpy(m_data.data() + m_position, buffer, count);
    m_position = end;
}

void TMemoryStream::SetSize(std::uint64_t size)
{
    if (size > m_data.max_size())
        throw EStreamWriteError("Memory stream cannot grow beyond its limit");
    m_data.resize(static_cast<std::size_t>(size));
}

// Opens the file, checks that it is a regular one and takes the lock, in that order. The
// destructor does not run for an object whose constructor throws, so each failure after the
// opening must close the handle itself.
TFileStream::TFileStream(const std::string& path, TMode mode) : m_path(path)
{
#ifdef _WIN32
    // The path is UTF-8 text; Windows gets it in UTF-16, so any name opens.
    // Shared like a POSIX file, deleting included, so that a replacement
    // can be renamed over a file that is still open for reading.
    const std::filesystem::path native = PathFromText(path);
    const DWORD access = mode == TMode::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    const HANDLE handle = ::CreateFileW(native.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved first, because the attribute query below can set the last error anew. That query
        // lets a directory be reported as one instead of as a refused access.
        const DWORD error = ::GetLastError();
        const DWORD attributes = ::GetFileAttributesW(native.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            throw EFileOpenError("Cannot open file \"" + path + "\": " + std::string(std::strerror(EISDIR)));
        throw EFileOpenError("Cannot open file \"" + path + "\": " + WindowsReason(error));
    }
    if (::GetFileType(handle) != FILE_TYPE_DISK) {
        ::CloseHandle(handle);
        throw EFileOpenError("Cannot open file \"" + path + "\": it is not a regular file");
    }
    OVERLAPPED at {};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    if (!::LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(handle);
        if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
            throw EFileInUse("Cannot open file \"" + path + "\": it is in use by another operation", path);
        throw EFileOpenError("Cannot open file \"" + path + "\": " + WindowsReason(error));
    }
    // From here the descriptor owns the handle and _close releases both; only when this call fails
    // is the raw handle still ours to close.
    m_handle = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), 0);
    if (m_handle < 0) {
        ::CloseHandle(handle);
        throw EFileOpenError("Cannot open file \"" + path + "\": " + std::strerror(EMFILE));
    }
#else
    int flags = O_CLOEXEC;
    switch (mode) {
    case TMode::Read: flags |= O_RDONLY; break;
    case TMode::ReadWrite: flags |= O_RDWR; break;
    }
    // Opened without waiting: a FIFO or a device would hold every reader.
    do {
        m_handle = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY, 0666);
    } while (m_handle < 0 && errno == EINTR);
    if (m_handle < 0)
        throw EFileOpenError("Cannot open file \"" + path + "\": " + std::strerror(errno));
    struct stat info {};
    if (::fstat(m_handle, &info) != 0 || !S_ISREG(info.st_mode)) {
        Close();
        throw EFileOpenError("Cannot open file \"" + path +
                             (S_ISDIR(info.st_mode) ? "\": " + std::string(std::strerror(EISDIR))
                                                    : std::string("\": it is not a regular file")));
    }
    // POSIX has no sharing modes; an exclusive lock keeps out every other
    // operation that opens through this class, in this process or another.
    if (::flock(m_handle, LOCK_EX | LOCK_NB) != 0) {
        // Kept before Close, which may change errno.
        const int error = errno;
        Close();
        if (error == EWOULDBLOCK)
            throw EFileInUse("Cannot open file \"" + path + "\": it is in use by another operation", path);
        throw EFileOpenError("Cannot open file \"" + path + "\": " + std::strerror(error));
    }
#endif
}

TFileStream::~TFileStream() { Close(); }

void TFileStream::Close() noexcept
{
    if (m_handle >= 0) {
#ifdef _WIN32
        // Closing the handle drops the lock.
        ::_close(m_handle);
#else
        ::close(m_handle);
#endif
        // Marks the stream closed, so that the destructor after an explicit Close does not close a
        // number that may by then belong to another file.
        m_handle = -1;
    }
}

// The error is Windows' own number in the Windows build.
void TFileStream::Fail(const char* what, int error) const
{
#ifdef _WIN32
    const std::string message =
        std::string("Cannot ") + what + " file \"" + m_path + "\": " + WindowsReason(static_cast<DWORD>(error));
#else
    const std::string message = std::string("Cannot ") + what + " file \"" + m_path + "\": " + std::strerror(error);
#endif
    // The word passed in decides the exception type: "write" gives EStreamWriteError, other words
    // such as "read" or "examine" give the plain EStreamError. A new caller that reports a refused
    // write must use exactly this word.
    if (std::strcmp(what, "write") == 0)
        throw EStreamWriteError(message);
    throw EStreamError(message);
}

// Repeats the system call until count bytes are there or the end is reached, since one call may
// deliver less than asked. Each call names its offset, so m_position alone decides where reading
// goes on.
std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
#ifdef _WIN32
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(m_position);
        at.OffsetHigh = static_cast<DWORD>(m_position >> 32);
        DWORD n = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        if (!::ReadFile(Native(m_handle), out + done, piece, &n, &at)) {
            const DWORD error = ::GetLastError();
            // With an explicit offset Windows can report the end of the file as an error; here it
            // just ends the loop with the bytes read so far.
            if (error == ERROR_HANDLE_EOF)
                break;
            Fail("read", error);
        }
#else
        const ssize_t n = ::pread(m_handle, out + done, count - done, static_cast<off_t>(m_position));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("read", errno);
        }
#endif
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        m_position += static_cast<std::uint64_t>(n);
    }
    return done;
}

// Loops like Read, but a shortfall is an error. m_position moves with each piece, so after a
// failure it stands behind the pieces that were written.
void TFileStream::Write(const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
#ifdef _WIN32
        OVERLAPPED at {};
        at.Offset = static_cast<DWORD>(m_position);
        at.OffsetHigh = static_cast<DWORD>(m_position >> 32);
        DWORD n = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(count - done, 1u << 30));
        if (!::WriteFile(Native(m_handle), in + done, piece, &n, &at))
            Fail("write", ::GetLastError());
        // A call that writes nothing and reports no error would repeat for ever, so it counts as a
        // full disk.
        if (n == 0)
            Fail("write", ERROR_DISK_FULL);
#else
        const ssize_t n = ::pwrite(m_handle, in + done, count - done, static_cast<off_t>(m_position));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("write", errno);
        }
        if (n == 0)
            Fail("write", ENOSPC);
#endif
        done += static_cast<std::size_t>(n);
        m_position += static_cast<std::uint64_t>(n);
    }
}

void TFileStream::Seek(std::uint64_t position) { m_position = position; }

std::uint64_t TFileStream::Size() const
{
#ifdef _WIN32
    LARGE_INTEGER length {};
    if (!::GetFileSizeEx(Native(m_handle), &length))
        Fail("examine", ::GetLastError());
    return static_cast<std::uint64_t>(length.QuadPart);
#else
    struct stat st {};
    if (::fstat(m_handle, &st) != 0)
        Fail("examine", errno);
    return static_cast<std::uint64_t>(st.st_size);
#endif
}

void TFileStream::SetSize(std::uint64_t size)
{
#ifdef _WIN32
    LARGE_INTEGER end {};
    end.QuadPart = static_cast<LONGLONG>(size);
    // This moves the handle's own file pointer, which Read and Write do not depend on because they
    // give their offsets.
    if (!::SetFilePointerEx(Native(m_handle), end, nullptr, FILE_BEGIN) || !::SetEndOfFile(Native(m_handle)))
        Fail("write", ::GetLastError());
#else
    if (::ftruncate(m_handle, static_cast<off_t>(size)) != 0)
        Fail("write", errno);
#endif
}

std::size_t TReplacementStream::Read(void* buffer, std::size_t count)
{
    try {
        const std::size_t n = m_file.ReadAt(m_position, buffer, count);
        m_position += n;
        return n;
    } catch (const EFileWriteError& e) {
        throw EStreamError(e.what());
    }
}

void TReplacementStream::Write(const void* buffer, std::size_t count)
{
    try {
        m_file.WriteAt(m_position, buffer, count);
    } catch (const EFileWriteError& e) {
        throw EStreamWriteError(e.what());
    }
    m_position += count;
}

void TReplacementStream::SetSize(std::uint64_t size)
{
    try {
        m_file.Resize(size);
    } catch (const EFileWriteError& e) {
        throw EStreamWriteError(e.what());
    }
}

// Writing starts at the target's position; content the target holds beyond the copied bytes stays.
void CopyToEnd(TByteStream& from, TByteStream& to)
{
    std::vector<unsigned char> buffer(64 * 1024);
    while (const std::size_t n = from.Read(buffer.data(), buffer.size()))
        to.Write(buffer.data(), n);
}

bool FileExists(const std::string& path)
{
    // With an error code the query does not throw: a missing path gives false, as does a
    // directory.
    std::error_code ec;
    return std::filesystem::is_regular_file(PathFromText(path), ec);
}
