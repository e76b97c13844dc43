#pragma once

// A pipe that one thread (or a signal handler) pokes to wake another's
// poll(): its read end is readable once poked, until drained.

#include <string>

namespace Tollmark::Varnock::Toolkit::Platform
{

class WakePipe
{
public:
    // Throws std::runtime_error "<what>: pipe failed: <reason>".
    explicit WakePipe(const std::string& what);
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    // For poll(); both ends are non-blocking and close on exec.
    int ReadFd() const { return readFd_; }
    // Makes the read end readable; async-signal-safe, never blocks.
    void Poke() const noexcept;
    // Reads every poke there is.
    void Drain() const noexcept;

private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

} // namespace Tollmark::Varnock::Toolkit::Platform
