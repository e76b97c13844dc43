// Linux form of ExclusiveFile.h: files created exclusively and without following a link
// (O_EXCL, O_NOFOLLOW), renamed into place and removed as names.
#include "toolkit/platform/ExclusiveFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Tollmark::Varnock::Toolkit::Platform
{

// Writes a whole file under a name that must be free, ready to be renamed to its final one. Create
// hands the open descriptor to the object, which owns it until Close. A failed Write leaves its
// reason in error_, and Close returns false while one is there, so checking Close before
// RenameIntoPlace covers the earlier writes too.
std::unique_ptr<ExclusiveFile> ExclusiveFile::Create(const std::filesystem::path& path,
                                                     std::string& error)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        error = errno == EEXIST ? "the name is taken (a file or a link is there)"
                                : std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<ExclusiveFile>(new ExclusiveFile(fd, path));
}

ExclusiveFile::~ExclusiveFile()
{
    // The result is dropped here, so call Close first to learn of a failure. The file stays under
    // its name.
    Close();
}

bool ExclusiveFile::Write(std::string_view bytes)
{
    if (fd_ < 0)
    {
        error_ = error_.empty() ? "the file is closed" : error_;
        return false;
    }
    while (!bytes.empty())
    {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error_ = n < 0 ? std::strerror(errno) : "nothing written";
            return false;
        }
        // A write may take only part: of 10 bytes with 4 taken, the last 6 go round again.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ExclusiveFile::Close()
{
    if (fd_ < 0)
        return error_.empty();
    const int closed = ::close(fd_);
    // Cleared even when close fails, since Linux has released the number by then and another file
    // may get it.
    fd_ = -1;
    if (closed != 0 && error_.empty())
        error_ = std::strerror(errno);
    return error_.empty();
}

bool RenameIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to,
                     std::string& error)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    error = std::strerror(errno);
    return false;
}

bool RemoveName(const std::filesystem::path& path)
{
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

} // namespace Tollmark::Varnock::Toolkit::Platform
