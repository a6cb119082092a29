#include "compound_file.h"

#include <stdexcept>
#include <vector>

namespace xls {
namespace {

constexpr std::uint64_t kSectorSize = 512;
constexpr std::uint64_t kEntriesPerSector = kSectorSize / 4; // 128 sector numbers
constexpr std::uint64_t kHeaderDifatEntries = 109;
constexpr std::uint64_t kDirectoryEntrySize = 128;

// Sector numbers with a meaning of their own.
constexpr std::uint32_t kDifatSector = 0xFFFFFFFC;
constexpr std::uint32_t kFatSector = 0xFFFFFFFD;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;

// Where each part goes. The stream comes first, from sector 0, then the
// directory, the allocation table and the sectors that continue its list.
struct TLayout {
    std::uint64_t StreamSectors = 0;
    std::uint64_t FatSectors = 0;
    std::uint64_t DifatSectors = 0;

    std::uint64_t Directory() const { return StreamSectors; }
    std::uint64_t FirstFat() const { return StreamSectors + 1; }
    std::uint64_t FirstDifat() const { return FirstFat() + FatSectors; }
    std::uint64_t Total() const { return FirstDifat() + DifatSectors; }
};

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) { return (a + b - 1) / b; }

// The table describes its own sectors and those of its list, so their counts
// are found together: each pass can only grow them, and they settle at once
// when one more table sector covers the sectors it adds.
TLayout Plan(std::uint64_t streamSize)
{
    TLayout layout;
    layout.StreamSectors = CeilDiv(streamSize, kSectorSize);
    for (;;) {
        const std::uint64_t fat = CeilDiv(layout.Total(), kEntriesPerSector);
        const std::uint64_t difat =
            fat > kHeaderDifatEntries ? CeilDiv(fat - kHeaderDifatEntries, kEntriesPerSector - 1) : 0;
        if (fat == layout.FatSectors && difat == layout.DifatSectors)
            return layout;
        layout.FatSectors = fat;
        layout.DifatSectors = difat;
    }
}

class TBytes {
public:
    explicit TBytes(std::string& out) : m_out(out) {}
    void U8(std::uint8_t v) { m_out.push_back(static_cast<char>(v)); }
    void U16(std::uint16_t v)
    {
        U8(static_cast<std::uint8_t>(v & 0xFF));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void U32(std::uint32_t v)
    {
        U16(static_cast<std::uint16_t>(v & 0xFFFF));
        U16(static_cast<std::uint16_t>(v >> 16));
    }
    void U64(std::uint64_t v)
    {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Zeros(std::size_t n) { m_out.append(n, '\0'); }
    // Fills the current sector up with `fill` bytes.
    void PadSector(char fill = '\0')
    {
        const std::size_t rest = m_out.size() % kSectorSize;
        if (rest != 0)
            m_out.append(kSectorSize - rest, fill);
    }

private:
    std::string& m_out;
};

std::uint32_t Sector(std::uint64_t n) { return static_cast<std::uint32_t>(n); }

void Header(TBytes& out, const TLayout& layout)
{
    static const std::uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    for (const std::uint8_t b : signature)
        out.U8(b);
    out.Zeros(16);          // class id
    out.U16(0x003E);        // minor version
    out.U16(0x0003);        // major version: 512-byte sectors
    out.U16(0xFFFE);        // little-endian
    out.U16(9);             // sector size 2^9
    out.U16(6);             // mini sector size 2^6
    out.Zeros(6);
    out.U32(0);             // directory sectors: always 0 in version 3
    out.U32(Sector(layout.FatSectors));
    out.U32(Sector(layout.Directory()));
    out.U32(0);             // transactions: none
    out.U32(static_cast<std::uint32_t>(kCompoundMinStreamSize));
    out.U32(kEndOfChain);   // no mini allocation table
    out.U32(0);
    out.U32(layout.DifatSectors > 0 ? Sector(layout.FirstDifat()) : kEndOfChain);
    out.U32(Sector(layout.DifatSectors));
    for (std::uint64_t i = 0; i < kHeaderDifatEntries; ++i)
        out.U32(i < layout.FatSectors ? Sector(layout.FirstFat() + i) : kFreeSector);
}

void DirectoryEntry(TBytes& out, const std::u16string& name, std::uint8_t type, std::uint32_t child,
                    std::uint32_t start, std::uint64_t size)
{
    for (const char16_t c : name)
        out.U16(c);
    out.Zeros(64 - 2 * name.size());
    out.U16(static_cast<std::uint16_t>(2 * (name.size() + 1))); // with the terminating zero
    out.U8(type);
    out.U8(1);              // black: each entry is alone in its tree
    out.U32(kNoEntry);      // left sibling
    out.U32(kNoEntry);      // right sibling
    out.U32(child);
    out.Zeros(16 + 4 + 8 + 8); // class id, state bits, creation and modification times
    out.U32(start);
    out.U64(size);
}

void UnusedDirectoryEntry(TBytes& out)
{
    out.Zeros(68);
    out.U32(kNoEntry);
    out.U32(kNoEntry);
    out.U32(kNoEntry);
    out.Zeros(kDirectoryEntrySize - 80);
}

} // namespace

std::string BuildCompoundFile(const std::u16string& name, std::string_view stream)
{
    if (name.empty() || name.size() > 31)
        throw std::runtime_error("internal error: a compound file's stream name has 1 to 31 characters");
    if (stream.size() < kCompoundMinStreamSize)
        throw std::runtime_error("internal error: a stream of under 4096 bytes needs a mini stream");
    if (stream.size() > kCompoundMaxStreamSize)
        throw std::runtime_error("The workbook is larger than the 4 GiB an Excel 97-2003 file can hold.");

    const TLayout layout = Plan(stream.size());
    std::string file;
    file.reserve(static_cast<std::size_t>((1 + layout.Total()) * kSectorSize));
    TBytes out(file);
    Header(out, layout);

    file.append(stream);
    out.PadSector();

    DirectoryEntry(out, u"Root Entry", 5, 1, kEndOfChain, 0);
    DirectoryEntry(out, name, 2, kNoEntry, 0, stream.size());
    for (std::uint64_t i = 2; i < kSectorSize / kDirectoryEntrySize; ++i)
        UnusedDirectoryEntry(out);

    // The allocation table: the stream's chain, the directory's single
    // sector, then the table's and its list's own sectors.
    for (std::uint64_t s = 0; s + 1 < layout.StreamSectors; ++s)
        out.U32(Sector(s + 1));
    out.U32(kEndOfChain);
    out.U32(kEndOfChain);
    for (std::uint64_t i = 0; i < layout.FatSectors; ++i)
        out.U32(kFatSector);
    for (std::uint64_t i = 0; i < layout.DifatSectors; ++i)
        out.U32(kDifatSector);
    out.PadSector('\xFF'); // free sectors

    // The list of table sectors beyond the header's: 127 per sector, the
    // last number of each leading to the next.
    for (std::uint64_t d = 0; d < layout.DifatSectors; ++d) {
        for (std::uint64_t i = 0; i < kEntriesPerSector - 1; ++i) {
            const std::uint64_t fat = kHeaderDifatEntries + d * (kEntriesPerSector - 1) + i;
            out.U32(fat < layout.FatSectors ? Sector(layout.FirstFat() + fat) : kFreeSector);
        }
        out.U32(d + 1 < layout.DifatSectors ? Sector(layout.FirstDifat() + d + 1) : kEndOfChain);
    }

    if (file.size() != (1 + layout.Total()) * kSectorSize)
        throw std::runtime_error("internal error: the compound file's sectors do not add up");
    return file;
}

} // namespace xls
