#include "tests/support/processes/ChildLines.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace Tollmark::Varnock::Testing
{

using Toolkit::Platform::ChildProcess;
using namespace std::chrono_literals;

ChildProcess::LineHandler ChildLines::Collect()
{
    return [this](Stream stream, const std::string& line)
    {
        std::lock_guard lock(mutex_);
        (stream == Stream::Output ? output_ : error_).push_back(line);
        changed_.notify_all();
    };
}

bool ChildLines::WaitUntil(ChildProcess& child, Stream stream,
                           const std::function<bool(const Lines&)>& done,
                           std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    while (!done(Pick(stream)))
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // The handler is not told when a stream ends, so the end of the
        // child is looked for between the lines.
        if (changed_.wait_for(lock,
                              std::min<std::chrono::steady_clock::duration>(deadline - now, 50ms),
                              [&] { return done(Pick(stream)); }))
            return true;
        lock.unlock();
        const bool ended = child.WaitFor(0ms).has_value();
        lock.lock();
        if (ended)
            return done(Pick(stream));
    }
    return true;
}

std::optional<std::string>
ChildLines::WaitForLine(ChildProcess& child, Stream stream,
                        const std::function<bool(const std::string&)>& match,
                        std::chrono::milliseconds timeout)
{
    std::optional<std::string> found;
    WaitUntil(
        child, stream,
        [&](const Lines& lines)
        {
            for (const auto& line : lines)
                if (match(line))
                {
                    found = line;
                    return true;
                }
            return false;
        },
        timeout);
    return found;
}

ChildLines::Lines ChildLines::Of(Stream stream) const
{
    std::lock_guard lock(mutex_);
    return Pick(stream);
}

std::string ChildLines::Text(Stream stream) const
{
    std::string text;
    for (const auto& line : Of(stream))
        text += line + "\n";
    return text;
}

std::string FindOnPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    for (;;)
    {
        const auto colon = folders.find(':', start);
        const std::filesystem::path candidate =
            std::filesystem::path(folders.substr(start, colon - start)) / name;
        if (::access(candidate.string().c_str(), X_OK) == 0)
            return candidate.string();
        if (colon == std::string::npos)
            return {};
        start = colon + 1;
    }
}

} // namespace Tollmark::Varnock::Testing
