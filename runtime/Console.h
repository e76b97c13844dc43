// What varnock-run shows on the terminal and keeps in a run's console log.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace Tollmark::Varnock::Runtime
{

// Prints `text` to `out` a line at a time, each through the console's own
// escaping (control bytes shown as \n, \r or \xHH): what a procedure, a
// definition document or a database holds never reaches a terminal as a
// control sequence. The commands that print (--check, describe, the result
// commands) print through this.
void PrintShown(std::FILE* out, std::string_view text);

// The live console of a run: every block message, host line and runtime
// notice, level-coloured with a progress line below on a terminal, plain
// lines otherwise; each line also goes to the run's console log. A terminal
// gets every line at once; a pipe or file gets them in batches, flushed
// within kBatchDelay, so a busy run does not pay one write per line.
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

    static constexpr std::chrono::milliseconds kBatchDelay{20};

    Console(std::FILE* out, bool terminal);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Where every line is copied (the run's console.log); may be set late.
    void SetLogSink(std::function<void(const std::string&)> sink);

    void Message(Level level, const std::string& source, const std::string& text);
    // A block message with the block's own level (1 error ... 4 detail;
    // -1 and -2 are shown as information).
    void BlockMessage(const std::string& block, int level, const std::string& text);
    void HostLine(const std::string& line, bool standardError);

    void Progress(int step, int total, const std::string& what);
    void EndProgress();
    // A plain line (the summary at the end of a run), with an optional colour
    // for the level it reports.
    void Line(const std::string& text, Level level = Level::Info);
    // Writes out what is still batched.
    void Flush();

private:
    void WriteLocked(const std::string& line, const char* colour);
    // A plain line to a pipe or file.
    void PutLocked(const std::string& line);
    void DrawProgressLocked();
    void WrittenLocked();
    void FlushLoop();

    std::mutex mutex_;
    std::FILE* out_;
    bool terminal_;
    std::function<void(const std::string&)> sink_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
    std::string progress_;
    bool dirty_ = false;
    bool stopping_ = false;
    std::condition_variable wake_;
    std::thread flusher_;
};

} // namespace Tollmark::Varnock::Runtime
