#include "sim/core/ScpiErrors.h"

#include <array>
#include <utility>

namespace analyzer_sim
{
namespace
{
constexpr std::array<std::pair<int, std::string_view>, 31> kTexts{{
    {NoError, "No error"},
    {CommandError, "Command error"},
    {InvalidCharacter, "Invalid character"},
    {SyntaxError, "Syntax error"},
    {InvalidSeparator, "Invalid separator"},
    {DataTypeError, "Data type error"},
    {ParameterNotAllowed, "Parameter not allowed"},
    {MissingParameter, "Missing parameter"},
    {ProgramMnemonicTooLong, "Program mnemonic too long"},
    {UndefinedHeader, "Undefined header"},
    {HeaderSuffixOutOfRange, "Header suffix out of range"},
    {NumericDataError, "Numeric data error"},
    {InvalidSuffix, "Invalid suffix"},
    {SuffixNotAllowed, "Suffix not allowed"},
    {InvalidCharacterData, "Invalid character data"},
    {StringDataError, "String data error"},
    {InvalidStringData, "Invalid string data"},
    {BlockDataError, "Block data error"},
    {InvalidBlockData, "Invalid block data"},
    {ExecutionError, "Execution error"},
    {SettingsConflict, "Settings conflict"},
    {DataOutOfRange, "Data out of range"},
    {IllegalParameterValue, "Illegal parameter value"},
    {MassStorageError, "Mass storage error"},
    {FileNameNotFound, "File name not found"},
    {FileNameError, "File name error"},
    {QueueOverflow, "Queue overflow"},
    {InputBufferOverrun, "Input buffer overrun"},
    {QueryInterrupted, "Query INTERRUPTED"},
    {QueryUnterminated, "Query UNTERMINATED"},
    {-230, "Data corrupt or stale"},
}};
} // namespace

std::string_view scpiErrorText(int code)
{
    for (const auto& [c, text] : kTexts)
        if (c == code)
            return text;
    return "Device-specific error";
}

} // namespace analyzer_sim
