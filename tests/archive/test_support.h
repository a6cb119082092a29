#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace archive_test {

// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A path as the programs name it in messages: in the system's own form.
inline std::string ShownPath(const std::string& path)
{
    return std::filesystem::path(path).make_preferred().string();
}

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

// Test inputs: deterministic for a seed.
std::string RandomBytes(std::size_t n, std::uint32_t seed);
std::string CsvText(std::size_t n, std::uint32_t seed);
std::string BinaryWithRepeats(std::size_t n, std::uint32_t seed);

// CRC-16/ARC written out bit by bit, independent of the table in the archive.
std::uint16_t ReferenceCrc16(const std::string& bytes);

// Bits most significant first, as the LHA codecs read them.
class TBitBuilder {
public:
    TBitBuilder& Put(int bits, std::uint32_t value);
    std::string Bytes() const; // last byte padded with zero bits

private:
    std::vector<bool> m_bits;
};

// A member header built field by field for malformed archives; Bytes() fills
// in header size and checksum unless they were set explicitly.
struct THeaderSpec {
    std::string Method = "-lh0-";
    std::uint32_t Packed = 0;
    std::uint32_t Expanded = 0;
    std::uint32_t TimeStamp = 0;
    std::uint8_t Attribute = 0x20;
    std::uint8_t LevelByte = 0;
    std::string Name = "A.TXT";
    std::uint16_t Crc = 0;
    std::string ExtraAfterCrc;     // level 0: foreign bytes after the CRC
    char OsId = 'M';               // level 1
    std::vector<std::string> Extended; // level 1: type byte + data of each extended header
    int HeaderSizeOverride = -1;
    int ChecksumDelta = 0;
    int FirstNextSizeOverride = -1;
    bool PackedCountsExtended = true; // level 1: add the extended headers to the packed size

    std::string Bytes() const;
    int HeaderSize() const;
};

// One member with its data, ready to be joined into an archive.
std::string Member(THeaderSpec header, const std::string& packed, const std::string& content);

struct TProcessResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs a program with arguments (no shell), optionally in a working folder.
// Arguments and folder are UTF-8.
TProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingDirectory = {});

} // namespace archive_test

#include "byte_stream.h"

namespace archive_test {

// Counts what is written and keeps nothing; refuses writes past a limit the
// way a full disk does.
class TCountingSink final : public TByteStream {
public:
    explicit TCountingSink(std::uint64_t limit = UINT64_MAX) : m_limit(limit) {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void*, std::size_t count) override
    {
        if (m_size + count > m_limit)
            throw EStreamWriteError("sink full");
        m_position += count;
        m_size = std::max(m_size, m_position);
    }
    void Seek(std::uint64_t position) override { m_position = position; }
    std::uint64_t Position() const override { return m_position; }
    std::uint64_t Size() const override { return m_size; }
    void SetSize(std::uint64_t size) override { m_size = size; }

private:
    std::uint64_t m_limit;
    std::uint64_t m_position = 0;
    std::uint64_t m_size = 0;
};

// A memory stream that refuses to grow beyond a size, like a full disk.
class TFullDiskStream final : public TByteStream {
public:
    TFullDiskStream(std::string bytes, std::uint64_t capacity) : m_inner(std::move(bytes)), m_capacity(capacity) {}
    std::size_t Read(void* b, std::size_t n) override { return m_inner.Read(b, n); }
    void Write(const void* b, std::size_t n) override
    {
        if (m_inner.Position() + n > m_capacity)
            throw EStreamWriteError("No space left on device");
        m_inner.Write(b, n);
    }
    void Seek(std::uint64_t p) override { m_inner.Seek(p); }
    std::uint64_t Position() const override { return m_inner.Position(); }
    std::uint64_t Size() const override { return m_inner.Size(); }
    void SetSize(std::uint64_t s) override { m_inner.SetSize(s); }
    const std::string& Bytes() const { return m_inner.Bytes(); }

private:
    TMemoryStream m_inner;
    std::uint64_t m_capacity;
};

} // namespace archive_test
