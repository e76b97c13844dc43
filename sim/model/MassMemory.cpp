// Instrument paths resolved inside the storage folder, and the file and
// folder operations of MMEMory with their SCPI errors.

#include "sim/model/MassMemory.h"

#include "sim/core/ScpiErrors.h"
#include "toolkit/platform/NoFollowWrite.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

namespace Tollmark::Varnock::Sim
{
namespace fs = std::filesystem;

namespace
{
// Both slash kinds separate, and empty components vanish, so C:\a\\b/ gives C:, a and b.
std::vector<std::string> SplitComponents(std::string_view path)
{
    std::vector<std::string> parts;
    std::string current;
    for (char c : path)
    {
        if (c == '\\' || c == '/')
        {
            if (!current.empty())
                parts.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before the next
            // component is collected.
            current.clear();
        }
        else
            current.push_back(c);
    }
    if (!current.empty())
        parts.push_back(std::move(current));
    return parts;
}

// Whole components are compared, not characters, so /data/store2 is not inside /data/store, while
// the root itself counts as inside. Links are not followed here; the caller has to pass resolved
// paths.
bool IsInside(const fs::path& candidate, const fs::path& root)
{
    auto c = candidate.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++c)
        if (c == candidate.end() || *c != *r)
            return false;
    return true;
}

// Embedded quotes are doubled, so a"b becomes "a""b" and the list can still be split.
std::string QuoteInList(std::string_view text)
{
    std::string out = "\"";
    for (char c : text)
    {
        out.push_back(c);
        if (c == '"')
            out.push_back('"');
    }
    return out + "\"";
}
} // namespace

// current_ is set before the body runs because Resolve() splits it on every call that gets past
// its first checks.
MassMemory::MassMemory(const fs::path& storage) : current_(kUserFolder)
{
    fs::create_directories(storage);
    // The folder has to exist before canonical() can resolve it. Keeping the root free of links
    // lets IsInside() compare it with link-resolved paths.
    root_ = fs::canonical(storage);
    MmemError ignored{};
    if (auto user = Resolve(kUserFolder, ignored))
        fs::create_directories(user->host);
}

// The file operations here go through this function first. It turns an instrument path into its
// normalised instrument form and its host path, with the drive letter as a folder under the root:
// with D:\data current, x\y becomes D:\data\x\y and root/D/data/x/y. The error is written only on
// failure.
std::optional<MassMemory::Resolved> MassMemory::Resolve(std::string_view path,
                                                        MmemError& error) const
{
    if (path.empty())
    {
        error = {FileNameError, "empty path"};
        return std::nullopt;
    }
    for (char c : path)
        if (static_cast<unsigned char>(c) < 0x20)
        {
            error = {FileNameError, "control character in path"};
            return std::nullopt;
        }

    std::string drive;
    std::vector<std::string> parts;
    const bool hasDrive =
        path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    const std::vector<std::string> current = SplitComponents(current_);
    if (hasDrive)
    {
        // Upper case makes c: and C: the same host folder.
        drive =
            std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))));
        // A path with a drive starts at that drive's root even without a slash: C:data means
        // C:\data, whatever the current folder is.
        path.remove_prefix(2);
    }
    else
    {
        drive = current.front().substr(0, 1);
        if (path.front() != '\\' && path.front() != '/')
            parts.assign(current.begin() + 1, current.end()); // relative to the current folder
    }
    for (std::string& part : SplitComponents(path))
    {
        if (part == ".")
            continue;
        // A parent step is refused even where it would stay inside, as in a\..\b. A colon is
        // refused because a component with its own drive could replace the host path when appended
        // on Windows.
        if (part == ".." || part.find(':') != std::string::npos)
        {
            error = {FileNameError, "path leaves the storage folder: " + std::string(path)};
            return std::nullopt;
        }
        parts.push_back(std::move(part));
    }

    Resolved r;
    r.instrument = drive + ":";
    r.host = root_ / drive;
    for (const std::string& part : parts)
    {
        r.instrument += "\\" + part;
        r.host /= part;
    }
    // A bare drive keeps a trailing backslash, so C: is reported as C:\.
    if (parts.empty())
        r.instrument += "\\";

    // Links may point anywhere: the path with every existing link followed
    // must still lie inside the storage folder.
    std::error_code ec;
    // The weak form accepts components that do not exist yet, which new files and folders need.
    // Only the check uses the resolved path; the returned host path keeps its links, so that the
    // delete operations can recognise one.
    const fs::path real = fs::weakly_canonical(r.host, ec);
    if (ec || !IsInside(real, root_))
    {
        error = {FileNameError, "path leaves the storage folder: " + r.instrument};
        return std::nullopt;
    }
    return r;
}

// Existence is not checked, only whether the path resolves. As in the operations below, an empty
// result means success.
std::optional<MmemError> MassMemory::CheckName(std::string_view path) const
{
    MmemError error{};
    if (!Resolve(path, error))
        return error;
    return std::nullopt;
}

std::optional<MmemError> MassMemory::ChangeDirectory(std::string_view path)
{
    MmemError error{};
    auto r = Resolve(path, error);
    if (!r)
        return error;
    std::error_code ec;
    if (!fs::is_directory(r->host, ec))
        return MmemError{FileNameNotFound, r->instrument};
    // This is reached only after the folder check, so a failed change keeps the old folder. The
    // normalised form also guarantees the leading drive that Resolve() relies on.
    current_ = r->instrument;
    if (current_.size() > 3 && current_.back() == '\\')
        current_.pop_back();
    return std::nullopt;
}

