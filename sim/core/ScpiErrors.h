#pragma once
// Standard SCPI error codes and their texts, as the error queue reports them.

#include <string_view>

namespace Tollmark::Varnock::Sim
{

// X(name, code, text) for every standard error the simulator reports.
#define ANALYZER_SIM_SCPI_ERRORS(X)                                                                \
    X(NoError, 0, "No error")                                                                      \
    X(CommandError, -100, "Command error")                                                         \
    X(InvalidCharacter, -101, "Invalid character")                                                 \
    X(SyntaxError, -102, "Syntax error")                                                           \
    X(InvalidSeparator, -103, "Invalid separator")                                                 \
    X(DataTypeError, -104, "Data type error")                                                      \
    X(ParameterNotAllowed, -108, "Parameter not allowed")                                          \
    X(MissingParameter, -109, "Missing parameter")                                                 \
    X(ProgramMnemonicTooLong, -112, "Program mnemonic too long")                                   \
    X(UndefinedHeader, -113, "Undefined header")                                                   \
    X(HeaderSuffixOutOfRange, -114, "Header suffix out of range")                                  \
    X(NumericDataError, -120, "Numeric data error")                                                \
    X(InvalidSuffix, -131, "Invalid suffix")                                                       \
    X(SuffixNotAllowed, -138, "Suffix not allowed")                                                \
    X(InvalidCharacterData, -141, "Invalid character data")                                        \
    X(StringDataError, -150, "String data error")                                                  \
    X(InvalidStringData, -151, "Invalid string data")                                              \
    X(BlockDataError, -160, "Block data error")                                                    \
    X(InvalidBlockData, -161, "Invalid block data")                                                \
    X(ExecutionError, -200, "Execution error")                                                     \
    X(SettingsConflict, -221, "Settings conflict")                                                 \
    X(DataOutOfRange, -222, "Data out of range")                                                   \
    X(IllegalParameterValue, -224, "Illegal parameter value")                                      \
    X(DataCorruptOrStale, -230, "Data corrupt or stale")                                           \
    X(MassStorageError, -250, "Mass storage error")                                                \
    X(FileNameNotFound, -256, "File name not found")                                               \
    X(FileNameError, -257, "File name error")                                                      \
    X(QueueOverflow, -350, "Queue overflow")                                                       \
    X(InputBufferOverrun, -363, "Input buffer overrun")                                            \
    X(QueryInterrupted, -410, "Query INTERRUPTED")                                                 \
    X(QueryUnterminated, -420, "Query UNTERMINATED")

enum ScpiError : int
{
#define ANALYZER_SIM_SCPI_ERROR_ENUM(name, code, text) name = code,
    ANALYZER_SIM_SCPI_ERRORS(ANALYZER_SIM_SCPI_ERROR_ENUM)
#undef ANALYZER_SIM_SCPI_ERROR_ENUM
};

// The standard text of a code; codes outside the table answer "Device-specific error".
std::string_view ScpiErrorText(int code);

} // namespace Tollmark::Varnock::Sim
