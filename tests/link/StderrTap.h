#pragma once
// Standard error of this process, read back while it is written: a test can
// wait until a line has appeared instead of guessing when it will.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace LinkTest
{

class StderrTap
{
public:
    StderrTap()
    {
        int fds[2];
        if (pipe(fds) != 0)
            throw std::runtime_error("pipe");
        saved_ = dup(STDERR_FILENO);
        dup2(fds[1], STDERR_FILENO);
        close(fds[1]);
        reader_ = std::thread(
            [this, fd = fds[0]]
            {
                char buffer[512];
                ssize_t n;
                while ((n = read(fd, buffer, sizeof buffer)) > 0)
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    text_.append(buffer, static_cast<std::size_t>(n));
                    changed_.notify_all();
                }
                close(fd);
            });
    }
    ~StderrTap()
    {
        dup2(saved_, STDERR_FILENO); // the pipe's last writer goes: the reader ends
        close(saved_);
        reader_.join();
    }

    // True once text holds the part; false when the (generous) time ran out.
    bool WaitFor(const std::string& part, std::chrono::seconds timeout = std::chrono::seconds(30))
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout,
                                 [&] { return text_.find(part) != std::string::npos; });
    }
    std::string Text()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    int saved_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
};

} // namespace LinkTest
