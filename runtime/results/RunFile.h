// The files of a run folder, created exclusively, never through a link.
#pragma once

#include "toolkit/platform/ExclusiveFile.h"

#include <array>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>

namespace Tollmark::Varnock::Runtime
{

// A file of a run folder as a buffered stream: created exclusively at its
// name, so that nothing placed there beforehand, a link least of all, is
// written through. A failed write sets the stream's badbit.
class RunFile : public std::ostream
{
public:
    RunFile();
    ~RunFile() override;

    // Throws "cannot create <path>: <why>" when the name is taken or the
    // file cannot be made.
    void Create(const std::filesystem::path& path);
    bool IsOpen() const { return buffer_.file != nullptr; }
    // Writes out what is buffered and closes; sets badbit when that failed.
    void Close();

private:
    struct Buffer : std::streambuf
    {
        Buffer();
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize count) override;
        int sync() override;
        bool Drain();

        std::unique_ptr<Tollmark::Varnock::Toolkit::Platform::ExclusiveFile> file;
        std::array<char, 64 * 1024> bytes;
    };
    Buffer buffer_;
};

} // namespace Tollmark::Varnock::Runtime
