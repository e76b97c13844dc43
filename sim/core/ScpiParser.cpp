// The reader of one program message: headers, numbers, strings and blocks
// with the IEEE 488.2 syntax errors each can give.

#include "sim/core/ScpiParser.h"

#include "sim/core/ScpiErrors.h"
#include "toolkit/text/TextHelpers.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace Tollmark::Varnock::Sim
{
namespace
{

using Tollmark::Varnock::Toolkit::Text::Upper;
constexpr std::size_t kMaxMnemonic = 12; // IEEE 488.2 limit for a header mnemonic

bool IsAlpha(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool IsWhite(char c)
{
    return c != '\n' && static_cast<unsigned char>(c) <= 0x20;
}
bool IsMnemonicChar(char c)
{
    return IsAlpha(c) || IsDigit(c) || c == '_';
}

ParseError Syntax(int code, std::string detail, bool fatal = false)
{
    return ParseError{code, std::move(detail), fatal};
}
} // namespace

void MessageReader::SkipWhite()
{
    while (pos_ < text_.size() && IsWhite(text_[pos_]))
        ++pos_;
}

// Moves to the character after the next ';' outside strings and blocks (or to the end).
void MessageReader::SkipUnit()
{
    while (pos_ < text_.size())
    {
        const char c = text_[pos_];
        if (c == ';')
        {
            ++pos_;
            return;
        }
        if (c == '\'' || c == '"' || c == '#')
        {
            Param ignored;
            std::optional<ParseError> e;
            const bool ok = c == '#' ? ReadBlock(ignored, e) : ReadParam(ignored, e);
            if (!ok && e && e->fatal)
            {
                pos_ = text_.size();
                return;
            }
            if (!ok)
                ++pos_;
            continue;
        }
        ++pos_;
    }
}

bool MessageReader::Next(ProgramUnit& unit, std::optional<ParseError>& error)
{
    unit = ProgramUnit{};
    error.reset();
    SkipWhite();
    if (AtEnd())
        return true;
    if (text_[pos_] == ';')
    {
        ++pos_;
        return true;
    }
    unit.empty = false;
    const std::size_t headerStart = pos_;
    if (!ReadHeader(unit, error))
    {
        unit.header = std::string(text_.substr(headerStart, pos_ - headerStart));
        SkipUnit();
        return false;
    }
    unit.header = std::string(text_.substr(headerStart, pos_ - headerStart));

    if (pos_ < text_.size() && text_[pos_] != ';' && !IsWhite(text_[pos_]))
    {
        error = Syntax(InvalidCharacter, std::string(1, '\'') + text_[pos_] + "' in header");
        SkipUnit();
        return false;
    }
    SkipWhite();
    if (AtEnd() || text_[pos_] == ';')
    {
        if (!AtEnd())
            ++pos_;
        return true;
    }
    for (;;)
    {
        Param p;
        if (!ReadParam(p, error))
        {
            if (error && error->fatal)
                pos_ = text_.size();
            else
                SkipUnit();
            return false;
        }
        unit.params.push_back(std::move(p));
        SkipWhite();
        if (AtEnd())
            return true;
        if (text_[pos_] == ';')
        {
            ++pos_;
            return true;
        }
        if (text_[pos_] != ',')
        {
            error =
                Syntax(InvalidSeparator, "after parameter " + std::to_string(unit.params.size()));
            SkipUnit();
            return false;
        }
        ++pos_;
        SkipWhite();
        if (AtEnd() || text_[pos_] == ';' || text_[pos_] == ',')
        {
            error = Syntax(MissingParameter, "after ','");
            SkipUnit();
            return false;
        }
    }
}

bool MessageReader::ReadHeader(ProgramUnit& unit, std::optional<ParseError>& error)
{
    auto readMnemonic = [&](Mnemonic& m) -> bool
    {
        const std::size_t start = pos_;
        if (pos_ >= text_.size() || !IsAlpha(text_[pos_]))
        {
            error = Syntax(CommandError, "mnemonic expected");
            return false;
        }
        while (pos_ < text_.size() && IsMnemonicChar(text_[pos_]))
            ++pos_;
        std::string_view word = text_.substr(start, pos_ - start);
        std::size_t digits = word.size();
        while (digits > 0 && IsDigit(word[digits - 1]))
            --digits;
        if (digits < word.size())
        {
            std::string_view number = word.substr(digits);
            if (number.size() > 6)
            {
                error = Syntax(HeaderSuffixOutOfRange, std::string(word));
                return false;
            }
            m.suffix = std::stoi(std::string(number));
            word = word.substr(0, digits);
        }
        if (word.size() > kMaxMnemonic)
        {
            error = Syntax(ProgramMnemonicTooLong, std::string(word));
            return false;
        }
        m.name = std::string(word);
        return true;
    };

    if (text_[pos_] == '*')
    {
        ++pos_;
        unit.common = true;
        Mnemonic m;
        if (!readMnemonic(m))
            return false;
        unit.path.push_back(std::move(m));
    }
    else
    {
        if (text_[pos_] == ':')
        {
            unit.absolute = true;
            ++pos_;
        }
        for (;;)
        {
            Mnemonic m;
            if (!readMnemonic(m))
                return false;
            unit.path.push_back(std::move(m));
            if (pos_ < text_.size() && text_[pos_] == ':')
            {
                ++pos_;
                continue;
            }
            break;
        }
    }
    if (pos_ < text_.size() && text_[pos_] == '?')
    {
        unit.query = true;
        ++pos_;
    }
    return true;
}

bool MessageReader::ReadParam(Param& param, std::optional<ParseError>& error)
{
    const char c = text_[pos_];
    if (c == '\'' || c == '"')
    {
        param.kind = ParamKind::String;
        ++pos_;
        for (;;)
        {
            if (pos_ >= text_.size())
            {
                error = Syntax(InvalidStringData, "string not terminated", true);
                return false;
            }
            const char s = text_[pos_++];
            if (s == c)
            {
                if (pos_ < text_.size() && text_[pos_] == c)
                {
                    param.text.push_back(c);
                    ++pos_;
                    continue;
                }
                return true;
            }
            param.text.push_back(s);
        }
    }
    if (c == '#')
        return ReadBlock(param, error);
    if (IsDigit(c) || c == '+' || c == '-' || c == '.')
        return ReadNumber(param, error);
    if (IsAlpha(c))
    {
        param.kind = ParamKind::Character;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsMnemonicChar(text_[pos_]))
            ++pos_;
        param.text = std::string(text_.substr(start, pos_ - start));
        return true;
    }
    error = Syntax(SyntaxError, "unexpected '" + std::string(1, c) + "'");
    return false;
}

bool MessageReader::ReadNumber(Param& param, std::optional<ParseError>& error)
{
    param.kind = ParamKind::Numeric;
    const std::size_t start = pos_;
    if (text_[pos_] == '+' || text_[pos_] == '-')
        ++pos_;
    std::size_t digits = 0;
    while (pos_ < text_.size() && IsDigit(text_[pos_]))
        ++pos_, ++digits;
    if (pos_ < text_.size() && text_[pos_] == '.')
    {
        ++pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_]))
            ++pos_, ++digits;
    }
    if (digits == 0)
    {
        error = Syntax(NumericDataError, "no digits");
        return false;
    }
    // An exponent needs a digit after E and its sign; otherwise E begins a suffix.
    if (pos_ < text_.size() && (text_[pos_] == 'E' || text_[pos_] == 'e'))
    {
        std::size_t e = pos_ + 1;
        if (e < text_.size() && (text_[e] == '+' || text_[e] == '-'))
            ++e;
        if (e < text_.size() && IsDigit(text_[e]))
        {
            pos_ = e;
            while (pos_ < text_.size() && IsDigit(text_[pos_]))
                ++pos_;
        }
    }
    std::string_view number = text_.substr(start, pos_ - start);
    if (number.front() == '+')
        number.remove_prefix(1);
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value))
    {
        error = Syntax(NumericDataError, std::string(number));
        return false;
    }
    param.number = value;
    std::size_t afterNumber = pos_;
    SkipWhite();
    if (pos_ < text_.size() && IsAlpha(text_[pos_]))
    {
        const std::size_t s = pos_;
        while (pos_ < text_.size() && (IsAlpha(text_[pos_]) || text_[pos_] == '/'))
            ++pos_;
        param.suffix = Upper(text_.substr(s, pos_ - s));
        afterNumber = pos_;
    }
    pos_ = afterNumber;
    param.text = std::string(text_.substr(start, pos_ - start));
    return true;
}

