/*
 * Builds containers in memory and reads them back, lists a folder as a map of names to contents,
 * and runs code in a child process or with fewer rights. ContainerBytes and ContainerMembers are
 * the two directions of one trip through TCompLHA, and both keep the member order. BecomeNobody
 * cannot be undone, so on POSIX it belongs inside a body given to RunInChild.
 */
#include "labfile_test_support.h"

#include "byte_stream.h"
#include "comp_lha.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <stdexcept>

namespace labfile_test {

std::string ContainerBytes(const TMembers& members)
{
    TCompLHA lha;
    TMemoryStream archive;
    for (const auto& [name, bytes] : members) {
        TMemoryStream source(bytes);
        lha.AppendMember(archive, source, colh5, name);
    }
    return archive.Bytes();
}

TMembers ContainerMembers(const std::string& bytes)
{
    TMemoryStream archive(bytes);
    TCompLHA lha;
    lha.ScanArchive(archive);
    TMembers members;
    for (const std::string& name : lha.MemberNames()) {
        TMemoryStream member;
        // The scan and the extractions share one stream, so it is put back to the start for each
        // member.
        archive.Seek(0);
        lha.ExtractMemberToStream(archive, member, name);
        members.emplace_back(name, member.Bytes());
    }
    return members;
}

std::map<std::string, std::string> FolderSnapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        // A FIFO or a device is never read: it could block or never end.
        files[name] = entry.is_directory()       ? "<dir>"
                      : entry.is_fifo()          ? "<fifo>"
                      : entry.is_symlink()       ? "<link>"
                      : !entry.is_regular_file() ? "<device>"
                                                 : archive_test::ReadFile(entry.path().string());
    }
    return files;
}

#ifdef _WIN32

bool RunningAsRoot() { return false; }

// Windows has no fork. The body runs here, with a handle of its own to every
// file it opens, which is what a lock or a share mode is checked against.
int RunInChild(const std::function<int()>& body)
{
    try {
        return body();
    } catch (...) {
        return 99;
    }
}

void BecomeNobody() { throw std::runtime_error("Windows has no user nobody to become"); }

bool FoldersAboveOpenToAll(const std::filesystem::path&) { return false; }

#else

bool RunningAsRoot() { return ::geteuid() == 0; }

int RunInChild(const std::function<int()>& body)
{
    // Text still buffered at the fork would exist in both processes and could be written twice.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        // This value stays when body throws, and the exception must not unwind into the child's
        // copy of the test runner.
        int code = 99;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    // Exit code 3 gives 3, while signal 9 gives 128 + 9 = 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void BecomeNobody()
{
    // The group goes first, because after setuid the process no longer has the right to change it.
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        ::_exit(98);
}

bool FoldersAboveOpenToAll(const std::filesystem::path& folder)
{
    // The folder itself is not checked. The root is its own parent, so an absolute path needs the
    // break to end the loop.
    for (std::filesystem::path p = folder.parent_path(); !p.empty(); p = p.parent_path()) {
        struct stat info {};
        if (::stat(p.c_str(), &info) != 0 || (info.st_mode & S_IXOTH) == 0)
            return false;
        if (p == p.root_path())
            break;
    }
    return true;
}

#endif

} // namespace labfile_test
