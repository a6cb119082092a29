#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TFileReplacement;

// A zip archive of deflated members, written with zlib. A member's bytes are
// streamed: Begin, any number of Write, End. The archive is put together in
// memory (it is the compressed size) and written into the replacement by
// Finish; the caller then commits the replacement.
//
// No ZIP64: a member or an archive that outgrows the 32-bit fields of the
// format is refused with EKalvunaError before anything is written. Every
// member carries the same fixed time, 1 January 1980 (as in the workbooks
// Excel writes), so the same members give the same bytes.
class TZipWriter {
public:
    // `level` is zlib's: 1 is fastest, 9 smallest.
    explicit TZipWriter(TFileReplacement& out, int level = 1);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // `name` is UTF-8; a name that is not plain ASCII is marked as such.
    void Begin(std::string_view name);
    void Write(std::string_view bytes);
    void End();
    // A whole member at once.
    void Add(std::string_view name, std::string_view bytes);
    void Finish();

private:
    struct TEntry {
        std::string Name;
        std::uint16_t Flags = 0;
        std::uint32_t Crc = 0;
        std::uint64_t CompressedSize = 0;
        std::uint64_t Size = 0;
        std::uint64_t HeaderOffset = 0;
    };
    struct TDeflate; // zlib's state of the member being written

    void Deflate(std::string_view bytes, bool last);

    TFileReplacement& m_out;
    int m_level;
    std::string m_archive;           // the archive so far
    std::vector<TEntry> m_entries;   // the members written, the open one last
    std::unique_ptr<TDeflate> m_member; // set while a member is open
    bool m_finished = false;
};

// Refuses, with a message naming `what`, a size or offset that does not fit
// the 32-bit fields of a zip archive without ZIP64 (whose marker, all bits
// set, is kept clear too).
void CheckZipField(std::uint64_t value, const char* what);
