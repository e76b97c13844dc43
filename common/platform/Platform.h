#pragma once

// The block side's only door to the operating system. One source per system
// implements it (PlatformLinux.cpp, PlatformWindows.cpp).

#include <cstdint>
#include <string>

namespace Tollmark::Varnock::Common::Platform
{

using LibraryHandle = void*;

// File-name suffix of a shared library on this system (".so", ".dll"), the
// build's own.
const char* SharedLibrarySuffix();

// A library already loaded into the process, found by its file name (which
// matches a library loaded by path only through its SONAME); null if none.
// The handle holds a reference: release it with CloseLibrary.
LibraryHandle FindLoadedLibrary(const std::string& fileName);

// Loads a library by file name (searched the usual way) or path; null on
// failure, LastLibraryError() then tells why.
LibraryHandle OpenLibrary(const std::string& fileNameOrPath);

// Loads a library by path with every symbol resolved at once and, on Linux,
// made global, so that what it loads in turn (and other modules) see its
// exports; null on failure, LastLibraryError() then tells why.
LibraryHandle OpenLibraryGlobally(const std::string& path);

// An exported symbol of a loaded library, null if it has none of that name.
void* FindSymbol(LibraryHandle library, const char* name);

// Drops one reference to the library; null is ignored.
void CloseLibrary(LibraryHandle library);

// The loader's text for the latest failure of the calls above on this thread.
std::string LastLibraryError();

// The separator of local paths ('/', or '\\' on Windows, which takes '/' too).
char PathSeparator();

// Gives the calling thread a name that debuggers and tools show; on Linux
// cut to the 15 characters the kernel keeps.
void NameCurrentThread(const std::string& name);

void SleepMilliseconds(unsigned int milliseconds);

// Monotonic high-resolution counter in nanoseconds; false if it cannot be read.
bool ReadMonotonicNanoseconds(std::uint64_t& nanoseconds);

std::uint32_t CurrentProcessId();

// True while a debugger is attached to this process.
bool IsDebuggerAttached();

// Blocks the calling thread until the developer has attached a debugger:
// on Linux until one attaches or the process receives SIGUSR1 (a line on
// standard error says so); on Windows until a modal message box with
// `title` and `text` is closed.
void WaitForDebugger(const std::string& title, const std::string& text);

} // namespace Tollmark::Varnock::Common::Platform
