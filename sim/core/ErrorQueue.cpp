// The error queue's entries as the instrument answers them:
// <code>,"<standard text>;<detail>".

#include "sim/core/ErrorQueue.h"

#include "sim/core/ScpiErrors.h"

namespace Tollmark::Varnock::Sim
{
namespace
{
std::string Entry(int code, const std::string& detail)
{
    std::string text(ScpiErrorText(code));
    if (!detail.empty())
        text += ";" + detail;
    // A double quote inside the text is doubled, as in any string response.
    std::string quoted;
    for (char c : text)
    {
        quoted.push_back(c);
        if (c == '"')
            quoted.push_back('"');
    }
    return std::to_string(code) + ",\"" + quoted + "\"";
}
} // namespace

void ErrorQueue::Push(int code, const std::string& detail)
{
    if (entries_.size() >= kCapacity)
        return;
    if (entries_.size() == kCapacity - 1)
    {
        entries_.push_back(Entry(QueueOverflow, {}));
        return;
    }
    entries_.push_back(Entry(code, detail));
}

std::string ErrorQueue::Pop()
{
    if (entries_.empty())
        return Entry(NoError, {});
    std::string e = std::move(entries_.front());
    entries_.pop_front();
    return e;
}

} // namespace Tollmark::Varnock::Sim
