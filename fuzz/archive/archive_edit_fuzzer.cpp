// Deletes from and adds to a copy of arbitrary bytes taken as a container, on
// disk. Whatever the bytes, a failed delete or add leaves the file exactly as
// it was and nothing else in its folder; a delete that succeeds keeps exactly
// the members that match no pattern; an add keeps every byte before the end
// marker it replaces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "comp_lha.h"

namespace {

const std::filesystem::path& Folder()
{
    static const std::filesystem::path folder = [] {
        const auto path = std::filesystem::temp_directory_path() / ("archive_edit_fuzzer." + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    static const bool cleanedAtExit = std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(Folder(), ignored);
    }) == 0;
    (void)cleanedAtExit;
    return folder;
}

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t EntriesIn(const std::filesystem::path& folder)
{
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path path = Folder() / "x.Kalvuna";
    Write(path, bytes);

    TCompLHA lha;
    lha.ArchiveName = path.string();
    bool scanned = false;
    try {
        scanned = lha.ScanArchive();
    } catch (const EKalvunaError&) {
    }
    const std::vector<std::string> names = lha.MemberNames();

    // Delete the members named like the first one (or all, for an empty list).
    const std::string pattern = names.empty() ? "*" : names.front();
    lha.FilesToProcess = {pattern};
    bool deleted = false;
    try {
        lha.DeleteMembers();
        deleted = true;
    } catch (const EKalvunaError&) {
    }
    Check(EntriesIn(Folder()) == 1);
    const std::string afterDelete = Read(path);
    if (!deleted) {
        Check(afterDelete == bytes);
    } else if (scanned) {
        std::vector<std::string> kept;
        for (const auto& name : names)
            if (!CompLHANameMatches(pattern, name))
                kept.push_back(name);
        TCompLHA check;
        check.ArchiveName = path.string();
        Check(check.ScanArchive());
        Check(check.MemberNames() == kept);
    }

    // Add a member to what the delete left, with the writable method the input's last byte picks.
    std::vector<TCompLHACompressionMethod> writable;
    for (const TCompLHAMethod& m : kCompLHAMethods)
        if (m.Encode)
            writable.push_back(static_cast<TCompLHACompressionMethod>(m.Index));
    const TCompLHACompressionMethod method = size > 0 ? writable[data[size - 1] % writable.size()] : colh5;
    lha.ArchiveType = size > 1 && (data[size - 2] & 1) ? caLHA : caLHARC;
    TMemoryStream source(bytes.substr(0, std::min<std::size_t>(size, 4096)));
    bool added = false;
    try {
        lha.AddStreamAsMember(path.string(), source, method, "Dir\\FUZZ.LAB");
        added = true;
    } catch (const EKalvunaError&) {
    }
    Check(EntriesIn(Folder()) == 1);
    const std::string afterAdd = Read(path);
    if (!added) {
        Check(afterAdd == afterDelete);
    } else {
        const std::size_t kept = !afterDelete.empty() && afterDelete.back() == '\0' ? afterDelete.size() - 1
                                                                                   : afterDelete.size();
        Check(afterAdd.size() > kept && afterAdd.compare(0, kept, afterDelete, 0, kept) == 0);
    }
    std::filesystem::remove(path);
    return 0;
}
