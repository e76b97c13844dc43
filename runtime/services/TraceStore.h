#pragma once
// The store behind the trace calls: traces by id, built column by column and
// released when the block function that logged them ends.

#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

class TraceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Result traces that blocks build column by column and then log; a logged
// trace becomes a CSV text (comment lines, header line, unit line, then one
// row per index with one value per column). A block seldom deletes the
// traces it logs, so a logged trace lives only until the block function
// that logged it ends: the calls after the log in that function still find
// it, and a run's memory does not grow with the traces it writes.
class TraceStore
{
public:
    std::uint32_t Create(const std::string& name);
    // A trace already released with its function's end is gone: nothing to do.
    void Delete(std::uint32_t trace);
    // `owner` (the block) has logged the trace; it goes with ReleaseLogged(owner).
    void MarkLogged(std::uint32_t trace, const std::string& owner);
    // Frees every trace that `owner` has logged (its block function ended).
    void ReleaseLogged(const std::string& owner);
    std::size_t Count();
    void SetUnitLine(std::uint32_t trace, const std::string& line);
    void SetHeaderLine(std::uint32_t trace, const std::string& line);
    void AddCommentLine(std::uint32_t trace, const std::string& line);
    // `values` holds the column's values, each ended or separated by `separator`.
    void AddColumn(std::uint32_t trace, const std::string& values, char separator,
                   const std::string& name, const std::string& unit);

    std::string Name(std::uint32_t trace);
    std::string Csv(std::uint32_t trace);

private:
    struct Column
    {
        std::string name;
        std::string unit;
        std::vector<std::string> values;
    };
    struct Trace
    {
        std::string name;
        std::string headerLine;
        std::string unitLine;
        std::vector<std::string> comments;
        std::vector<Column> columns;
        bool logged = false;
        std::string loggedBy;
    };
    Trace& At(std::uint32_t trace);

    std::mutex mutex_;
    std::uint32_t next_ = 1;
    std::map<std::uint32_t, Trace> traces_;
};

} // namespace Tollmark::Varnock::Runtime