bool MessageReader::ReadBlock(Param& param, std::optional<ParseError>& error)
{
    ++pos_; // '#'
    if (pos_ >= text_.size())
    {
        error = Syntax(InvalidBlockData, "nothing after '#'", true);
        return false;
    }
    const char d = text_[pos_];
    const char base = static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
    if (base == 'H' || base == 'B' || base == 'Q')
    {
        ++pos_;
        const int radix = base == 'H' ? 16 : base == 'B' ? 2 : 8;
        const std::size_t start = pos_;
        while (pos_ < text_.size() && std::isalnum(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
        unsigned long long value = 0;
        std::string_view digits = text_.substr(start, pos_ - start);
        const auto [end, ec] =
            std::from_chars(digits.data(), digits.data() + digits.size(), value, radix);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size())
        {
            error = Syntax(NumericDataError, "non-decimal number");
            return false;
        }
        param.kind = ParamKind::Numeric;
        param.number = static_cast<double>(value);
        param.text = std::string{'#', d} + std::string(digits);
        return true;
    }
    param.kind = ParamKind::Block;
    if (d == '0')
    {
        ++pos_;
        param.block = text_.substr(pos_);
        pos_ = text_.size();
        return true;
    }
    if (!IsDigit(d))
    {
        error = Syntax(InvalidBlockData, "length digit count missing", true);
        return false;
    }
    const int count = d - '0';
    ++pos_;
    if (text_.size() - pos_ < static_cast<std::size_t>(count))
    {
        error = Syntax(InvalidBlockData, "length header cut", true);
        return false;
    }
    std::size_t length = 0;
    for (int k = 0; k < count; ++k)
    {
        const char digit = text_[pos_ + static_cast<std::size_t>(k)];
        if (!IsDigit(digit))
        {
            error = Syntax(InvalidBlockData, "length header is not a number", true);
            return false;
        }
        length = length * 10 + static_cast<std::size_t>(digit - '0');
    }
    pos_ += static_cast<std::size_t>(count);
    if (text_.size() - pos_ < length)
    {
        error =
            Syntax(InvalidBlockData,
                   "block shorter than its header (" + std::to_string(length) + " bytes)", true);
        return false;
    }
    param.block = text_.substr(pos_, length);
    pos_ += length;
    return true;
}

} // namespace Tollmark::Varnock::Sim
