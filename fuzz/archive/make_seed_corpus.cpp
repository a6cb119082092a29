// Writes the seed corpus of the archive fuzzer: small valid archives of every
// method and header kind. Run: archive_seed_corpus <folder>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "comp_lha.h"

namespace {

// The folder must already exist, since ofstream creates the file but no directories. Binary mode
// keeps the CR LF pairs and zero bytes of the archives as they are.
void Save(const std::string& folder, const std::string& name, const std::string& bytes)
{
    std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Appends the members in list order to one in-memory stream, all with the same method, and returns
// its bytes.
std::string Archive(TCompLHACompressionMethod method, TCompLHAArchiveType type,
                    const std::initializer_list<std::pair<std::string, std::string>>& members)
{
    TCompLHA lha;
    lha.ArchiveType = type;
    TMemoryStream archive;
    for (const auto& [name, content] : members) {
        TMemoryStream source(content);
        lha.AppendMember(archive, source, method, name);
    }
    return archive.Bytes();
}

// The text depends on n alone, so each run writes the same seeds. Line i = 30, for example, is
// "L2;P4;Nitrat;110;mg/l", as 30 * 37 = 1110 and 1110 % 1000 = 110.
std::string Text(std::size_t n)
{
    std::string s;
    for (unsigned i = 0; s.size() < n; ++i)
        s += "L" + std::to_string(i % 7) + ";P" + std::to_string(i % 13) + ";Nitrat;" + std::to_string(i * 37 % 1000) + ";mg/l\r\n";
    // Whole lines were appended, so s may be longer than n; the cut can fall inside the last line.
    s.resize(n);
    return s;
}

// Byte frequencies that grow like the Fibonacci numbers give the rarest bytes
// the longest Huffman codes, 13 to 16 bits; the order is shuffled so that few
// matches hide the literals.
std::string FibonacciBytes()
{
    std::string s;
    std::uint64_t a = 1, b = 1;
    for (int symbol = 0; symbol < 22; ++symbol) {
        // 'A' and 'B' come once, 'C' twice, 'D' three times, up to 'V' with 17711 copies: 46367
        // bytes in all.
        s.append(static_cast<std::size_t>(a), static_cast<char>('A' + symbol));
        const std::uint64_t next = a + b;
        a = b;
        b = next;
    }
    std::uint32_t state = 12345;
    for (std::size_t i = s.size() - 1; i > 0; --i) {
        state = state * 1103515245u + 12345u;
        // The fixed start value gives the same shuffle on every run. The shift drops the low bits,
        // which repeat after short periods in a generator modulo 2^32.
        std::swap(s[i], s[(state >> 8) % (i + 1)]);
    }
    return s;
}

// A level-0 header by hand, for the method our encoder cannot write.
std::string RleArchive()
{
    // 0x94 followed by 6 makes the preceding B a run of six; 0x94 followed by 0 stands for the
    // byte 0x94 itself. The literal is split before "C" because C is a hex digit and would be read
    // as part of \x06.
    const std::string packed = "AB\x94\x06" "C\x94";
    const std::string content = std::string("A") + std::string(6, 'B') + "C\x94";
    // The closing zero is added separately, since a string built from a plain literal ends at the
    // first zero byte.
    std::string packedFull = packed + std::string(1, '\0');
    unsigned crc = 0;
    for (const char ch : content) {
        crc ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    std::string h(22, '\0');
    // The header size leaves out its first two bytes: 22 fixed + 5 name + 2 CRC - 2 = 27.
    h[0] = static_cast<char>(22 + 5);
    h.replace(2, 5, "-rle-");
    // Only the low bytes of the two sizes are set, which is enough for 7 packed and 9 expanded
    // bytes.
    h[7] = static_cast<char>(packedFull.size());
    h[11] = static_cast<char>(content.size());
    h[19] = 0x20;
    h[21] = 5;
    h += "R.TXT";
    h += static_cast<char>(crc & 0xFF);
    h += static_cast<char>(crc >> 8);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h.size(); ++i)
        sum += static_cast<unsigned char>(h[i]);
    // The checksum covers everything from offset 2, so it can only be taken once the name and CRC
    // are in place.
    h[1] = static_cast<char>(sum & 0xFF);
    return h + packedFull + std::string(1, '\0');
}

std::string QzraArchive()
{
    // The explicit length 5 goes with the literal; 16 zero bytes follow, making 21 before the
    // entry.
    std::string s = std::string("QZRA\x1A", 5) + std::string(16, '\0');
    s[12] = 1;
    const std::string name = "OLD.TXT";
    const std::string content = "stored in the older format";
    std::string h(25, '\0');
    h[0] = static_cast<char>(name.size());
    // The content is stored unpacked, so both size fields hold the same 26.
    h[8] = h[12] = static_cast<char>(content.size());
    unsigned sum = 0;
    for (const char ch : content)
        sum += static_cast<unsigned char>(ch);
    // This is the plain sum of the content bytes, low byte first, not a CRC as in the -rle-
    // header.
    h[17] = static_cast<char>(sum & 0xFF);
    h[18] = static_cast<char>(sum >> 8);
    return s + h + name + content;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: archive_seed_corpus FOLDER\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    Save(folder, "lh5_level0.lzh", Archive(colh5, caLHARC, {{"Probe.LAB", Text(3000)}, {"Probe.LA2", "[General]\r\nName=Probe\r\n"}}));
    // Runs of 600 and 300 equal bytes exceed the longest lh5 match of 256, so each needs more than
    // one match.
    Save(folder, "lh5_long_runs.lzh", Archive(colh5, caLHARC, {{"RUNS.BIN", std::string(600, '\0') + std::string(300, 'x') + Text(400)}}));
    Save(folder, "lh5_empty_and_stored.lzh", Archive(colh5, caLHARC, {{"EMPTY", ""}, {"ONE", "1"}}));
    Save(folder, "lh1_level0.lzh", Archive(colh1, caLHARC, {{"Probe.LAB", Text(2000)}}));
    Save(folder, "lh0_level0.lzh", Archive(colh0, caLHARC, {{"Probe.LAB", Text(200)}}));
    Save(folder, "lh5_level1_directory.lzh", Archive(colh5, caLHA, {{"Daten\\Probe.LAB", Text(1500)}, {"Plain.TXT", "plain"}}));
    Save(folder, "lh1_level1.lzh", Archive(colh1, caLHA, {{"Sub\\Dir\\A.TXT", Text(700)}}));
    Save(folder, "rle_level0.lzh", RleArchive());
    Save(folder, "lh5_long_codes.lzh", Archive(colh5, caLHARC, {{"CODES.BIN", FibonacciBytes()}}));
    // Past 32768 symbols the adaptive lh1 tree is rebuilt.
    Save(folder, "lh1_tree_rebuild.lzh", Archive(colh1, caLHARC, {{"LONG.LAB", Text(60000)}}));
    Save(folder, "qzra_multi_file.bin", QzraArchive());
    return 0;
}
