// Aligned text columns for the readers' plain output.
#pragma once

#include <string>
#include <vector>

namespace Tollmark::Varnock::Runtime
{

// Rows printed as aligned columns, each as wide as its widest cell (in
// characters, not bytes: "→" and "µ" are one). Every cell is shown as one
// safe terminal line: a control byte from the database never reaches the
// terminal as itself.
class TextTable
{
public:
    struct Column
    {
        std::string title;
        bool right = false; // numbers
    };

    explicit TextTable(std::vector<Column> columns, std::string indent = "");

    void Add(std::vector<std::string> cells);
    bool Empty() const { return rows_.empty(); }
    // The header line and every row, each ending in a line end; the last
    // column is not padded.
    std::string Render() const;

private:
    std::vector<Column> columns_;
    std::string indent_;
    std::vector<std::vector<std::string>> rows_;
};

// The characters of a UTF-8 text.
std::size_t ShownWidth(const std::string& text);

} // namespace Tollmark::Varnock::Runtime
