// Linux form of Platform.h: libraries (dlopen), thread names, the debugger
// wait, sleeping and the monotonic clock.
#include "common/platform/Platform.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <dlfcn.h>
#include <fstream>
#include <pthread.h>
#include <string>
#include <unistd.h>

namespace Tollmark::Varnock::Common::Platform
{

namespace
{

thread_local std::string lastLibraryError;

void RememberLoaderError()
{
    const char* text = dlerror();
    lastLibraryError = text != nullptr ? text : "unknown loader error";
}

std::atomic<bool> continueSignalSeen{false};

extern "C" void OnContinueSignal(int)
{
    continueSignalSeen.store(true);
}

} // namespace

const char* SharedLibrarySuffix()
{
    return VARNOCK_SHARED_LIBRARY_SUFFIX;
}

LibraryHandle FindLoadedLibrary(const std::string& fileName)
{
    void* handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        RememberLoaderError();
    return handle;
}

namespace
{

// The folder of the module this code is linked into (the block library, say).
std::string OwnModuleFolder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnModuleFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    const std::string path = info.dli_fname;
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

LibraryHandle OpenLibrary(const std::string& fileNameOrPath)
{
    // A bare file name is looked for beside this module first: the loader
    // applies a module's RUNPATH only to the dlopen calls it makes itself,
    // and an interposed dlopen (a sanitizer's) makes the call from elsewhere.
    if (fileNameOrPath.find('/') == std::string::npos)
    {
        const auto folder = OwnModuleFolder();
        if (!folder.empty())
            if (void* handle = dlopen((folder + fileNameOrPath).c_str(), RTLD_NOW | RTLD_LOCAL))
                return handle;
    }
    void* handle = dlopen(fileNameOrPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        RememberLoaderError();
    return handle;
}

LibraryHandle OpenLibraryGlobally(const std::string& path)
{
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (handle == nullptr)
        RememberLoaderError();
    return handle;
}

void* FindSymbol(LibraryHandle library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    dlerror();
    void* symbol = dlsym(library, name);
    if (symbol == nullptr)
        RememberLoaderError();
    return symbol;
}

void CloseLibrary(LibraryHandle library)
{
    if (library != nullptr)
        dlclose(library);
}

std::string LastLibraryError()
{
    return lastLibraryError;
}

char PathSeparator()
{
    return '/';
}

void NameCurrentThread(const std::string& name)
{
    // The kernel keeps 15 characters and the terminator.
    const std::string cut = name.substr(0, 15);
    pthread_setname_np(pthread_self(), cut.c_str());
}

void SleepMilliseconds(unsigned int milliseconds)
{
    timespec wait{static_cast<time_t>(milliseconds / 1000),
                  static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR)
    {
    }
}

bool ReadMonotonicNanoseconds(std::uint64_t& nanoseconds)
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0)
        return false;
    nanoseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000000000ULL +
                  static_cast<std::uint64_t>(now.tv_nsec);
    return true;
}

std::uint32_t CurrentProcessId()
{
    return static_cast<std::uint32_t>(getpid());
}

bool IsDebuggerAttached()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        if (line.rfind("TracerPid:", 0) == 0)
        {
            const auto digits = line.find_first_not_of(" \t", 10);
            return digits != std::string::npos && line.compare(digits, 1, "0") != 0;
        }
    }
    return false;
}

void WaitForDebugger(const std::string& title, const std::string& text)
{
    continueSignalSeen.store(false);
    struct sigaction action
    {
    };
    struct sigaction previous
    {
    };
    action.sa_handler = OnContinueSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);

    std::fprintf(stderr, "%s: %s (attach a debugger, or send SIGUSR1 to process %u to go on)\n",
                 title.c_str(), text.c_str(), CurrentProcessId());
    std::fflush(stderr);
    while (!continueSignalSeen.load() && !IsDebuggerAttached())
        SleepMilliseconds(50);

    sigaction(SIGUSR1, &previous, nullptr);
}

} // namespace Tollmark::Varnock::Common::Platform
