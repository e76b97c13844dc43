#pragma once

// The lines a child process writes, kept per stream as they come, for a test
// to wait on: plugged into Platform::ChildProcess as its line handler.

#include "toolkit/platform/ChildProcess.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Testing
{

class ChildLines
{
public:
    using Stream = Toolkit::Platform::ChildProcess::Stream;
    using Lines = std::vector<std::string>;

    // The handler to pass to ChildProcess::Start; this object must outlive the child.
    Toolkit::Platform::ChildProcess::LineHandler Collect();

    // Waits until `done` holds for the stream's lines so far, the child has
    // ended (and all its lines are in) or `timeout` has passed; whether `done` holds.
    bool WaitUntil(Toolkit::Platform::ChildProcess& child, Stream stream,
                   const std::function<bool(const Lines&)>& done,
                   std::chrono::milliseconds timeout);
    // The first line of the stream that satisfies `match`; nullopt when the
    // child ends or the time passes first.
    std::optional<std::string> WaitForLine(Toolkit::Platform::ChildProcess& child, Stream stream,
                                           const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds timeout);

    Lines Of(Stream stream) const;
    std::string Text(Stream stream) const; // every line with its line feed

private:
    const Lines& Pick(Stream stream) const { return stream == Stream::Output ? output_ : error_; }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Lines output_;
    Lines error_;
};

// Where a program of that name is on PATH; empty when it is not there.
std::string FindOnPath(const std::string& name);

} // namespace Tollmark::Varnock::Testing
