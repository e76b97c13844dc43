#pragma once

// A file that one process holds with an exclusive advisory lock (flock) for
// as long as it keeps it open: the lock ends with the holder, however that
// ends (a kill included), so others can tell a live owner from a gone one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Tollmark::Varnock::Toolkit::Platform
{

class LockedFileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class LockedFile
{
public:
    // Creates `path` (which must not exist yet) and locks it.
    static LockedFile CreateNew(const std::filesystem::path& path);
    // Opens `path` for reading and writing and locks it; nothing when the
    // file is gone or someone else holds its lock (in this process or another).
    static std::optional<LockedFile> TryLock(const std::filesystem::path& path);

    LockedFile(LockedFile&& other) noexcept;
    LockedFile& operator=(LockedFile&& other) noexcept;
    LockedFile(const LockedFile&) = delete;
    LockedFile& operator=(const LockedFile&) = delete;
    ~LockedFile(); // closes the file, which ends the lock

    // Writes all of `bytes` at the end, with one write() unless the system
    // takes less. A write that fails (disk full, file size limit) is cut
    // off again, so the file ends where it ended before, and throws.
    void Append(std::string_view bytes);
    // The whole content.
    std::string ReadAll() const;
    // Up to `length` bytes from `offset` into `into` (fewer only at the
    // file's end); safe while another thread appends.
    std::size_t ReadAt(std::size_t offset, char* into, std::size_t length) const;
    // Gives the file another name (replacing what had that name); it stays locked.
    void RenameTo(const std::filesystem::path& path);
    // True while `path` still names this file (not removed or replaced).
    bool IsAt(const std::filesystem::path& path) const;

private:
    explicit LockedFile(int fd, std::filesystem::path path);

    int fd_ = -1;
    std::filesystem::path path_; // for messages
};

} // namespace Tollmark::Varnock::Toolkit::Platform
