// The files of a run folder, created exclusively, never through a link.
#include "runtime/results/RunFile.h"

#include <cstring>
#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{

namespace Platform = Tollmark::Varnock::Toolkit::Platform;

// The put area spans the whole array, so overflow is first reached when 65536 characters are
// waiting.
RunFile::Buffer::Buffer()
{
    setp(bytes.data(), bytes.data() + bytes.size());
}

bool RunFile::Buffer::Drain()
{
    // The size is taken before setp, which moves pptr back to the start. The put area is emptied
    // even when the write fails, so those bytes are dropped and not sent again.
    const auto size = static_cast<std::size_t>(pptr() - pbase());
    setp(bytes.data(), bytes.data() + bytes.size());
    return size == 0 || (file && file->Write({bytes.data(), size}));
}

RunFile::Buffer::int_type RunFile::Buffer::overflow(int_type c)
{
    if (!Drain())
        return traits_type::eof();
    // Called with eof there is no character to store, only the drain. Otherwise the drain has just
    // left the array empty, so the store is within bounds.
    if (!traits_type::eq_int_type(c, traits_type::eof()))
    {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize RunFile::Buffer::xsputn(const char* data, std::streamsize count)
{
    // A piece that fits exactly is still copied; the next character then goes through overflow.
    const auto room = epptr() - pptr();
    if (count <= room)
    {
        std::memcpy(pptr(), data, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    // A large piece goes straight to the file, after what is buffered.
    if (!Drain() || !file || !file->Write({data, static_cast<std::size_t>(count)}))
        return 0;
    return count;
}

int RunFile::Buffer::sync()
{
    return Drain() ? 0 : -1;
}

RunFile::RunFile() : std::ostream(nullptr)
{
    // The base is constructed before buffer_, so it starts with no buffer and gets it here; rdbuf
    // also clears the badbit that the null buffer had set.
    rdbuf(&buffer_);
}

RunFile::~RunFile()
{
    Close();
}

void RunFile::Create(const std::filesystem::path& path)
{
    std::string error;
    buffer_.file = Platform::ExclusiveFile::Create(path, error);
    if (!buffer_.file)
        throw std::runtime_error("cannot create " + path.string() + ": " + error);
    clear();
}

void RunFile::Close()
{
    if (!buffer_.file)
        return;
    // Both results are kept before either is tested, so the file is closed even when the drain
    // failed. The reset makes a second Close, such as the destructor's, return at once.
    const bool drained = buffer_.Drain();
    const bool closed = buffer_.file->Close();
    buffer_.file.reset();
    if (!drained || !closed)
        setstate(std::ios::badbit);
}

} // namespace Tollmark::Varnock::Runtime
