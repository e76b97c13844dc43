#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

namespace Varnock::Runtime
{

// The live console of a run: every block message, host line and runtime
// notice, level-coloured with a progress line below on a terminal, plain
// lines otherwise; each line also goes to the run's console log.
class Console
{
public:
    enum class Level
    {
        Error = 1,
        Warning = 2,
        Info = 3,
        Detail = 4
    };

    Console(std::FILE* out, bool terminal);

    // Where every line is copied (the run's console.log); may be set late.
    void SetLogSink(std::function<void(const std::string&)> sink);

    void Message(Level level, const std::string& source, const std::string& text);
    // A block message with the block's own level (1 error ... 4 detail;
    // -1 and -2 are shown as information).
    void BlockMessage(const std::string& block, int level, const std::string& text);
    void HostLine(const std::string& line, bool standardError);

    void Progress(int step, int total, const std::string& what);
    void EndProgress();

private:
    void WriteLocked(const std::string& plain, const char* colour);
    void DrawProgressLocked();

    std::mutex mutex_;
    std::FILE* out_;
    bool terminal_;
    std::function<void(const std::string&)> sink_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::string progress_;
};

} // namespace Varnock::Runtime
