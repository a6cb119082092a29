#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFileReplacement;

// Writes a zip archive (deflated members, no zip64) into a file being
// replaced. A member's bytes are streamed: Begin, any number of Write, End;
// the sizes and the checksum are filled into its header afterwards. Finish
// writes the central directory; the caller then commits the replacement.
//
// Members and the archive are limited to 4 GiB; going beyond raises an error
// rather than writing a damaged archive.
class TZipWriter {
public:
    // `level` is zlib's: 1 is fastest, 9 smallest.
    explicit TZipWriter(TFileReplacement& out, int level = 1);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void Begin(std::string_view name);
    void Write(std::string_view bytes);
    void End();
    // A whole member at once.
    void Add(std::string_view name, std::string_view bytes);
    void Finish();

private:
    struct TMember {
        std::string Name;
        std::uint32_t Crc = 0;
        std::uint64_t Compressed = 0;
        std::uint64_t Size = 0;
        std::uint64_t HeaderOffset = 0;
    };
    struct TStream;

    void Deflate(bool finish);
    void Put(std::string_view bytes);

    TFileReplacement& FOut;
    int FLevel;
    std::uint16_t FDosTime = 0;
    std::uint16_t FDosDate = 0;
    std::vector<TMember> FMembers;
    std::unique_ptr<TStream> FStream; // the member being written
    std::string FPending;             // bytes not yet handed to the compressor
    std::string FCompressed;          // the compressor's output buffer
    bool FFinished = false;
};
