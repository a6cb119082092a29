#pragma once

// Files on disk in tests that run as root, for whom every file is writable:
// write failures through a child process without root's rights or a file-size
// limit that fails writes the way a full disk does; and a folder's contents.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "windows_api.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace test_support {

// The names in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
#ifdef _WIN32
        // UTF-8, as no narrow code page holds every name.
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
#else
        names.push_back(entry.path().filename().string());
#endif
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The file's number on its volume (the inode): a file renamed into place has
// a new one, a file written in place keeps its own.
inline std::uint64_t FileIdentity(const std::filesystem::path& path)
{
#ifdef _WIN32
    const HANDLE handle = ::CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle(handle, &info);
    if (handle != INVALID_HANDLE_VALUE)
        ::CloseHandle(handle);
    if (!known)
        throw std::runtime_error("no file " + path.string());
    return (std::uint64_t {info.nFileIndexHigh} << 32) | info.nFileIndexLow;
#else
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("no file " + path.string());
    return st.st_ino;
#endif
}

#ifndef _WIN32
// Runs `body` in a child process as the user "nobody" (when started as root);
// the result is the child's exit status, -1 when it did not end normally.
inline int RunUnprivileged(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            _exit(120);
        int code = 121;
        try {
            code = body();
        } catch (...) {
        }
        _exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// While it lives, the whole process acts with the rights of "nobody" (when it
// was started as root), for code that cannot run in a child process, such as
// widgets. Root's rights come back when it goes.
class TUnprivilegedScope {
public:
    TUnprivilegedScope() : m_wasRoot(::geteuid() == 0)
    {
        if (m_wasRoot && (::setegid(65534) != 0 || ::seteuid(65534) != 0))
            m_wasRoot = false;
    }
    ~TUnprivilegedScope()
    {
        if (m_wasRoot) {
            [[maybe_unused]] const int user = ::seteuid(0);
            [[maybe_unused]] const int group = ::setegid(0);
        }
    }
    TUnprivilegedScope(const TUnprivilegedScope&) = delete;
    TUnprivilegedScope& operator=(const TUnprivilegedScope&) = delete;

private:
    bool m_wasRoot;
};

// While it lives, no file of this process grows past `bytes`; a write beyond
// fails with EFBIG instead of raising SIGXFSZ.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) : PreviousHandler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, PreviousHandler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit m_previous {};
    void (*PreviousHandler_)(int);
};
#endif

} // namespace test_support
