#include "tests/support/processes/AnalyzerSim.h"

#include <charconv>
#include <condition_variable>
#include <iostream>
#include <random>
#include <stdexcept>

namespace Tollmark::Varnock::Testing
{
namespace
{

using Toolkit::Platform::ChildProcess;
using namespace std::chrono_literals;

// The port number after `key` in the listening line.
std::optional<int> PortAfter(const std::string& line, const std::string& key)
{
    const auto at = line.find(key);
    if (at == std::string::npos)
        return std::nullopt;
    const char* begin = line.data() + at + key.size();
    int port = 0;
    const auto [stop, error] = std::from_chars(begin, line.data() + line.size(), port);
    if (error != std::errc() || stop == begin || port <= 0 || port > 65535)
        return std::nullopt;
    return port;
}

std::vector<std::string> WithProgram(const std::filesystem::path& program,
                                     const std::vector<std::string>& args)
{
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

} // namespace

std::filesystem::path MakeFreshFolder(const std::filesystem::path& parent,
                                      const std::string& prefix)
{
    std::filesystem::create_directories(parent);
    // Several test processes share the parent, so the name is drawn at random
    // and taken only when nobody has it yet.
    std::mt19937_64 draw{std::random_device{}()};
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto folder = parent / (prefix + "-" + std::to_string(draw() % 100000000));
        if (std::filesystem::create_directory(folder))
            return folder;
    }
    throw std::runtime_error("cannot make a fresh folder in " + parent.string());
}

AnalyzerSim::AnalyzerSim(const AnalyzerSimOptions& options)
{
    const auto folder = MakeFreshFolder(options.workFolder, "sim");
    logFile_ = folder / "analyzer-sim.log";
    logStream_.open(logFile_);
    std::vector<std::string> args{"--port", "0"};
    if (options.hislip)
        args.insert(args.end(), {"--hislip-port", "0"});
    if (options.storage == AnalyzerSimOptions::Storage::Fresh)
        storage_ = folder / "storage";
    else if (options.storage == AnalyzerSimOptions::Storage::Given)
        storage_ = options.givenStorage;
    if (!storage_.empty())
        args.insert(args.end(), {"--storage", storage_.string()});
    args.insert(args.end(), options.args.begin(), options.args.end());

    child_ = ChildProcess::Start(WithProgram(options.program, args), {},
                                 [this](ChildProcess::Stream stream, const std::string& line)
                                 {
                                     std::lock_guard lock(mutex_);
                                     if (stream == ChildProcess::Stream::Output && !sawFirstLine_)
                                     {
                                         sawFirstLine_ = true;
                                         listening_ = line;
                                         changed_.notify_all();
                                         return;
                                     }
                                     log_ += line + "\n";
                                     logStream_ << line << '\n' << std::flush;
                                     changed_.notify_all();
                                 });
    {
        std::unique_lock lock(mutex_);
        const auto deadline = std::chrono::steady_clock::now() + options.listenTimeout;
        while (!sawFirstLine_ && std::chrono::steady_clock::now() < deadline)
        {
            if (changed_.wait_for(lock, 50ms, [&] { return sawFirstLine_; }))
                break;
            lock.unlock();
            const bool ended = child_->WaitFor(0ms).has_value();
            lock.lock();
            if (ended)
                break;
        }
        // A late first line goes to the log, not into the ports read below.
        sawFirstLine_ = true;
    }
    const auto raw =
        listening_.rfind("listening raw=", 0) == 0 ? PortAfter(listening_, "raw=") : std::nullopt;
    if (!raw)
    {
        const std::string said = listening_;
        Stop();
        throw std::runtime_error("analyzer-sim did not listen (log " + logFile_.string() +
                                 "): " + said + "\n" + Log());
    }
    rawPort_ = *raw;
    hislipPort_ = PortAfter(listening_, "hislip=");
}

AnalyzerSim::~AnalyzerSim()
{
    Stop();
}

std::string AnalyzerSim::Log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

bool AnalyzerSim::AwaitLog(const std::string& text, std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return log_.find(text) != std::string::npos; });
}

int AnalyzerSim::Stop()
{
    // Under ThreadSanitizer a SIGTERM is now and then held back by the
    // sanitizer and never reaches the simulator's handler (about one stop in
    // ten with fifteen tests at once); the next one does. Without the
    // sanitizer the first one always ends it.
    for (int attempt = 1; attempt <= 3 && !status_; ++attempt)
    {
        if (attempt > 1)
            std::cerr << "analyzer-sim did not end within 10 s of SIGTERM; sending it again\n";
        child_->Terminate();
        status_ = child_->WaitFor(std::chrono::seconds(10));
    }
    if (!status_)
    {
        child_->Kill();
        status_ = child_->Wait();
    }
    return *status_;
}

int AnalyzerSim::RunToEnd(const std::filesystem::path& program,
                          const std::vector<std::string>& args, std::string& log)
{
    std::mutex mutex;
    std::string text;
    const auto child = ChildProcess::Start(WithProgram(program, args), {},
                                           [&](ChildProcess::Stream, const std::string& line)
                                           {
                                               std::lock_guard lock(mutex);
                                               text += line + "\n";
                                           });
    const int status = child->Wait();
    std::lock_guard lock(mutex);
    log = text;
    return status;
}

} // namespace Tollmark::Varnock::Testing
