#pragma once

// Cuts the bytes a child writes to one of its streams into lines, for the
// reader threads of ChildProcess on every system: "\n" or "\r\n" ends a line,
// and what is left when the stream ends is a last line of its own.

#include "toolkit/platform/ChildProcess.h"

#include <cstddef>
#include <string>

namespace Tollmark::Varnock::Toolkit::Platform
{

class LineSplitter
{
public:
    LineSplitter(ChildProcess::Stream stream, const ChildProcess::LineHandler& onLine)
        : stream_(stream), onLine_(onLine)
    {
    }

    void Append(const char* data, std::size_t size)
    {
        pending_.append(data, size);
        std::size_t start = 0;
        for (auto end = pending_.find('\n'); end != std::string::npos;
             end = pending_.find('\n', start))
        {
            auto line = pending_.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (onLine_)
                onLine_(stream_, line);
            start = end + 1;
        }
        pending_.erase(0, start);
    }

    // The stream has ended.
    void Finish()
    {
        if (!pending_.empty() && onLine_)
            onLine_(stream_, pending_);
        pending_.clear();
    }

private:
    ChildProcess::Stream stream_;
    const ChildProcess::LineHandler& onLine_;
    std::string pending_;
};

} // namespace Tollmark::Varnock::Toolkit::Platform
