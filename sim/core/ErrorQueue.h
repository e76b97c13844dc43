#pragma once
// The SCPI error queue: first in, first out, bounded. When only one place is
// left, the newest entry becomes -350 "Queue overflow" and later errors are lost.

#include <cstddef>
#include <deque>
#include <string>

namespace Tollmark::Varnock::Sim
{

class ErrorQueue
{
public:
    static constexpr std::size_t kCapacity = 32;

    // Adds an entry; the text is the standard text of the code, then ";" and the detail.
    void Push(int code, const std::string& detail = {});
    // Takes the oldest entry as `<code>,"<text>"`; `0,"No error"` when empty.
    std::string Pop();
    void Clear() { entries_.clear(); }
    bool Empty() const { return entries_.empty(); }
    std::size_t Size() const { return entries_.size(); }

private:
    std::deque<std::string> entries_;
};

} // namespace Tollmark::Varnock::Sim
