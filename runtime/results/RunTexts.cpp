// The texts a run writes beside its rows: its timestamps (UTC with the
// offset for rows, local time for folder names), CSV fields, names made safe
// as one path component, and step outcomes.
#include "runtime/results/ResultsStore.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace Tollmark::Varnock::Runtime
{
namespace
{

// Local time of now. glibc's localtime_r looks at /etc/localtime again
// on every call (a stat, twice a step); within one second the answer
// cannot change, so each thread keeps the last second it converted.
std::tm LocalNow(std::chrono::system_clock::time_point now)
{
    thread_local std::time_t lastSeconds = -1;
    thread_local std::tm lastLocal{};
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    if (seconds != lastSeconds)
    {
        localtime_r(&seconds, &lastLocal);
        lastSeconds = seconds;
    }
    return lastLocal;
}

} // namespace

const char* OutcomeText(StepOutcome outcome)
{
    switch (outcome)
    {
    case StepOutcome::Passed:
        return "passed";
    case StepOutcome::Failed:
        return "failed";
    case StepOutcome::Aborted:
        return "aborted";
    }
    return "unknown";
}

std::string SafeComponent(const std::string& name)
{
    std::string out;
    for (const char c : name)
        out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')
                   ? c
                   : '_';
    if (out.empty() || out == "." || out == "..")
        out = "unnamed";
    return out;
}

std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text)
    {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + '"';
}

std::string TimestampNow()
{
    // A step takes two of these; the text up to the second is made once a
    // second. UTC: stations in several zones, and a change to summer time,
    // leave stamps that compare and subtract as they are.
    thread_local std::time_t lastSeconds = -1;
    thread_local char head[80] = {};
    const auto now = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(now);
    if (seconds != lastSeconds)
    {
        std::tm t{};
        gmtime_r(&seconds, &t);
        std::snprintf(head, sizeof head, "%04d-%02d-%02dT%02d:%02d:%02d.", t.tm_year + 1900,
                      t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
        lastSeconds = seconds;
    }
    const auto ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000);
    std::string text = head;
    text += static_cast<char>('0' + ms / 100);
    text += static_cast<char>('0' + ms / 10 % 10);
    text += static_cast<char>('0' + ms % 10);
    return text + "+00:00";
}

std::string FolderTimestampNow()
{
    const auto t = LocalNow(std::chrono::system_clock::now());
    char text[80];
    std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

} // namespace Tollmark::Varnock::Runtime
