#include "file_io.h"

#include "errors.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string PathText(const std::filesystem::path& path)
{
    const std::u8string u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

[[noreturn]] void ThrowWriteError(const std::filesystem::path& path, int error)
{
    throw EKalvunaError("The file \"" + PathText(path) + "\" could not be written: " +
                        std::system_category().message(error));
}

// An open temporary file that is removed again unless it was renamed into place.
class TTemporaryFile {
public:
    explicit TTemporaryFile(const std::filesystem::path& target) : FTarget(target)
    {
        static std::atomic<unsigned> counter{0};
        const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
        for (int attempt = 0; attempt < 100; ++attempt) {
            FPath = folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "-" +
                              std::to_string(counter++) + ".tmp");
            FHandle = ::open(FPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (FHandle >= 0 || errno != EEXIST)
                break;
        }
        if (FHandle < 0)
            ThrowWriteError(target, errno);
    }
    ~TTemporaryFile()
    {
        if (FHandle >= 0)
            ::close(FHandle);
        if (!FRenamed)
            ::unlink(FPath.c_str());
    }
    TTemporaryFile(const TTemporaryFile&) = delete;
    TTemporaryFile& operator=(const TTemporaryFile&) = delete;

    void Write(std::string_view bytes)
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(FHandle, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                ThrowWriteError(FTarget, errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void CommitOver(const std::filesystem::path& target)
    {
        struct stat old {};
        if (::stat(target.c_str(), &old) == 0)
            ::fchmod(FHandle, old.st_mode & 07777);
        if (::fsync(FHandle) != 0)
            ThrowWriteError(FTarget, errno);
        const int handle = FHandle;
        FHandle = -1;
        if (::close(handle) != 0)
            ThrowWriteError(FTarget, errno);
        if (::rename(FPath.c_str(), target.c_str()) != 0)
            ThrowWriteError(FTarget, errno);
        FRenamed = true;
    }

private:
    std::filesystem::path FTarget;
    std::filesystem::path FPath;
    int FHandle = -1;
    bool FRenamed = false;
};

} // namespace

bool TryReadWholeFile(const std::filesystem::path& path, std::string& bytes)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    const auto size = std::filesystem::file_size(path, error);
    bytes.clear();
    if (!error)
        bytes.reserve(static_cast<std::size_t>(size));
    char buffer[65536];
    while (in) {
        in.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
    }
    return !in.bad();
}

std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::string bytes;
    if (!TryReadWholeFile(path, bytes))
        throw EFailedToOpen("The file \"" + PathText(path) + "\" could not be read.");
    return bytes;
}

void ReplaceFileContents(const std::filesystem::path& path, const std::function<void(const TByteSink&)>& produce)
{
    std::filesystem::path target = path;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        target = std::filesystem::weakly_canonical(path, error);
        if (error)
            ThrowWriteError(path, error.value());
    }
    TTemporaryFile temporary(target);
    produce([&temporary](std::string_view bytes) { temporary.Write(bytes); });
    temporary.CommitOver(target);
}

void ReplaceFileContents(const std::filesystem::path& path, std::string_view bytes)
{
    ReplaceFileContents(path, [bytes](const TByteSink& sink) { sink(bytes); });
}
