// Scans arbitrary bytes as a container and expands every member it lists; also
// feeds the bytes to each decoder directly. Nothing may crash, hang or hand a
// destination more than the member's expanded size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "comp_lha.h"

namespace {

// Keeps nothing; a full disk after 16 MiB bounds the work per input.
class TBoundedSink final : public TByteStream {
public:
    std::size_t Read(void*, std::size_t) override { return 0; }
    void Write(const void*, std::size_t count) override
    {
        if (m_size + count > (16u << 20))
            throw EStreamWriteError("sink full");
        m_size += count;
    }
    void Seek(std::uint64_t) override {}
    std::uint64_t Position() const override { return m_size; }
    std::uint64_t Size() const override { return m_size; }
    void SetSize(std::uint64_t size) override { m_size = size; }

private:
    std::uint64_t m_size = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TMemoryStream archive(bytes);
    TCompLHA lha;
    try {
        lha.ScanArchive(archive);
    } catch (const EKalvunaError&) {
    }
    const auto& names = lha.MemberNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Extraction finds the first member of a name; later ones of the same name are unreachable.
        std::size_t first = 0;
        while (!CompLHASameName(names[first], names[i]))
            ++first;
        if (first != i)
            continue;
        TBoundedSink sink;
        try {
            lha.ExtractMemberToStream(archive, sink, names[i]);
        } catch (const EKalvunaError&) {
        }
        if (sink.Size() > lha.MemberInfos()[i].ExpandedSize)
            __builtin_trap();
    }

    const std::uint64_t expanded = 4 * std::uint64_t{size} + 64;
    for (std::uint8_t method = 0; method < std::size(kCompLHAMethods); ++method) {
        TCompLHAThreadSafety codec;
        TMemoryStream in(bytes);
        TBoundedSink sink;
        try {
            codec.Run(TCodecDirection::Expand, method, in, size, sink, expanded);
        } catch (const EKalvunaError&) {
        }
        if (sink.Size() > expanded)
            __builtin_trap();
    }
    return 0;
}
