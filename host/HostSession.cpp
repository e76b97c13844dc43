// One run of the host: instances created, "ready", the commands served
// from standard input, the instances stopped and destroyed.
#include "host/HostSession.h"

#include "host/ExitStatus.h"
#include "host/InstanceRecord.h"
#include "toolkit/platform/ProcessExit.h"

#include <condition_variable>
#include <cstdio>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>

namespace Tollmark::Varnock::Host
{

using Toolkit::Platform::ExitAtOnce;

namespace
{

std::string Trimmed(const std::string& line)
{
    const auto first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = line.find_last_not_of(" \t\r\n");
    return line.substr(first, last - first + 1);
}

// The text of what a block entry point raised.
std::string FailureText(std::exception_ptr failure)
{
    try
    {
        std::rethrow_exception(failure);
    }
    catch (const std::exception& error)
    {
        return error.what();
    }
    catch (...)
    {
        return "an exception that is not a std::exception";
    }
}

} // namespace

HostSession::HostSession(const BlockLibrary& library, HostOptions options)
    : library_(library), options_(std::move(options))
{
}

int HostSession::Run(std::istream& commands)
{
    CreateInstances();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);

    std::string line;
    while (std::getline(commands, line))
    {
        const std::string command = Trimmed(line);
        if (command == "stop")
            return StopInstances();
        if (!command.empty())
            std::cerr << "VarnockBlockSurrogate: unknown command '" << command
                      << "' ignored (the only command is 'stop')" << std::endl;
    }
    std::cerr << "VarnockBlockSurrogate: standard input ended without 'stop'; the runtime is gone, "
                 "leaving the instances as they are"
              << std::endl;
    ExitAtOnce(ExitRuntimeGone);
}

void HostSession::CreateInstances()
{
    const std::string blockTypeName = BlockTypeNameOf(options_.library);
    for (const auto& instance : options_.instances)
    {
        try
        {
            library_.Instantiate(MakeInstanceRecord(instance, blockTypeName));
        }
        catch (...)
        {
            std::cerr << FailureText(std::current_exception()) << std::endl;
            std::cerr << "VarnockBlockSurrogate: instance '" << instance.name
                      << "' could not be created" << std::endl;
            ExitAtOnce(ExitInstantiateFailed);
        }
        created_.push_back(instance.name);
    }
}

int HostSession::StopInstances()
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool failed = false;

    // On its own thread so that a destruction that hangs cannot hold the
    // host past the time limit; the host's exit ends it then.
    std::thread stopper(
        [&]
        {
            for (auto name = created_.rbegin(); name != created_.rend(); ++name)
            {
                try
                {
                    library_.Delete(*name);
                }
                catch (...)
                {
                    std::cerr << "VarnockBlockSurrogate: destroying instance '" << *name
                              << "' failed: " << FailureText(std::current_exception()) << std::endl;
                    std::lock_guard lock(mutex);
                    failed = true;
                }
            }
            std::lock_guard lock(mutex);
            done = true;
            finished.notify_all();
        });

    std::unique_lock lock(mutex);
    if (!finished.wait_for(lock, kStopTimeLimit, [&] { return done; }))
    {
        std::cerr << "VarnockBlockSurrogate: stop did not finish within " << kStopTimeLimit.count()
                  << " s; ending the process" << std::endl;
        ExitAtOnce(ExitStopTimedOut);
    }
    lock.unlock();
    stopper.join();
    return failed ? ExitDeleteFailed : ExitStopped;
}

} // namespace Tollmark::Varnock::Host
