#include "sim/core/ErrorQueue.h"

#include "sim/core/ScpiErrors.h"

namespace Tollmark::Varnock::Sim
{
namespace
{
std::string entry(int code, const std::string& detail)
{
    std::string text(scpiErrorText(code));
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

void ErrorQueue::push(int code, const std::string& detail)
{
    if (entries_.size() >= kCapacity)
        return;
    if (entries_.size() == kCapacity - 1)
    {
        entries_.push_back(entry(QueueOverflow, {}));
        return;
    }
    entries_.push_back(entry(code, detail));
}

std::string ErrorQueue::pop()
{
    if (entries_.empty())
        return entry(NoError, {});
    std::string e = std::move(entries_.front());
    entries_.pop_front();
    return e;
}

} // namespace Tollmark::Varnock::Sim
