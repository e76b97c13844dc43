#pragma once
// Faults and scripted answers per header, for reliability tests: a delay
// before the answer, a query that is never answered, an error put into the
// queue, answers replaced by a script (the last one repeats), and a
// connection dropped after a number of commands.

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Tollmark::Varnock::Sim
{

class CommandTable;
struct CommandEntry;

struct FaultRule
{
    std::chrono::milliseconds delay{0};
    bool noAnswer = false;
    int errorCode = 0;
    std::string errorDetail;
    std::vector<std::string> answers; // scripted answers in turn; the last one repeats
    std::size_t nextAnswer = 0;
};

class FaultPlan
{
public:
    // Finds the rule of a header as a client would type it ("*IDN?",
    // "DISP:TRAC:Y:RLEV?", "INP:ATT"); the query mark selects the query form.
    // Throws std::invalid_argument with a clear text for an unknown header.
    FaultRule& Rule(const CommandTable& table, std::string_view header);

    FaultRule* Find(const CommandEntry* entry, bool query);

    unsigned dropAfter = 0; // commands served per connection before it is dropped; 0: never

private:
    std::map<std::pair<const CommandEntry*, bool>, FaultRule> rules_;
};

// Parses "20ms", "1.5s", "250" (milliseconds) into a duration; throws
// std::invalid_argument for a text that is no finite, non-negative duration
// ("inf", "nan", "-1s") and for one too long to count in milliseconds.
std::chrono::milliseconds ParseDuration(std::string_view text);

} // namespace Tollmark::Varnock::Sim
