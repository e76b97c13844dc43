// The live console of a run: level colours, the progress line, batched
// writes to a pipe, the console log; and the escaped printing of the commands.
#include "runtime/Console.h"

#include "toolkit/text/TextHelpers.h"

#include <cstdio>
#include <string_view>

namespace Tollmark::Varnock::Runtime
{
namespace
{

const char* const kRed = "\033[31m";
const char* const kYellow = "\033[33m";
const char* const kGrey = "\033[90m";
const char* const kCyan = "\033[36m";

const char* LevelName(Console::Level level)
{
    switch (level)
    {
    case Console::Level::Error:
        return "ERROR";
    case Console::Level::Warning:
        return "WARN ";
    case Console::Level::Info:
        return "INFO ";
    case Console::Level::Detail:
        return "DETAIL";
    }
    return "";
}

const char* LevelColour(Console::Level level)
{
    switch (level)
    {
    case Console::Level::Error:
        return kRed;
    case Console::Level::Warning:
        return kYellow;
    case Console::Level::Detail:
        return kGrey;
    case Console::Level::Info:
        break;
    }
    return nullptr;
}

} // namespace

void PrintShown(std::FILE* out, std::string_view text)
{
    while (!text.empty())
    {
        const auto end = text.find('\n');
        const auto line = Tollmark::Varnock::Toolkit::Text::OneLineShown(text.substr(0, end));
        std::fwrite(line.data(), 1, line.size(), out);
        std::fputc('\n', out);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
}

Console::Console(std::FILE* out, bool terminal) : out_(out), terminal_(terminal)
{
    if (!terminal_)
        flusher_ = std::thread([this] { FlushLoop(); });
}

Console::~Console()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (flusher_.joinable())
        flusher_.join();
    std::fflush(out_);
}

void Console::FlushLoop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_)
    {
        wake_.wait(lock, [this] { return dirty_ || stopping_; });
        if (stopping_)
            break;
        // Lines that come close together leave in one write.
        wake_.wait_for(lock, kBatchDelay, [this] { return stopping_; });
        std::fflush(out_);
        dirty_ = false;
    }
}

void Console::WrittenLocked()
{
    if (terminal_)
    {
        std::fflush(out_);
        return;
    }
    if (!dirty_)
    {
        dirty_ = true;
        wake_.notify_all();
    }
}

void Console::Flush()
{
    std::lock_guard lock(mutex_);
    std::fflush(out_);
    dirty_ = false;
}

void Console::Line(const std::string& line, Level level)
{
    const std::string text = Tollmark::Varnock::Toolkit::Text::OneLineShown(line);
    std::lock_guard lock(mutex_);
    if (sink_)
        sink_(text);
    const char* colour = terminal_ ? LevelColour(level) : nullptr;
    std::fprintf(out_, "%s%s%s\n", colour ? colour : "", text.c_str(), colour ? "\033[0m" : "");
    WrittenLocked();
}

void Console::SetLogSink(std::function<void(const std::string&)> sink)
{
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void Console::Message(Level level, const std::string& source, const std::string& text)
{
    const std::string_view name = LevelName(level);
    std::string line;
    line.reserve(name.size() + source.size() + text.size() + 3);
    line += name;
    line += " [";
    line += source;
    line += "] ";
    line += text;
    std::lock_guard lock(mutex_);
    WriteLocked(line, LevelColour(level));
}

void Console::BlockMessage(const std::string& block, int level, const std::string& text)
{
    const auto shown = level >= 1 && level <= 4 ? static_cast<Level>(level) : Level::Info;
    Message(shown, block, text);
}

void Console::HostLine(const std::string& line, bool standardError)
{
    std::lock_guard lock(mutex_);
    WriteLocked(std::string(standardError ? "host! " : "host  ") + line,
                standardError ? kYellow : kGrey);
}

void Console::Progress(int step, int total, const std::string& what)
{
    std::lock_guard lock(mutex_);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    char head[96];
    std::snprintf(head, sizeof head, "step %d of %d, %.1f s: ", step, total, elapsed);
    progress_ = head;
    progress_ += Tollmark::Varnock::Toolkit::Text::OneLineShown(what);
    constexpr std::string_view kMark = "----- ";
    std::string line;
    line.reserve(kMark.size() + progress_.size());
    line += kMark;
    line += progress_;
    if (sink_)
        sink_(line);
    if (terminal_)
        DrawProgressLocked();
    else
        PutLocked(line);
    WrittenLocked();
}

void Console::EndProgress()
{
    std::lock_guard lock(mutex_);
    if (terminal_ && !progress_.empty())
        std::fprintf(out_, "\r\033[K");
    progress_.clear();
    std::fflush(out_);
    dirty_ = false;
}

void Console::WriteLocked(const std::string& line, const char* colour)
{
    std::string plain = Tollmark::Varnock::Toolkit::Text::OneLineShown(line);
    if (sink_)
        sink_(plain);
    if (terminal_)
    {
        std::fprintf(out_, "\r\033[K%s%s%s\n", colour ? colour : "", plain.c_str(),
                     colour ? "\033[0m" : "");
        DrawProgressLocked();
    }
    else
        PutLocked(plain);
    WrittenLocked();
}

void Console::PutLocked(const std::string& line)
{
    // No format to read, and no copy of the line to add its end; the two
    // calls are under mutex_, so no other line comes between them.
    std::fwrite(line.data(), 1, line.size(), out_);
    std::fputc('\n', out_);
}

void Console::DrawProgressLocked()
{
    if (!progress_.empty())
        std::fprintf(out_, "%s%s\033[0m", kCyan, progress_.c_str());
}

} // namespace Tollmark::Varnock::Runtime
