#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "errors.h"
#include "file_io.h"

// A failed read, write, seek or open of a byte stream. The message names the
// file and the reason the system gave.
class EStreamError : public EKalvunaError {
public:
    using EKalvunaError::EKalvunaError;
};

// The file could not be opened (missing, no permission, or held open without
// sharing by another operation).
class EFileOpenError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// The file is held open without sharing by another operation (another
// window or program); Path() names it.
class EFileInUse : public EFileOpenError {
public:
    EFileInUse(const std::string& message, std::string path) : EFileOpenError(message), m_path(std::move(path)) {}
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

// A write was refused (disk full, medium protected, I/O error).
class EStreamWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

// Random-access byte stream the archive reads and writes through. Read returns
// fewer bytes than asked only at the end of the stream; Write writes all or
// throws EStreamWriteError.
class TByteStream {
public:
    virtual ~TByteStream() = default;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual void Write(const void* buffer, std::size_t count) = 0;
    virtual void Seek(std::uint64_t position) = 0;
    virtual std::uint64_t Position() const = 0;
    virtual std::uint64_t Size() const = 0;
    // Cuts or extends the stream; the position is kept unless it lies behind the new end.
    virtual void SetSize(std::uint64_t size) = 0;
};

// Growable in-memory stream; the main window keeps the measurement table in one.
class TMemoryStream final : public TByteStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : m_data(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    void Seek(std::uint64_t position) override { m_position = position; }
    std::uint64_t Position() const override { return m_position; }
    std::uint64_t Size() const override { return m_data.size(); }
    void SetSize(std::uint64_t size) override;

    const std::string& Bytes() const { return m_data; }
    std::string& Bytes() { return m_data; }

private:
    std::string m_data;
    std::uint64_t m_position = 0;
};

// A file opened without sharing: while it is open, no other TFileStream of any
// process can open it (an exclusive advisory lock where the platform has no
// sharing modes). The handle is closed by the destructor.
class TFileStream final : public TByteStream {
public:
    enum class TMode {
        Read,       // existing file, read only
        ReadWrite   // existing file, read and write
    };

    TFileStream(const std::string& path, TMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    void Seek(std::uint64_t position) override;
    std::uint64_t Position() const override { return m_position; }
    std::uint64_t Size() const override;
    void SetSize(std::uint64_t size) override;

    const std::string& Path() const { return m_path; }
    // Closes the file (and drops the lock) before the object goes; nothing
    // may be read or written after.
    void Close() noexcept;

private:
    [[noreturn]] void Fail(const char* what, int error) const;

    std::string m_path;
    int m_handle = -1;
    std::uint64_t m_position = 0;
};

// The new content of a file being replaced, as a stream; a failed write is an
// EStreamWriteError like a full disk. The caller commits the replacement.
class TReplacementStream final : public TByteStream {
public:
    explicit TReplacementStream(TFileReplacement& file) : m_file(file) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;
    void Seek(std::uint64_t position) override { m_position = position; }
    std::uint64_t Position() const override { return m_position; }
    std::uint64_t Size() const override { return m_file.Size(); }
    void SetSize(std::uint64_t size) override;

private:
    TFileReplacement& m_file;
    std::uint64_t m_position = 0;
};

// Copies the stream's bytes from its position to its end.
void CopyToEnd(TByteStream& from, TByteStream& to);

bool FileExists(const std::string& path);
