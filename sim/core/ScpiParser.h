#pragma once
// Splits one program message into program message units (header and
// parameters), following the IEEE 488.2 syntax: ';' separates units, ','
// separates parameters, strings are quoted with ' or " (a doubled quote
// stands for itself), blocks are #<d><length><bytes> or #0<bytes to the end>.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Tollmark::Varnock::Sim
{

struct Mnemonic
{
    std::string name; // as typed, without its numeric suffix
    int suffix = -1;  // -1: no suffix typed
};

enum class ParamKind
{
    Numeric,   // decimal or #H/#B/#Q number, with an optional unit suffix
    Character, // character program data: ON, SAN, EXT3, BW10_00
    String,    // contents of a quoted string, quotes removed
    Block,     // bytes of a definite- or indefinite-length block
};

struct Param
{
    ParamKind kind = ParamKind::Character;
    std::string text; // Character: as typed; String: contents; Numeric: as typed
    // Block only: its bytes, a view into the message being executed (a file
    // of the mass memory is not copied out of it).
    std::string_view block;
    double number = 0;  // Numeric only
    std::string suffix; // Numeric only: unit suffix in upper case, empty when none
};

struct ProgramUnit
{
    bool empty = true;     // nothing between two separators (or after a trailing ';')
    bool absolute = false; // header began with ':'
    bool common = false;   // IEEE 488.2 common command (*IDN?)
    bool query = false;
    std::vector<Mnemonic> path; // for a common command: one mnemonic without '*'
    std::vector<Param> params;
    std::string header; // header as typed, for error texts and logs
};

struct ParseError
{
    int code;
    std::string detail;
    bool fatal; // the rest of the message cannot be split any more and is dropped
};

class MessageReader
{
public:
    explicit MessageReader(std::string_view message) : text_(message) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    // Reads the next unit. On a non-fatal error the reader stands at the next unit.
    bool Next(ProgramUnit& unit, std::optional<ParseError>& error);

private:
    void SkipWhite();
    bool ReadHeader(ProgramUnit& unit, std::optional<ParseError>& error);
    bool ReadParam(Param& param, std::optional<ParseError>& error);
    bool ReadNumber(Param& param, std::optional<ParseError>& error);
    bool ReadBlock(Param& param, std::optional<ParseError>& error);
    void SkipUnit();

    std::string_view text_;
    std::size_t pos_ = 0;
};

} // namespace Tollmark::Varnock::Sim
