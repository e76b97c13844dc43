// Windows form of ChildProcess.h: child processes with pipes on their
// standard streams, each in a Job object that ends it with its parent.
#include "toolkit/platform/ChildProcess.h"

#include "toolkit/platform/LineSplitter.h"

#include "common/platform/SystemError.h"

#include <windows.h>

#include <cstring>
#include <stdexcept>

namespace Tollmark::Varnock::Toolkit::Platform
{
namespace
{

// Ends of a child's pipes that it must not inherit are made while no other
// thread starts a child, so that no child inherits another's pipe.
std::mutex startMutex;

HANDLE AsHandle(std::intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

std::intptr_t AsValue(HANDLE handle)
{
    return reinterpret_cast<std::intptr_t>(handle);
}

// One argument as the C runtime's parser reads it back: quoted when it has
// blanks or quotes, with backslashes doubled before a quote.
std::string Quoted(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument)
    {
        if (c == '\\')
        {
            ++backslashes;
            continue;
        }
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// The environment block: this process's variables with `changes` applied,
// sorted by name as Windows expects.
std::string EnvironmentBlock(const std::map<std::string, std::string>& changes)
{
    std::map<std::string, std::string> merged;
    if (char* block = GetEnvironmentStringsA())
    {
        for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1)
        {
            const std::string text(entry);
            // Entries such as "=C:=C:\\" name the drives' folders: kept as they are.
            const auto eq = text.find('=', 1);
            merged[text.substr(0, eq)] = eq == std::string::npos ? "" : text.substr(eq + 1);
        }
        FreeEnvironmentStringsA(block);
    }
    for (const auto& [name, value] : changes)
        merged[name] = value;
    std::string result;
    for (const auto& [name, value] : merged)
        result += name + "=" + value + '\0';
    return result + '\0';
}

void ReadLines(HANDLE pipe, ChildProcess::Stream stream, const ChildProcess::LineHandler& onLine)
{
    LineSplitter lines(stream, onLine);
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
        lines.Append(buffer, n);
    lines.Finish();
    CloseHandle(pipe);
}

// Children end with the process that started them: each is put into a job
// that kills what it holds once its last handle, this process's, is closed.
HANDLE ChildrenJob()
{
    static const HANDLE job = []
    {
        HANDLE created = CreateJobObjectA(nullptr, nullptr);
        if (created == nullptr)
            return created;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(created, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        return created;
    }();
    return job;
}

} // namespace

std::string CurrentExecutablePath()
{
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path)
        throw std::runtime_error("cannot find the running program: " +
                                 Common::Platform::SystemErrorText(GetLastError()));
    return std::string(path, n);
}

std::unique_ptr<ChildProcess>
ChildProcess::Start(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& environment, LineHandler onLine)
{
    if (argv.empty())
        throw std::runtime_error("no program to start");
    std::string commandLine;
    for (const auto& argument : argv)
        commandLine += (commandLine.empty() ? "" : " ") + Quoted(argument);
    std::string environmentBlock = EnvironmentBlock(environment);

    std::lock_guard starting(startMutex);
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE in[2] = {nullptr, nullptr};
    HANDLE out[2] = {nullptr, nullptr};
    HANDLE err[2] = {nullptr, nullptr};
    auto closeAll = [&]
    {
        for (HANDLE* pair : {in, out, err})
            for (int i = 0; i < 2; ++i)
                if (pair[i] != nullptr)
                    CloseHandle(pair[i]);
    };
    if (!CreatePipe(&in[0], &in[1], &inherited, 0) ||
        !CreatePipe(&out[0], &out[1], &inherited, 0) ||
        !CreatePipe(&err[0], &err[1], &inherited, 0))
    {
        const DWORD error = GetLastError();
        closeAll();
        throw std::runtime_error("cannot create pipes: " +
                                 Common::Platform::SystemErrorText(error));
    }
    // This process's ends stay here.
    SetHandleInformation(in[1], HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(out[0], HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err[0], HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in[0];
    startup.hStdOutput = out[1];
    startup.hStdError = err[1];
    PROCESS_INFORMATION process{};
    // A process group of its own: Ctrl-C at the console reaches only this process.
    if (!CreateProcessA(argv[0].c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED, environmentBlock.data(),
                        nullptr, &startup, &process))
    {
        const DWORD error = GetLastError();
        closeAll();
        throw std::runtime_error("cannot start " + argv[0] + ": " +
                                 Common::Platform::SystemErrorText(error));
    }
    if (HANDLE job = ChildrenJob())
        AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    CloseHandle(in[0]);
    CloseHandle(out[1]);
    CloseHandle(err[1]);

    std::unique_ptr<ChildProcess> child(new ChildProcess);
    child->pid_ = static_cast<int>(process.dwProcessId);
    child->pidfd_ = AsValue(process.hProcess);
    child->input_ = AsValue(in[1]);
    child->outputReader_ = std::thread(ReadLines, out[0], Stream::Output, onLine);
    child->errorReader_ = std::thread(ReadLines, err[0], Stream::Error, onLine);
    return child;
}

ChildProcess::~ChildProcess()
{
    if (!Reap(false))
    {
        Kill();
        Reap(true);
    }
    CloseInput();
    JoinReaders();
    if (exitWatcher_.joinable())
        exitWatcher_.join();
    CloseHandle(AsHandle(pidfd_));
}

void ChildProcess::WatchExit(std::function<void()> onExit)
{
    if (exitWatcher_.joinable())
        throw std::logic_error("the exit of this child is watched already");
    exitWatcher_ = std::thread(
        [process = AsHandle(pidfd_), onExit = std::move(onExit)]
        {
            WaitForSingleObject(process, INFINITE);
            onExit();
        });
}

void ChildProcess::JoinReaders()
{
    std::lock_guard lock(readersMutex_);
    if (outputReader_.joinable())
        outputReader_.join();
    if (errorReader_.joinable())
        errorReader_.join();
}

bool ChildProcess::WriteLine(const std::string& line)
{
    std::lock_guard lock(inputMutex_);
    if (input_ == -1)
        return false;
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size())
    {
        // A child that is gone fails the write (a broken pipe).
        DWORD n = 0;
        if (!WriteFile(AsHandle(input_), text.data() + done, static_cast<DWORD>(text.size() - done),
                       &n, nullptr) ||
            n == 0)
            return false;
        done += n;
    }
    return true;
}

void ChildProcess::CloseInput()
{
    std::lock_guard lock(inputMutex_);
    if (input_ != -1)
        CloseHandle(AsHandle(input_));
    input_ = -1;
}

std::optional<int> ChildProcess::Reap(bool block)
{
    {
        std::lock_guard lock(statusMutex_);
        if (status_)
            return status_;
    }
    const DWORD waited = WaitForSingleObject(AsHandle(pidfd_), block ? INFINITE : 0);
    std::lock_guard lock(statusMutex_);
    if (status_)
        return status_;
    DWORD code = 0;
    if (waited == WAIT_OBJECT_0 && GetExitCodeProcess(AsHandle(pidfd_), &code))
        status_ = static_cast<int>(code);
    else if (waited == WAIT_FAILED)
        status_ = -1; // nothing to wait for
    return status_;
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::optional<int> status;
    while (!(status = Reap(false)))
    {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return std::nullopt;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
        WaitForSingleObject(AsHandle(pidfd_),
                            static_cast<DWORD>(std::min<long long>(left, 60'000)));
    }
    JoinReaders();
    return status;
}

int ChildProcess::Wait()
{
    const auto status = Reap(true);
    JoinReaders();
    return *status;
}

void ChildProcess::Terminate()
{
    // Windows has no request to end: the child ends at once, with the
    // status a child ended by SIGTERM has on Linux.
    std::lock_guard lock(statusMutex_);
    if (!status_)
        TerminateProcess(AsHandle(pidfd_), 128 + 15);
}

void ChildProcess::Kill()
{
    std::lock_guard lock(statusMutex_);
    if (!status_)
        TerminateProcess(AsHandle(pidfd_), 128 + 9);
}

} // namespace Tollmark::Varnock::Toolkit::Platform
