// Writes a journal of two steps whose texts come from the input, reads it
// back whole, cut short and with one byte changed: the whole journal must
// give back exactly its steps, a journal cut short (as by a kill) only a
// prefix of them without calling itself damaged, and a changed byte every
// step but the one whose record holds it, with the damage told.

#include "fuzz/support/ScratchFolder.h"
#include "runtime/results/StepJournal.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace
{

using namespace Tollmark::Varnock::Runtime;

std::vector<std::string> Pieces(std::string_view text)
{
    std::vector<std::string> pieces(6);
    std::size_t i = 0;
    for (const char c : text)
        if (c == '\0' && i + 1 < pieces.size())
            ++i;
        else
            pieces[i] += c;
    return pieces;
}

StepRows RowsOf(const std::vector<std::string>& pieces, std::int64_t number)
{
    StepRows rows;
    rows.step.index = number;
    rows.step.description = pieces[0];
    rows.step.block = pieces[1];
    rows.step.ended = pieces[2].size() % 2 == 0;
    rows.step.message = pieces[2];
    rows.step.reply = pieces[3];
    auto& result = rows.results.emplace_back();
    result.name = pieces[4];
    result.value = pieces[3];
    if (!pieces[4].empty())
        result.low = static_cast<double>(pieces[4].size()) - 0.5;
    if (!pieces[5].empty())
        rows.traces.push_back({"", pieces[0], pieces[1], pieces[5]});
    return rows;
}

bool SameRows(const StepRows& a, const StepRows& b)
{
    return a.step.index == b.step.index && a.step.description == b.step.description &&
           a.step.block == b.step.block && a.step.ended == b.step.ended &&
           a.step.message == b.step.message && a.step.reply == b.step.reply &&
           a.results.size() == b.results.size() && a.results[0].name == b.results[0].name &&
           a.results[0].value == b.results[0].value && a.results[0].low == b.results[0].low &&
           a.traces.size() == b.traces.size() &&
           (a.traces.empty() || a.traces[0].content == b.traces[0].content);
}

std::string ReadWhole(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const std::size_t cutAt = data[0] | data[1] << 8;
    const std::uint8_t flip = data[2];
    const auto pieces = Pieces(std::string_view(reinterpret_cast<const char*>(data) + 3, size - 3));
    const std::vector<StepRows> written = {RowsOf(pieces, 1), RowsOf(pieces, 2)};

    std::string bytes;
    {
        StepJournal journal(Tollmark::Varnock::Fuzz::ScratchFolder(), 1, pieces[0]);
        for (std::size_t i = 0; i < written.size(); ++i)
            journal.Append(static_cast<std::int64_t>(i + 1), written[i]);
        bytes = ReadWhole(journal.File());
        journal.Remove();
    }

    const auto whole = ReadJournal(bytes);
    if (whole.damaged || whole.tornTail || whole.runId != 1 || whole.runFolder != pieces[0] ||
        whole.steps.size() != written.size())
        std::abort();
    for (std::size_t i = 0; i < written.size(); ++i)
        if (whole.steps[i].ordinal != static_cast<std::int64_t>(i + 1) ||
            !SameRows(whole.steps[i].rows, written[i]))
            std::abort();

    const auto cut = cutAt % bytes.size();
    const auto shortened = ReadJournal(bytes.substr(0, cut));
    if (shortened.steps.size() > written.size() || (cut > 0 && shortened.damaged))
        std::abort();
    for (std::size_t i = 0; i < shortened.steps.size(); ++i)
        if (!SameRows(shortened.steps[i].rows, written[i]))
            std::abort();

    // One changed byte is always found, loses at most the record it is in,
    // and never passes for a record cut short or gives back a step not
    // written: so long as no text holds the records' marker. Texts that hold
    // whole records of their own (marker, frame and payload that check) may
    // be taken for records after a damaged frame; then only no crash counts.
    const std::string marker = {'\x9e', 'V', 'J', '\xd1'};
    std::size_t markers = 0;
    for (auto at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1))
        ++markers;
    bytes[cut] = static_cast<char>(bytes[cut] ^ (flip | 1));
    const auto changed = ReadJournal(bytes);
    if (changed.steps.size() > written.size())
        std::abort();
    if (markers != written.size() + 1)
        return 0;
    if (changed.steps.size() + 1 < written.size() || !changed.damaged || changed.tornTail ||
        changed.skippedRecords != 1)
        std::abort();
    for (const auto& step : changed.steps)
        if (step.ordinal < 1 || step.ordinal > static_cast<std::int64_t>(written.size()) ||
            !SameRows(step.rows, written[static_cast<std::size_t>(step.ordinal - 1)]))
            std::abort();
    return 0;
}
