// Aligned text columns for the readers' plain output.
#include "runtime/results/TextTable.h"

#include "toolkit/text/TextHelpers.h"

#include <algorithm>

namespace Tollmark::Varnock::Runtime
{

// Lays out rows of text as columns. Add cleans each cell and stores the row, and Render walks the
// rows twice, once to find the widths and once to write the lines, so nothing is printed until all
// rows are known. Widths count characters by skipping UTF-8 continuation bytes (10xxxxxx), so "µ"
// is two bytes but one place.
std::size_t ShownWidth(const std::string& text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(),
                      [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TextTable::TextTable(std::vector<Column> columns, std::string indent)
    : columns_(std::move(columns)), indent_(std::move(indent))
{
}

void TextTable::Add(std::vector<std::string> cells)
{
    // A short row gains empty cells and a long one loses its extra cells, which keeps every column
    // index in Render within range.
    cells.resize(columns_.size());
    for (auto& cell : cells)
        cell = Toolkit::Text::OneLineShown(cell);
    rows_.push_back(std::move(cells));
}

std::string TextTable::Render() const
{
    std::vector<std::size_t> widths;
    for (const auto& column : columns_)
        widths.push_back(ShownWidth(column.title));
    for (const auto& row : rows_)
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], ShownWidth(row[i]));
    std::string out;
    const auto line = [&](const std::vector<std::string>& cells)
    {
        std::string text = indent_;
        for (std::size_t i = 0; i < cells.size(); ++i)
        {
            const auto pad = std::string(widths[i] - ShownWidth(cells[i]), ' ');
            const bool last = i + 1 == cells.size();
            if (columns_[i].right)
                text += pad + cells[i];
            else
                text += cells[i] + (last ? "" : pad);
            if (!last)
                text += "  ";
        }
        // An empty last cell would otherwise leave the padding and gap before it at the line's
        // end.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + "\n";
    };
    std::vector<std::string> titles;
    for (const auto& column : columns_)
        titles.push_back(Toolkit::Text::OneLineShown(column.title));
    line(titles);
    for (const auto& row : rows_)
        line(row);
    return out;
}

} // namespace Tollmark::Varnock::Runtime
