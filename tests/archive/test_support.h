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
    std::string File(const std::string& name) const { return (Path_ / name).string(); }
    const std::filesystem::path& Path() const { return Path_; }

private:
    std::filesystem::path Path_;
};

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
    std::vector<bool> Bits_;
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
TProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingDirectory = {});

} // namespace archive_test

#include "byte_stream.h"

namespace archive_test {

// Counts what is written and keeps nothing; refuses writes past a limit the
// way a full disk does.
class TCountingSink final : public TByteStream {
public:
    explicit TCountingSink(std::uint64_t limit = UINT64_MAX) : Limit_(limit) {}
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void*, std::size_t count) override
    {
        if (Size_ + count > Limit_)
            throw EStreamWriteError("sink full");
        Position_ += count;
        Size_ = std::max(Size_, Position_);
    }
    void Seek(std::uint64_t position) override { Position_ = position; }
    std::uint64_t Position() const override { return Position_; }
    std::uint64_t Size() const override { return Size_; }
    void SetSize(std::uint64_t size) override { Size_ = size; }

private:
    std::uint64_t Limit_;
    std::uint64_t Position_ = 0;
    std::uint64_t Size_ = 0;
};

// A memory stream that refuses to grow beyond a size, like a full disk.
class TFullDiskStream final : public TByteStream {
public:
    TFullDiskStream(std::string bytes, std::uint64_t capacity) : Inner_(std::move(bytes)), Capacity_(capacity) {}
    std::size_t Read(void* b, std::size_t n) override { return Inner_.Read(b, n); }
    void Write(const void* b, std::size_t n) override
    {
        if (Inner_.Position() + n > Capacity_)
            throw EStreamWriteError("No space left on device");
        Inner_.Write(b, n);
    }
    void Seek(std::uint64_t p) override { Inner_.Seek(p); }
    std::uint64_t Position() const override { return Inner_.Position(); }
    std::uint64_t Size() const override { return Inner_.Size(); }
    void SetSize(std::uint64_t s) override { Inner_.SetSize(s); }
    const std::string& Bytes() const { return Inner_.Bytes(); }

private:
    TMemoryStream Inner_;
    std::uint64_t Capacity_;
};

} // namespace archive_test
