#pragma once

// Write failures for tests that run as root, for whom every file is writable:
// a child process without root's rights, and a file-size limit that makes
// writes fail the way a full disk does.
#include <csignal>
#include <functional>

#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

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

// While it lives, no file of this process grows past `bytes`; a write beyond
// fails with EFBIG instead of raising SIGXFSZ.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) : PreviousHandler_(std::signal(SIGXFSZ, SIG_IGN))
    {
        ::getrlimit(RLIMIT_FSIZE, &Previous_);
        rlimit limit = Previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &Previous_);
        std::signal(SIGXFSZ, PreviousHandler_);
    }
    TFileSizeLimit(const TFileSizeLimit&) = delete;
    TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;

private:
    rlimit Previous_ {};
    void (*PreviousHandler_)(int);
};

} // namespace test_support
