// The journal a run appends each finished step to: made locked under a
// fresh name, read back by the committing thread, started again once its
// steps are stored, removed at the run's end.
#include "runtime/results/StepJournal.h"

#include "runtime/results/JournalRecords.h"

#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{
namespace
{

namespace Platform = Tollmark::Varnock::Toolkit::Platform;
using namespace JournalRecords;

// What ReadSteps reads at a time (more only for a step that is longer).
constexpr std::size_t kReadChunk = 64 << 10;

} // namespace

std::filesystem::path StepJournal::FileOf(const std::filesystem::path& resultsRoot,
                                          std::int64_t runId)
{
    // Run 12 gives varnock-run-12.journal in the results root.
    return resultsRoot / (kPrefix + std::to_string(runId) + kSuffix);
}

namespace
{

// Returns the locked file and its size.
// `records`: step records to follow the header as they are.
std::pair<Platform::LockedFile, std::size_t> CreateJournal(const std::filesystem::path& file,
                                                           std::int64_t runId,
                                                           const std::filesystem::path& runFolder,
                                                           std::string_view records = {})
{
    // Made under another name and renamed once locked and headed: a journal
    // under its own name always has an owner that held its lock.
    auto fresh = file;
    fresh += ".new";
    std::error_code ignored;
    std::filesystem::remove(fresh, ignored); // a left-over of a run killed while starting
    auto locked = Platform::LockedFile::CreateNew(fresh);
    std::string header;
    BuildRecord(header,
                [&](std::string& payload)
                {
                    Encoder encode{payload};
                    payload += static_cast<char>(kHeaderKind);
                    encode.Put(static_cast<std::int64_t>(kFormat));
                    encode.Put(runId);
                    encode.Put(runFolder.string());
                });
    // The records go in before the rename, so the file is complete when it takes over the name.
    header += records;
    try
    {
        locked.Append(header);
        locked.RenameTo(file);
    }
    catch (...)
    {
        // The form with an error code cannot throw, so the caller sees the first error and not one
        // from the clean-up.
        std::filesystem::remove(fresh, ignored);
        throw;
    }
    return {std::move(locked), header.size()};
}

} // namespace

StepJournal::StepJournal(const std::filesystem::path& resultsRoot, std::int64_t runId,
                         const std::filesystem::path& runFolder)
    : file_(FileOf(resultsRoot, runId)), runId_(runId), runFolder_(runFolder),
      locked_(
          [&]
          {
              auto [locked, bytes] = CreateJournal(file_, runId, runFolder);
              bytes_ = bytes;
              // A structured binding is not moved implicitly on return, so the move has to be
              // written out.
              return std::move(locked);
          }())
{
}

void StepJournal::Append(std::int64_t ordinal, const StepRows& rows)
{
    EncodeStep(record_, ordinal, rows);
    // bytes_ grows only once the write has succeeded, so after a throw it still marks the end of
    // the last whole record.
    locked_.Append(record_);
    bytes_ += record_.size();
}

void StepJournal::ReadSteps(std::size_t from, std::size_t to,
                            const std::function<void(const StepRows&)>& each)
{
    const auto unreadable = [&](std::size_t at)
    {
        return std::runtime_error("the step journal " + file_.string() +
                                  " does not read back as it was written (at byte " +
                                  std::to_string(at) + ")");
    };
    std::size_t start = from; // where readBuffer_ begins in the file
    readBuffer_.clear();
    // Makes bytes [at, at + bytes) be in the buffer.
    const auto have = [&](std::size_t at, std::size_t bytes)
    {
        if (at >= start && at + bytes <= start + readBuffer_.size())
            return;
        readBuffer_.resize(std::max(bytes, std::min(kReadChunk, to - at)));
        if (locked_.ReadAt(at, readBuffer_.data(), readBuffer_.size()) != readBuffer_.size())
            throw unreadable(at);
        start = at;
    };
    for (std::size_t at = from; at < to;)
    {
        if (to - at < kFrameBytes)
            throw unreadable(at);
        have(at, kFrameBytes);
        const auto length = PayloadLength(readBuffer_.data() + (at - start));
        if (to - at - kFrameBytes < length)
            throw unreadable(at);
        have(at, kFrameBytes + length);
        const auto record = ReadRecord(readBuffer_.data() + (at - start), kFrameBytes + length);
        if (record.torn || record.damaged ||
            static_cast<std::uint8_t>(record.payload[0]) != kStepKind)
            throw unreadable(at);
        JournalStep step;
        Decoder in{record.payload + 1, record.length - 1};
        if (!DecodeStep(in, step, kFormat))
            throw unreadable(at);
        each(step.rows);
        at += kFrameBytes + length;
    }
    if (readBuffer_.capacity() > kReadChunk)
        std::string().swap(readBuffer_); // a long step's record does not stay in memory
}

// `keepFrom` must be the start of a record or the end of the file. If 1000 of 10000 bytes are kept
// behind a header of 60, the new file has 1060 bytes and 60 is returned. Byte positions remembered
// from before have to be shifted by the difference.
std::size_t StepJournal::Restart(std::size_t keepFrom)
{
    std::string kept(bytes_ - keepFrom, '\0');
    if (locked_.ReadAt(keepFrom, kept.data(), kept.size()) != kept.size())
        throw std::runtime_error("the step journal " + file_.string() + " ends before byte " +
                                 std::to_string(bytes_));
    // The new file replaces the old in one rename: a kill at any moment
    // leaves one whole journal under the name.
    auto [locked, bytes] = CreateJournal(file_, runId_, runFolder_, kept);
    // Only now is the old file let go. Had CreateJournal thrown, locked_ and bytes_ would still
    // describe the old one.
    locked_ = std::move(locked);
    bytes_ = bytes;
    return bytes_ - kept.size();
}

void StepJournal::Remove()
{
    std::filesystem::remove(file_);
}

} // namespace Tollmark::Varnock::Runtime
