// Windows form of Platform.h: libraries (LoadLibrary), thread names, the
// debugger's message box, sleeping and the monotonic clock.
#include "common/platform/Platform.h"

#include "common/platform/SystemError.h"

#include <windows.h>

#include <string>

namespace Tollmark::Varnock::Common::Platform
{

namespace
{

thread_local std::string lastLibraryError;

void RememberLoaderError(const std::string& what)
{
    lastLibraryError = what + ": " + SystemErrorText(GetLastError());
}

LibraryHandle AsHandle(HMODULE module)
{
    return reinterpret_cast<LibraryHandle>(module);
}

HMODULE AsModule(LibraryHandle handle)
{
    return reinterpret_cast<HMODULE>(handle);
}

bool HasFolder(const std::string& path)
{
    return path.find_first_of("/\\") != std::string::npos;
}

// The folder of the module this code is linked into (the block library, say),
// with its closing backslash.
std::string OwnModuleFolder()
{
    HMODULE self = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCSTR>(&OwnModuleFolder), &self))
        return {};
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(self, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    const std::string full(path, length);
    const auto slash = full.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
}

// Loads with the library's own folder searched for what it needs in turn.
LibraryHandle LoadByPath(const std::string& path)
{
    HMODULE module =
        LoadLibraryExA(path.c_str(), nullptr, HasFolder(path) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
    if (module == nullptr)
        RememberLoaderError(path);
    return AsHandle(module);
}

} // namespace

const char* SharedLibrarySuffix()
{
    return VARNOCK_SHARED_LIBRARY_SUFFIX;
}

LibraryHandle FindLoadedLibrary(const std::string& fileName)
{
    HMODULE module = nullptr;
    if (!GetModuleHandleExA(0, fileName.c_str(), &module))
    {
        RememberLoaderError(fileName);
        return nullptr;
    }
    return AsHandle(module);
}

LibraryHandle OpenLibrary(const std::string& fileNameOrPath)
{
    // A bare file name is looked for beside this module first, as on Linux.
    if (!HasFolder(fileNameOrPath))
    {
        const auto folder = OwnModuleFolder();
        if (!folder.empty())
            if (HMODULE module = LoadLibraryExA((folder + fileNameOrPath).c_str(), nullptr,
                                                LOAD_WITH_ALTERED_SEARCH_PATH))
                return AsHandle(module);
    }
    return LoadByPath(fileNameOrPath);
}

LibraryHandle OpenLibraryGlobally(const std::string& path)
{
    // Windows resolves every import when it loads and has no global symbol
    // namespace: each module finds another's exports by its name.
    return LoadByPath(path);
}

void* FindSymbol(LibraryHandle library, const char* name)
{
    if (library == nullptr || name == nullptr)
        return nullptr;
    FARPROC symbol = GetProcAddress(AsModule(library), name);
    if (symbol == nullptr)
        RememberLoaderError(name);
    return reinterpret_cast<void*>(symbol);
}

void CloseLibrary(LibraryHandle library)
{
    if (library != nullptr)
        ::FreeLibrary(AsModule(library));
}

std::string LastLibraryError()
{
    return lastLibraryError;
}

char PathSeparator()
{
    return '\\';
}

void NameCurrentThread(const std::string& name)
{
    // SetThreadDescription (Windows 10 1607 on) is looked up, so that an
    // older system simply shows no name.
    using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const auto describe = reinterpret_cast<Describe>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "SetThreadDescription")));
    if (describe == nullptr)
        return;
    const std::wstring wide(name.begin(), name.end());
    describe(GetCurrentThread(), wide.c_str());
}

void SleepMilliseconds(unsigned int milliseconds)
{
    ::Sleep(milliseconds);
}

bool ReadMonotonicNanoseconds(std::uint64_t& nanoseconds)
{
    LARGE_INTEGER frequency{};
    LARGE_INTEGER counter{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0 ||
        !QueryPerformanceCounter(&counter))
        return false;
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    const auto perSecond = static_cast<std::uint64_t>(frequency.QuadPart);
    nanoseconds = ticks / perSecond * 1000000000ULL + ticks % perSecond * 1000000000ULL / perSecond;
    return true;
}

std::uint32_t CurrentProcessId()
{
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

bool IsDebuggerAttached()
{
    return IsDebuggerPresent() != FALSE;
}

void WaitForDebugger(const std::string& title, const std::string& text)
{
    // Modal, owned by no window, in front of every other: the thread goes on
    // once the developer has attached and closed it.
    MessageBoxA(nullptr, text.c_str(), title.c_str(),
                MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND | MB_TOPMOST);
}

} // namespace Tollmark::Varnock::Common::Platform
