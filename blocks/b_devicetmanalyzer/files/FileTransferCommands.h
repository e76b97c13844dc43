#pragma once

// Commands and texts of the file transfer to the analyzer's mass memory and
// of the configuration copy.

#include <cstddef>

namespace TM_B_DeviceTMAnalyzer::Commands::FileTransfer
{

inline constexpr int kDutResultFolder = 6; // GetPath kinds
inline constexpr int kProjectFolder = 1;

inline constexpr const char* kChangeDirectory = "MMEM:CDIR '";
inline constexpr const char* kCurrentDirectory = "MMEM:CDIR?";
inline constexpr const char* kCurrentDirectoryEmulated = "c:\\T_M\\Instr\\user";
inline constexpr const char* kMakeDirectory = "MMEM:MDIR '";
inline constexpr const char* kCatalog = "MMEM:CAT:LONG?";
inline constexpr const char* kFileName = "MMEM:NAME '";
inline constexpr const char* kFileData = "MMEM:DATA '";
inline constexpr const char* kQuoteEnd = "'";
inline constexpr const char* kBlockStart = "', #";
inline constexpr int kWaitMs = 2000;
// The analyzer's path separator, also between a folder and a name.
inline constexpr char kInstrumentSeparator = '\\';

// A definite-length header holds at most nine digits of length.
inline constexpr std::size_t kMaxLengthDigits = 9;
// The channel carries messages of at most 256 MiB; a VISA write takes its
// call id, connection id, length and the text's terminator besides the command.
inline constexpr std::size_t kChannelMessageLimit = 256u * 1024u * 1024u;
inline constexpr std::size_t kVisaWriteFraming = 4 + 4 + 4 + 1;

inline constexpr const char* kChangeDirectoryFailed =
    "TransferFile: the analyzer did not change to the folder '%s'; nothing transferred.";
inline constexpr const char* kMakeDirectoryFailed =
    "TransferFile: the analyzer did not create the folder '%s'; nothing transferred.";

inline constexpr const char* kEmulated =
    "TransferFile: Emulation Mode - no files will be transferred";
inline constexpr const char* kTraceFile = "Trace file: %s, ";
inline constexpr const char* kCannotOpen = "File can not be opened. (%s)";
inline constexpr const char* kTooLarge =
    "File can not be transferred. (%s: %llu bytes, more than the %llu bytes one transfer holds)";

inline constexpr const char* kConfigurationFolder = "ConfigurationFiles\\";
inline constexpr const char* kResourceEmulated = "Default visa resource string";
inline constexpr std::size_t kResourceHostField = 2;
inline constexpr const char* kNoHost =
    "Copying of ConfigurationFiles: the resource '%s' names no host.";
inline constexpr const char* kCopyFailed = "Copying of ConfigurationFiles failed!";
inline constexpr const char* kCopyTime = "Analyzer Copy Files";

} // namespace TM_B_DeviceTMAnalyzer::Commands::FileTransfer