std::optional<MmemError> MassMemory::MakeDirectory(std::string_view path)
{
    MmemError error{};
    auto r = Resolve(path, error);
    if (!r)
        return error;
    std::error_code ec;
    // Missing parents are created too, and a folder that already exists is not an error.
    fs::create_directories(r->host, ec);
    if (ec)
        return MmemError{MassStorageError, r->instrument + ": " + ec.message()};
    return std::nullopt;
}

std::optional<MmemError> MassMemory::RemoveDirectory(std::string_view path)
{
    MmemError error{};
    auto r = Resolve(path, error);
    if (!r)
        return error;
    std::error_code ec;
    // The status of the entry itself is read, so a link to a folder is reported as not found
    // instead of being removed.
    if (!fs::is_directory(fs::symlink_status(r->host, ec)))
        return MmemError{FileNameNotFound, r->instrument};
    // Only an empty folder can be removed. A false result without an error code means the entry
    // was already gone, hence the substitute text.
    if (!fs::remove(r->host, ec) || ec)
        return MmemError{MassStorageError,
                         r->instrument + ": " + (ec ? ec.message() : "not removed")};
    return std::nullopt;
}

std::optional<MmemError> MassMemory::WriteFile(std::string_view path, std::string_view bytes)
{
    MmemError error{};
    auto r = Resolve(path, error);
    if (!r)
        return error;
    std::error_code ec;
    // Unlike MakeDirectory(), writing does not create missing parents.
    if (!fs::is_directory(r->host.parent_path(), ec))
        return MmemError{FileNameNotFound, "folder of " + r->instrument};
    namespace Platform = Tollmark::Varnock::Toolkit::Platform;
    // A link placed at the file name itself is never written through.
    const Platform::FileWrite written = Platform::WriteFileWithoutFollowing(r->host, bytes);
    if (written == Platform::FileWrite::NotOpened)
        return MmemError{MassStorageError, r->instrument + ": cannot be written"};
    if (written == Platform::FileWrite::WriteFailed)
        return MmemError{MassStorageError, r->instrument + ": write failed"};
    return std::nullopt;
}

std::optional<MmemError> MassMemory::ReadFile(std::string_view path,
                                              const std::function<char*(std::size_t size)>& room,
                                              std::size_t& read) const
{
    // The count is cleared first, so it is zero after any failure reported below.
    read = 0;
    MmemError error{};
    auto r = Resolve(path, error);
    if (!r)
        return error;
    std::error_code ec;
    if (!fs::is_regular_file(r->host, ec))
        return MmemError{FileNameNotFound, r->instrument};
    // One read of the whole file straight into the room the caller gives.
    std::ifstream in(r->host, std::ios::binary);
    const auto size = fs::file_size(r->host, ec);
    if (ec || !in)
        return MmemError{MassStorageError, r->instrument + ": cannot be read"};
    // The caller's function runs once, after the checks have passed, and has to return space for
    // at least this many bytes.
    char* into = room(static_cast<std::size_t>(size));
    in.read(into, static_cast<std::streamsize>(size));
    // The count of bytes really read is reported, which is smaller than the requested size if the
    // file shrank in between.
    read = static_cast<std::size_t>(in.gcount());
    return std::nullopt;
}

std::optional<MmemError> MassMemory::DeleteFile(std::string_view path)
{
    MmemError error{};
    auto r = Resolve(path, error);
    if (!r)
        return error;
    std::error_code ec;
    // A link is not a regular file in this test, so it is reported as not found, although
    // ReadFile() would follow it.
    if (!fs::is_regular_file(fs::symlink_status(r->host, ec)))
        return MmemError{FileNameNotFound, r->instrument};
    fs::remove(r->host, ec);
    if (ec)
        return MmemError{MassStorageError, r->instrument + ": " + ec.message()};
    return std::nullopt;
}

std::optional<MmemError> MassMemory::Catalog(std::string_view path, bool withTypes,
                                             std::string& out) const
{
    MmemError error{};
    // Resolve() refuses an empty path, so here it is replaced by the current folder.
    auto r = Resolve(path.empty() ? std::string_view(current_) : path, error);
    if (!r)
        return error;
    std::error_code ec;
    if (!fs::is_directory(r->host, ec))
        return MmemError{FileNameNotFound, r->instrument};
    std::vector<std::pair<std::string, std::string>> items;
    std::uintmax_t used = 0;
    for (const auto& entry : fs::directory_iterator(r->host, ec))
    {
        const bool dir = entry.is_directory(ec);
        const std::uintmax_t size = dir ? 0 : entry.file_size(ec);
        if (!dir)
            used += size;
        // A file of 120 bytes reads data.bin,BIN,120 with types and data.bin,,120 without; the
        // empty field keeps the size in third place. Folders report size 0.
        std::string item = entry.path().filename().string() + "," +
                           (withTypes ? (dir ? "DIR" : "BIN") : "") + "," + std::to_string(size);
        items.emplace_back(entry.path().filename().string(), std::move(item));
    }
    // Directory iteration has no defined order, so sorting by name makes the answer repeatable.
    std::sort(items.begin(), items.end());
    // The room an unprivileged writer has left (0 when it cannot be told).
    const fs::space_info room = fs::space(root_, ec);
    const unsigned long long freeBytes = ec ? 0 : static_cast<unsigned long long>(room.available);
    // The answer is built only after the folder check, so an error leaves out untouched. Files of
    // 100 and 20 bytes start it with 120, then the free space, then one quoted item per entry.
    out = std::to_string(used) + "," + std::to_string(freeBytes);
    for (const auto& [name, item] : items)
    {
        out += ',';
        out += QuoteInList(item);
    }
    return std::nullopt;
}

} // namespace Tollmark::Varnock::Sim
