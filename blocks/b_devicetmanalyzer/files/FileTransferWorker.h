#pragma once

// The worker operations of TransferFile: local paths, the analyzer's target
// folder and one definite-length block per file.

// Generated from the definition document into the build tree.
#include "B_DeviceTMAnalyzerDefinition.h"

#include <string>

namespace TM_B_DeviceTMAnalyzer
{

class B_DeviceTMAnalyzer;
class B_DeviceTMAnalyzerWorker;

// Files to the mass memory of the analyzer on the worker's connection.
class FileTransferWorker
{
public:
    explicit FileTransferWorker(B_DeviceTMAnalyzerWorker& worker);

    // Sends the files of a local folder, or one file (under a new name when
    // the record gives one), to a folder of the analyzer's mass memory, each
    // as one definite-length block. A folder that cannot be listed throws
    // its file-system error before anything is sent; a file that cannot be
    // read or sent whole is logged and skipped.
    void TransferFile(const TransferFileType& record);
    // The local folder an input path names: relative forms ("..\", "../",
    // ".\", "./") hang below the DUT result folder, anything else stays.
    std::string ResolvePath(const std::string& inputPath);
    // Replaces the first '*' of name by "_<repetition>_<test step>_<loop>"
    // of the running call; false when there is none.
    bool ExpandFileNameWildcard(std::string& name);

    // Whether a "MMEM:CDIR?" answer names folder: whole paths, case-sensitive,
    // without the answer's quotes and line end or a trailing separator.
    static bool IsCurrentFolder(const std::string& answer, const std::string& folder);

private:
    // "MMEM:CDIR" to outputPath, and "MMEM:MDIR" when the analyzer's current
    // folder is another then; a negative status of either (or of the
    // "MMEM:CDIR?" between them) throws a text naming the folder.
    void PrepareOutputFolder(const std::string& outputPath);
    // One file as "MMEM:NAME" and "MMEM:DATA" (waiting for each when wait is set).
    void SendFile(const std::string& localPath, const std::string& targetPath, bool wait);

    B_DeviceTMAnalyzer* block;
};

} // namespace TM_B_DeviceTMAnalyzer
