#include "runtime/results/StepJournal.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace Tollmark::Varnock::Runtime
{
namespace
{

namespace Platform = Tollmark::Varnock::Toolkit::Platform;

constexpr const char* kPrefix = "varnock-run-";
constexpr const char* kSuffix = ".journal";
constexpr const char* kNewSuffix = ".journal.new"; // until its header is written
constexpr std::uint8_t kHeaderKind = 'H';
constexpr std::uint8_t kStepKind = 'S';
// Format 2: framed records, and a step's label at the end of its record.
// Format 1 (an earlier runtime, killed) has records framed by their length
// and CRC-32 only, and steps without labels; it is still taken in.
constexpr std::uint32_t kFormat = 2;
constexpr std::uint32_t kUnframedFormat = 1;
constexpr std::size_t kUnframedFrameBytes = 8;
// A record's frame: the marker a reader looks for to find the next record
// after a damaged one, the payload's length and CRC-32, and a CRC-32 of
// those twelve bytes, so that a damaged length is told from a record cut
// short by a kill.
constexpr char kMarker[4] = {'\x9e', 'V', 'J', '\xd1'};
constexpr std::size_t kLengthAt = 4;
constexpr std::size_t kPayloadCrcAt = 8;
constexpr std::size_t kFrameCrcAt = 12;
constexpr std::size_t kFrameBytes = 16;
// What ReadSteps reads at a time (more only for a step that is longer).
constexpr std::size_t kReadChunk = 64 << 10;

// CRC-32 (the polynomial of zlib and Ethernet), eight bytes a round: a
// step's record is checked on the step's own time.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;
constexpr CrcTables kCrcTables = []
{
    CrcTables tables{};
    for (std::uint32_t n = 0; n < 256; ++n)
    {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (std::size_t t = 1; t < 8; ++t)
        for (std::size_t n = 0; n < 256; ++n)
            tables[t][n] = (tables[t - 1][n] >> 8) ^ tables[0][tables[t - 1][n] & 0xFF];
    return tables;
}();

std::uint32_t Crc32(const char* data, std::size_t size)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(data);
    const auto& t = kCrcTables;
    std::uint32_t c = 0xFFFFFFFFu;
    for (; size >= 8; p += 8, size -= 8)
    {
        const std::uint32_t low = c ^ (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24);
        c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^
            t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    }
    for (; size > 0; ++p, --size)
        c = t[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

template <int Bytes> void PutLittleEndian(std::string& out, std::uint64_t value)
{
    char bytes[Bytes];
    for (int i = 0; i < Bytes; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    out.append(bytes, Bytes);
}

void PutU32(std::string& out, std::uint32_t value)
{
    PutLittleEndian<4>(out, value);
}

void PutU64(std::string& out, std::uint64_t value)
{
    PutLittleEndian<8>(out, value);
}

std::uint64_t GetLittleEndian(const char* data, int bytes)
{
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(data[i]);
    return value;
}

// Appends a record's fields to `out`, after the room for its frame.
struct Encoder
{
    std::string& out;

    void Put(std::int64_t value) { PutU64(out, static_cast<std::uint64_t>(value)); }
    void Put(bool value) { out += static_cast<char>(value ? 1 : 0); }
    void Put(const std::string& text)
    {
        PutU32(out, static_cast<std::uint32_t>(text.size()));
        out += text;
    }
    void Put(const std::optional<double>& value)
    {
        Put(value.has_value());
        if (value)
        {
            std::uint64_t bits = 0;
            std::memcpy(&bits, &*value, sizeof bits);
            PutU64(out, bits);
        }
    }
    template <typename... Fields> void operator()(const Fields&... fields) { (Put(fields), ...); }
};

// Reads a record's fields; `ok` turns false at the first field that does not fit.
struct Decoder
{
    const char* data;
    std::size_t size;
    std::size_t at = 0;
    bool ok = true;

    bool Take(std::size_t bytes)
    {
        ok = ok && size - at >= bytes;
        return ok;
    }
    void Get(std::int64_t& value)
    {
        if (Take(8))
            value = static_cast<std::int64_t>(GetLittleEndian(data + at, 8)), at += 8;
    }
    void Get(bool& value)
    {
        if (Take(1))
            value = data[at++] != 0;
    }
    void Get(std::string& text)
    {
        if (!Take(4))
            return;
        const auto length = static_cast<std::size_t>(GetLittleEndian(data + at, 4));
        at += 4;
        if (Take(length))
            text.assign(data + at, length), at += length;
    }
    void Get(std::optional<double>& value)
    {
        bool present = false;
        Get(present);
        if (!present || !Take(8))
            return;
        const auto bits = GetLittleEndian(data + at, 8);
        at += 8;
        double number = 0;
        std::memcpy(&number, &bits, sizeof number);
        value = number;
    }
    template <typename... Fields> void operator()(Fields&... fields) { (Get(fields), ...); }
};

void SetU32(std::string& out, std::size_t at, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Builds one record in `out` (replacing what it held): `fill` appends the payload.
template <typename Fill> void BuildRecord(std::string& out, Fill&& fill)
{
    out.assign(kFrameBytes, '\0');
    fill(out);
    std::copy(std::begin(kMarker), std::end(kMarker), out.begin());
    const auto length = static_cast<std::uint32_t>(out.size() - kFrameBytes);
    SetU32(out, kLengthAt, length);
    SetU32(out, kPayloadCrcAt, Crc32(out.data() + kFrameBytes, length));
    SetU32(out, kFrameCrcAt, Crc32(out.data(), kFrameCrcAt));
}

void EncodeStep(std::string& out, std::int64_t ordinal, const StepRows& rows)
{
    BuildRecord(out,
                [&](std::string& payload)
                {
                    Encoder encode{payload};
                    payload += static_cast<char>(kStepKind);
                    encode.Put(ordinal);
                    VisitFields(rows.step, encode);
                    encode.Put(static_cast<std::int64_t>(rows.results.size()));
                    for (const auto& result : rows.results)
                        VisitFields(result, encode);
                    encode.Put(static_cast<std::int64_t>(rows.traces.size()));
                    for (const auto& trace : rows.traces)
                        VisitFields(trace, encode);
                    encode.Put(rows.step.label);
                });
}

// One record at the start of `data`: where its payload is, or why it has none.
struct Record
{
    const char* payload = nullptr;
    std::size_t length = 0; // of the payload
    bool torn = false;      // `data` ends inside it
    bool damaged = false;   // its frame or its payload fails its check
};

std::size_t PayloadLength(const char* frame)
{
    return static_cast<std::size_t>(GetLittleEndian(frame + kLengthAt, 4));
}

// Whether a whole frame at `data` checks: its marker and its own CRC.
bool FrameChecks(const char* data)
{
    return std::equal(std::begin(kMarker), std::end(kMarker), data) &&
           Crc32(data, kFrameCrcAt) ==
               static_cast<std::uint32_t>(GetLittleEndian(data + kFrameCrcAt, 4));
}

Record ReadRecord(const char* data, std::size_t size)
{
    Record record;
    if (size < kFrameBytes)
    {
        record.torn = true;
        return record;
    }
    if (!FrameChecks(data))
    {
        record.damaged = true;
        return record;
    }
    record.length = PayloadLength(data);
    if (size - kFrameBytes < record.length)
    {
        record.torn = true; // the length checks: the bytes after it are missing
        return record;
    }
    record.payload = data + kFrameBytes;
    const auto crc = static_cast<std::uint32_t>(GetLittleEndian(data + kPayloadCrcAt, 4));
    record.damaged = record.length == 0 || Crc32(record.payload, record.length) != crc;
    return record;
}

// Where the next whole record that checks (frame and payload) begins, after
// a damaged one at `from`; the end when there is none. A damaged payload
// under a frame that checks has a length to trust: the next record is
// looked for there first, not inside its bytes.
std::size_t NextRecord(const std::string& bytes, std::size_t from, const Record& damaged)
{
    const auto checks = [&](std::size_t at)
    {
        const auto record = ReadRecord(bytes.data() + at, bytes.size() - at);
        return !record.torn && !record.damaged;
    };
    if (damaged.payload != nullptr)
    {
        const std::size_t after = from + kFrameBytes + damaged.length;
        if (after >= bytes.size() || checks(after))
            return std::min(after, bytes.size());
    }
    for (std::size_t at = bytes.find(kMarker, from + 1, sizeof kMarker);
         at != std::string::npos && bytes.size() - at >= kFrameBytes;
         at = bytes.find(kMarker, at + 1, sizeof kMarker))
        if (checks(at))
            return at;
    return bytes.size();
}

bool DecodeStep(Decoder& in, JournalStep& step, bool labelled = true)
{
    in.Get(step.ordinal);
    auto& rows = step.rows;
    VisitFields(rows.step, in);
    std::int64_t count = 0;
    in.Get(count);
    for (std::int64_t i = 0; in.ok && i < count; ++i)
        VisitFields(rows.results.emplace_back(), in);
    in.Get(count);
    for (std::int64_t i = 0; in.ok && i < count; ++i)
        VisitFields(rows.traces.emplace_back(), in);
    if (labelled)
        in.Get(rows.step.label);
    return in.ok && in.at == in.size;
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void Warn(const std::string& text)
{
    std::fprintf(stderr, "varnock-run: %s\n", text.c_str());
}

// The run a journal's name gives (varnock-run-<id>.journal); 0 when none.
std::int64_t RunOfName(const std::filesystem::path& file)
{
    const auto name = file.filename().string();
    const auto digits =
        name.substr(std::string(kPrefix).size(),
                    name.size() - std::string(kPrefix).size() - std::string(kSuffix).size());
    if (digits.empty() || digits.size() > 18 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoll(digits);
}

// Whether the run already holds a step like this one (a damaged journal's
// steps are not numbered without gaps, so their count tells nothing).
bool HoldsStep(Database& db, std::int64_t runId, const StepRow& step)
{
    auto& query = db.Prepare("SELECT count(*) FROM steps WHERE run_id = ? AND step_index = ? AND "
                             "started = ? AND repetition = ? AND loop_number = ? AND "
                             "test_step_id = ?");
    query.Bind(runId)
        .Bind(step.index)
        .Bind(step.started)
        .Bind(step.repetition)
        .Bind(step.loopNumber)
        .Bind(step.testStepId);
    std::int64_t found = 0;
    while (query.Step())
        found = query.Int(0);
    return found > 0;
}

// Replays one journal whose owner is gone. Batches move the run's steps
// into the database in the order of their numbers, so the run's count of
// steps there says which of the journal's steps are stored already.
void Replay(Database& db, const std::filesystem::path& file, Platform::LockedFile& locked)
{
    auto content = ReadJournal(locked.ReadAll());
    // A journal whose header did not survive: the run its name gives, if
    // that run never finished (its journal is then this one).
    const bool headerless = !content.headed;
    if (headerless)
        content.runId = RunOfName(file);
    std::size_t added = 0;
    bool foreign = false;
    bool gap = false;
    InTransaction(db,
                  [&]
                  {
                      auto& run = db.Prepare("SELECT folder, finished FROM runs WHERE id = ?");
                      run.Bind(content.runId);
                      std::string folder, finished;
                      bool found = false;
                      while (run.Step())
                          folder = run.Text(0), finished = run.Text(1), found = true;
                      if (!found || (headerless ? !finished.empty() || content.steps.empty()
                                                : folder != content.runFolder))
                      {
                          foreign = true;
                          return;
                      }
                      if (headerless)
                          content.runFolder = folder;
                      auto& count = db.Prepare("SELECT count(*) FROM steps WHERE run_id = ?");
                      count.Bind(content.runId);
                      std::int64_t stored = 0;
                      while (count.Step())
                          stored = count.Int(0);
                      for (const auto& step : content.steps)
                          if (content.damaged)
                          {
                              if (!HoldsStep(db, content.runId, step.rows.step))
                              {
                                  InsertStepRows(db, content.runId, step.rows);
                                  ++added;
                              }
                          }
                          else if (step.ordinal == stored + 1)
                          {
                              InsertStepRows(db, content.runId, step.rows);
                              ++stored;
                              ++added;
                          }
                          else if (step.ordinal > stored)
                              gap = true;
                  });
    if (foreign && !content.damaged && content.steps.empty())
    {
        std::filesystem::remove(file); // a run killed before its row was committed
        return;
    }
    if (foreign)
    {
        Warn("the step journal " + file.string() +
             (headerless ? " has lost its header, and run " + std::to_string(content.runId) +
                               " of its name is not an unfinished run of this database"
                         : " names run " + std::to_string(content.runId) + " in " +
                               content.runFolder + ", which this database does not hold") +
             "; it is left as it is");
        return;
    }
    const auto taken = "run " + std::to_string(content.runId) + " ended without storing " +
                       std::to_string(added) + " finished step(s) in the database; they were " +
                       "taken from its journal " + file.string();
    if (content.damaged || gap)
    {
        // Kept for a look at what was lost, once its good records are in.
        auto kept = file;
        kept += ".damaged";
        std::filesystem::rename(file, kept);
        Warn(taken + ", which is damaged (" +
             (gap ? std::string("steps are missing in it")
                  : std::to_string(content.skippedRecords) + " damaged record(s) of " +
                        std::to_string(content.skippedBytes) + " bytes skipped") +
             "): only the steps in those records are lost; it is kept as " + kept.string());
        return;
    }
    std::filesystem::remove(file);
    if (added > 0)
        Warn(taken);
}

} // namespace

std::filesystem::path StepJournal::FileOf(const std::filesystem::path& resultsRoot,
                                          std::int64_t runId)
{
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
    header += records;
    try
    {
        locked.Append(header);
        locked.RenameTo(file);
    }
    catch (...)
    {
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
              return std::move(locked);
          }())
{
}

void StepJournal::Append(std::int64_t ordinal, const StepRows& rows)
{
    EncodeStep(record_, ordinal, rows);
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

std::size_t StepJournal::Restart(std::size_t keepFrom)
{
    std::string kept(bytes_ - keepFrom, '\0');
    if (locked_.ReadAt(keepFrom, kept.data(), kept.size()) != kept.size())
        throw std::runtime_error("the step journal " + file_.string() + " ends before byte " +
                                 std::to_string(bytes_));
    // The new file replaces the old in one rename: a kill at any moment
    // leaves one whole journal under the name.
    auto [locked, bytes] = CreateJournal(file_, runId_, runFolder_, kept);
    locked_ = std::move(locked);
    bytes_ = bytes;
    return bytes_ - kept.size();
}

void StepJournal::Remove()
{
    std::filesystem::remove(file_);
}

// A journal of format 1: records of length, CRC-32 and payload, read up to
// the first one that does not check (that format has nothing to find the
// next record by).
JournalContent ReadUnframedJournal(const std::string& bytes)
{
    JournalContent content;
    for (std::size_t at = 0; at < bytes.size();)
    {
        if (bytes.size() - at < kUnframedFrameBytes)
        {
            content.tornTail = true;
            break;
        }
        const auto length = static_cast<std::size_t>(GetLittleEndian(bytes.data() + at, 4));
        const auto crc = static_cast<std::uint32_t>(GetLittleEndian(bytes.data() + at + 4, 4));
        if (bytes.size() - at - kUnframedFrameBytes < length)
        {
            content.tornTail = true;
            break;
        }
        const char* payload = bytes.data() + at + kUnframedFrameBytes;
        bool good = length > 0 && Crc32(payload, length) == crc;
        if (good)
        {
            Decoder in{payload + 1, length - 1};
            const auto kind = static_cast<std::uint8_t>(payload[0]);
            if (!content.headed)
            {
                std::int64_t format = 0;
                in(format, content.runId, content.runFolder);
                good =
                    kind == kHeaderKind && format == kUnframedFormat && in.ok && in.at == in.size;
                content.headed = good;
            }
            else
            {
                JournalStep step;
                good = kind == kStepKind && DecodeStep(in, step, false);
                if (good)
                    content.steps.push_back(std::move(step));
            }
        }
        if (!good)
        {
            content.damaged = true;
            ++content.skippedRecords;
            content.skippedBytes += bytes.size() - at;
            break;
        }
        at += kUnframedFrameBytes + length;
    }
    if (!content.headed && !content.tornTail && !content.damaged)
    {
        content.damaged = true;
        ++content.skippedRecords;
    }
    return content;
}

JournalContent ReadJournal(const std::string& bytes)
{
    if (bytes.size() >= sizeof kMarker &&
        !std::equal(std::begin(kMarker), std::end(kMarker), bytes.data()))
    {
        JournalContent unframed = ReadUnframedJournal(bytes);
        if (unframed.headed)
            return unframed;
    }
    JournalContent content;
    for (std::size_t at = 0; at < bytes.size();)
    {
        const auto record = ReadRecord(bytes.data() + at, bytes.size() - at);
        if (record.torn)
        {
            content.tornTail = true;
            break;
        }
        bool good = !record.damaged;
        if (good)
        {
            Decoder in{record.payload + 1, record.length - 1};
            const auto kind = static_cast<std::uint8_t>(record.payload[0]);
            if (kind == kHeaderKind && !content.headed && content.steps.empty())
            {
                std::int64_t format = 0;
                in(format, content.runId, content.runFolder);
                good = format == kFormat && in.ok && in.at == in.size;
                content.headed = good;
            }
            else if (kind == kStepKind)
            {
                JournalStep step;
                good = DecodeStep(in, step);
                if (good)
                    content.steps.push_back(std::move(step));
            }
            else
                good = false;
        }
        if (good)
        {
            at += kFrameBytes + record.length;
            continue;
        }
        // Skipped up to the next record that checks: one damaged record
        // loses only itself.
        content.damaged = true;
        ++content.skippedRecords;
        const auto next = NextRecord(bytes, at, record);
        content.skippedBytes += next - at;
        at = next;
    }
    if (!content.headed && !content.tornTail && !content.damaged)
    {
        content.damaged = true; // an empty file: no header
        ++content.skippedRecords;
    }
    return content;
}

void RecoverJournals(Database& db)
{
    const auto root =
        db.File().parent_path().empty() ? std::filesystem::path(".") : db.File().parent_path();
    std::error_code error;
    std::vector<std::filesystem::path> journals, fresh;
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end;
         it.increment(error))
    {
        const auto name = it->path().filename().string();
        if (name.rfind(kPrefix, 0) != 0)
            continue;
        if (EndsWith(name, kSuffix))
            journals.push_back(it->path());
        else if (EndsWith(name, kNewSuffix))
            fresh.push_back(it->path());
    }
    if (error)
    {
        Warn("cannot look for step journals in " + root.string() + ": " + error.message());
        return;
    }
    for (const auto& file : journals)
        try
        {
            if (auto locked = Platform::LockedFile::TryLock(file))
                Replay(db, file, *locked);
        }
        catch (const std::exception& e)
        {
            Warn("the steps in the journal " + file.string() +
                 " are not in the database yet: " + e.what());
        }
    // A run killed while it made its journal: one with a header had its
    // lock once, and held no step yet.
    for (const auto& file : fresh)
        try
        {
            if (auto locked = Platform::LockedFile::TryLock(file))
                if (const auto content = ReadJournal(locked->ReadAll());
                    !content.damaged && !content.tornTail && content.steps.empty())
                    std::filesystem::remove(file);
        }
        catch (const std::exception& e)
        {
            Warn("cannot remove the left-over journal " + file.string() + ": " + e.what());
        }
}

} // namespace Tollmark::Varnock::Runtime
