// A stand-in block library for the host's tests. It exports the block entry
// points and prints every call on standard output. Instance names steer it:
//   fail...  InstantiateBlock throws std::runtime_error("cannot create <name>")
//   odd...   InstantiateBlock throws an int
//   hang...  DeleteUserBlock never returns
//   refuse...DeleteUserBlock throws std::out_of_range

#include "common/BlockInstanceDllInfo.h"
#include "common/Export.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

using Tollmark::Varnock::Common::BlockInstanceDllInfo;

namespace
{

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Fields of the record are NUL-terminated within their 64 bytes, or the
// fake says so.
std::string Field(const char (&field)[64])
{
    std::size_t length = 0;
    while (length < sizeof field && field[length] != '\0')
        ++length;
    return length == sizeof field ? std::string("<unterminated>") : std::string(field, length);
}

// The program's own handle looks symbols up in the global scope only: the
// program, its start-up libraries and libraries loaded with RTLD_GLOBAL.
// Windows has no global scope: every module finds a DLL's exports through
// the DLL, which the process then has loaded.
bool VisibleToTheProcess(const char* symbol)
{
#if defined(_WIN32)
    HMODULE self = GetModuleHandleA("FakeBlock.dll");
    return self != nullptr && GetProcAddress(self, symbol) != nullptr;
#else
    void* program = ::dlopen(nullptr, RTLD_NOW);
    if (program == nullptr)
        return false;
    const bool visible = ::dlsym(program, symbol) != nullptr;
    ::dlclose(program);
    return visible;
#endif
}

} // namespace

extern "C" VARNOCK_EXPORT void InstantiateBlock(const BlockInstanceDllInfo* info)
{
    BlockInstanceDllInfo record;
    std::memcpy(&record, info, sizeof record);
    const std::string name = Field(record.blockName);
    std::printf("instantiate name=%s label=%s type=%s block-channel=%s runtime-channel=%s "
                "log-level=%u mode=%u emulation=%u unused=%u wrapper=%s global=%s\n",
                name.c_str(), Field(record.blockLabel).c_str(), Field(record.blockTypeName).c_str(),
                Field(record.blockChannelName).c_str(), Field(record.runtimeChannelName).c_str(),
                record.blockLogLevel, record.runtimeMode, unsigned(record.emulationMode),
                record.unusedWord, record.runtimeWrapper == nullptr ? "null" : "set",
                // Loaded with RTLD_GLOBAL, the library's symbols serve the whole process.
                VisibleToTheProcess("ReceiveMessageUserCallback") ? "yes" : "no");
    std::fflush(stdout);
    if (StartsWith(name, "fail"))
        throw std::runtime_error("cannot create " + name);
    if (StartsWith(name, "odd"))
        throw 42;
}

extern "C" VARNOCK_EXPORT void DeleteUserBlock(const char* blockName)
{
    const std::string name = blockName;
    std::printf("delete name=%s\n", name.c_str());
    std::fflush(stdout);
    if (StartsWith(name, "hang"))
    {
        std::mutex mutex;
        std::condition_variable never;
        std::unique_lock lock(mutex);
        never.wait(lock, [] { return false; });
    }
    if (StartsWith(name, "refuse"))
        throw std::out_of_range("no instance " + name);
}

extern "C" VARNOCK_EXPORT void KillUserBlock(const char* blockName)
{
    DeleteUserBlock(blockName);
}

extern "C" VARNOCK_EXPORT void AddBlock(const char*, void*) {}
extern "C" VARNOCK_EXPORT void CheckBlock(const char*, char* result)
{
    result[0] = 1;
    result[1] = '\0';
}
extern "C" VARNOCK_EXPORT void Catch(const char*, void*) {}
extern "C" VARNOCK_EXPORT void ReceiveMessageUserCallback(const char*, const char*, const char*,
                                                          const char*, void**, void**, const char*)
{
}
