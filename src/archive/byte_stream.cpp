#include "byte_stream.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

std::size_t TMemoryStream::Read(void* buffer, std::size_t count)
{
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

TFileStream::TFileStream(const std::string& path, TMode mode) : m_path(path)
{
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
        const int error = errno;
        Close();
        if (error == EWOULDBLOCK)
            throw EFileInUse("Cannot open file \"" + path + "\": it is in use by another operation", path);
        throw EFileOpenError("Cannot open file \"" + path + "\": " + std::strerror(error));
    }
}

TFileStream::~TFileStream() { Close(); }

void TFileStream::Close() noexcept
{
    if (m_handle >= 0) {
        ::close(m_handle);
        m_handle = -1;
    }
}

void TFileStream::Fail(const char* what, int error) const
{
    const std::string message = std::string("Cannot ") + what + " file \"" + m_path + "\": " + std::strerror(error);
    if (std::strcmp(what, "write") == 0)
        throw EStreamWriteError(message);
    throw EStreamError(message);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(m_handle, out + done, count - done, static_cast<off_t>(m_position));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("read", errno);
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        m_position += static_cast<std::uint64_t>(n);
    }
    return done;
}

void TFileStream::Write(const void* buffer, std::size_t count)
{
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pwrite(m_handle, in + done, count - done, static_cast<off_t>(m_position));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail("write", errno);
        }
        if (n == 0)
            Fail("write", ENOSPC);
        done += static_cast<std::size_t>(n);
        m_position += static_cast<std::uint64_t>(n);
    }
}

void TFileStream::Seek(std::uint64_t position) { m_position = position; }

std::uint64_t TFileStream::Size() const
{
    struct stat st {};
    if (::fstat(m_handle, &st) != 0)
        Fail("examine", errno);
    return static_cast<std::uint64_t>(st.st_size);
}

void TFileStream::SetSize(std::uint64_t size)
{
    if (::ftruncate(m_handle, static_cast<off_t>(size)) != 0)
        Fail("write", errno);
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

void CopyToEnd(TByteStream& from, TByteStream& to)
{
    std::vector<unsigned char> buffer(64 * 1024);
    while (const std::size_t n = from.Read(buffer.data(), buffer.size()))
        to.Write(buffer.data(), n);
}

bool FileExists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}
