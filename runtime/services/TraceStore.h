#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace Varnock::Runtime
{

class TraceError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Result traces that blocks build column by column and then log; a logged
// trace becomes a CSV text (comment lines, header line, unit line, then one
// row per index with one value per column).
class TraceStore
{
public:
    std::uint32_t Create(const std::string& name);
    void Delete(std::uint32_t trace);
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
    };
    Trace& At(std::uint32_t trace);

    std::mutex mutex_;
    std::uint32_t next_ = 1;
    std::map<std::uint32_t, Trace> traces_;
};

} // namespace Varnock::Runtime
