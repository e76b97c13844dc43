#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

struct sqlite3;

namespace Varnock::Runtime
{

// Moves a run's write-ahead log into the database on a thread of its own,
// with a connection of its own, instead of inside the commit that fills it:
// a checkpoint syncs the log and the database to disk, which would stall
// one step in every few thousand for tens of milliseconds. The checkpoint
// is passive: it never waits for, nor blocks, the run's writes or outside
// readers. Committed steps are in the log either way; this changes only
// when they reach the database file.
class BackgroundCheckpoint
{
public:
    // Takes over `writer`'s checkpoints once its log holds `pages` pages.
    BackgroundCheckpoint(sqlite3* writer, std::filesystem::path file, int pages);
    ~BackgroundCheckpoint();
    BackgroundCheckpoint(const BackgroundCheckpoint&) = delete;
    BackgroundCheckpoint& operator=(const BackgroundCheckpoint&) = delete;

private:
    static int Committed(void* self, sqlite3*, const char*, int pages);
    void Loop();

    sqlite3* writer_;
    std::filesystem::path file_;
    int pages_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool due_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace Varnock::Runtime
