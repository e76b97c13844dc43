// The worker's TransferFile: local paths, the analyzer's target folder and one
// definite-length block per file.
#include "blocks/b_devicetmanalyzer/files/FileTransferWorker.h"

#include "blocks/b_devicetmanalyzer/AnalyzerCommands.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzer.h"
#include "blocks/b_devicetmanalyzer/B_DeviceTMAnalyzerWorker.h"
#include "blocks/b_devicetmanalyzer/files/FileTransferCommands.h"

#include "common/Exceptions.h"
#include "common/TextFormat.h"
#include "common/platform/Platform.h"
#include "common/platform/Prefault.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>
#include <vector>

namespace TM_B_DeviceTMAnalyzer
{

namespace fs = std::filesystem;
using Tollmark::Varnock::Common::FormatBoundedTextF;
using Tollmark::Varnock::Common::StdException;
namespace Transfer = Commands::FileTransfer;
namespace Platform = Tollmark::Varnock::Common::Platform;

namespace
{

// Procedures name local folders Windows-style too; the block reads the
// files itself, so either slash is a path separator here, written as the
// system's own.
std::string LocalPath(std::string text)
{
    const char separator = Platform::PathSeparator();
    std::replace(text.begin(), text.end(), separator == '/' ? '\\' : '/', separator);
    return text;
}

// folder + separator + name, without doubling the separator a runtime
// folder already ends with.
std::string JoinLocal(const std::string& folder, const std::string& name)
{
    std::string path = LocalPath(folder);
    if (!path.empty() && path.back() != Platform::PathSeparator())
        path += Platform::PathSeparator();
    return path + LocalPath(name);
}

// The names of the regular files directly in folder, in listing order.
std::vector<std::string> RegularFilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    try
    {
        for (const auto& entry : boost::filesystem::directory_iterator(LocalPath(folder)))
            if (boost::filesystem::is_regular_file(entry.status()))
                names.push_back(entry.path().filename().string());
    }
    catch (const boost::filesystem::filesystem_error& error)
    {
        throw Tollmark::Varnock::Common::StdException(error.what());
    }
    return names;
}

// A folder as a path to compare: without the line end of an answer, the
// quotes a string answer carries and a trailing separator. A text that is
// not quoted on both ends is taken as it stands.
std::string_view ComparablePath(std::string_view path)
{
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
        path.remove_suffix(1);
    if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') &&
        path.back() == path.front())
        path = path.substr(1, path.size() - 2);
    if (path.size() > 1 && (path.back() == '\\' || path.back() == '/'))
        path.remove_suffix(1);
    return path;
}

struct FileCloser
{
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

FileTransferWorker::FileTransferWorker(B_DeviceTMAnalyzerWorker& worker) : block(&worker.GetOwner())
{
}

std::string FileTransferWorker::ResolvePath(const std::string& inputPath)
{
    const std::string_view p = inputPath;
    if (p.starts_with("..\\"))
        return block->GetPath(Transfer::kDutResultFolder) + inputPath;
    if (p.starts_with("../"))
    {
        std::string rest = inputPath;
        rest[rest.find('/')] = '\\';
        return block->GetPath(Transfer::kDutResultFolder) + rest;
    }
    if (p.starts_with(".\\") || p.starts_with("./"))
        return block->GetPath(Transfer::kDutResultFolder) + inputPath.substr(2);
    return inputPath;
}

bool FileTransferWorker::ExpandFileNameWildcard(std::string& name)
{
    const auto star = name.find('*');
    if (star == std::string::npos)
        return false;
    name.replace(star, 1,
                 "_" + std::to_string(block->GetContextWord0()) + "_" +
                     std::to_string(block->GetContextWord1()) + "_" +
                     std::to_string(block->GetContextWord3()));
    return true;
}

void FileTransferWorker::TransferFile(const TransferFileType& record)
{
    const std::string inputPath = record.GetinputPath();
    const std::string inputName = record.GetinputName();
    const std::string outputPath = record.GetoutputPath();
    const std::string outputName = record.GetoutputName();

    const std::string inDir =
        inputPath.empty() ? block->GetPath(Transfer::kDutResultFolder) : ResolvePath(inputPath);
    std::vector<std::string> names;
    if (inputName.empty())
        names = RegularFilesIn(inDir);
    else
    {
        std::string name = inputName;
        if (ExpandFileNameWildcard(name))
            block->SendLogConsole(4, Transfer::kTraceFile, name.c_str());
        names.push_back(std::move(name));
    }

    PrepareOutputFolder(outputPath);
    std::string answer;
    block->VisaStdWrite(Transfer::kCatalog);
    block->VisaStdRead(answer, Commands::kReadAll, Commands::kDefaultReply);

    // Only one file sent under a new name waits for each command.
    const bool renamed = !outputName.empty() && !inputName.empty();
    for (const auto& name : names)
        SendFile(JoinLocal(inDir, name),
                 outputPath + Transfer::kInstrumentSeparator + (renamed ? outputName : name),
                 renamed);
}

bool FileTransferWorker::IsCurrentFolder(const std::string& answer, const std::string& folder)
{
    return ComparablePath(answer) == ComparablePath(folder);
}

void FileTransferWorker::PrepareOutputFolder(const std::string& outputPath)
{
    // A file sent to a folder the analyzer lacks is refused and lost: a
    // failed change or creation ends the transfer before any file goes.
    auto fail = [&outputPath](const char* text)
    { throw StdException(FormatBoundedTextF(text, outputPath.c_str())); };
    if (block->VisaStdWriteAndWaitTillDone(Transfer::kChangeDirectory + outputPath +
                                               Transfer::kQuoteEnd,
                                           Transfer::kWaitMs, false) < 0)
        fail(Transfer::kChangeDirectoryFailed);
    std::string answer;
    if (block->VisaStdQuery(Transfer::kCurrentDirectory, answer, Commands::kReplyLimit,
                            Transfer::kCurrentDirectoryEmulated) < 0)
        fail(Transfer::kChangeDirectoryFailed);
    if (IsCurrentFolder(answer, outputPath))
        return;
    if (block->VisaStdWriteAndWaitTillDone(
            Transfer::kMakeDirectory + outputPath + Transfer::kQuoteEnd, Transfer::kWaitMs, false) <
        0)
        fail(Transfer::kMakeDirectoryFailed);
}

void FileTransferWorker::SendFile(const std::string& localPath, const std::string& targetPath,
                                  bool wait)
{
    std::error_code error;
    const auto size = fs::is_regular_file(localPath, error) ? fs::file_size(localPath, error) : 0;
    const std::unique_ptr<std::FILE, FileCloser> file(error ? nullptr
                                                            : std::fopen(localPath.c_str(), "rb"));
    if (!file)
    {
        block->SendLogConsole(1, Transfer::kCannotOpen, localPath.c_str());
        return;
    }

    const std::string count = std::to_string(size);
    std::string command = Transfer::kFileData + targetPath + Transfer::kBlockStart +
                          std::to_string(count.size()) + count;
    const std::size_t header = command.size();
    // Checked before anything is read: a file that cannot go out in one
    // message is neither held in memory nor half sent.
    const std::size_t room = Transfer::kChannelMessageLimit - Transfer::kVisaWriteFraming;
    const std::size_t largest = room > header ? room - header : 0;
    if (count.size() > Transfer::kMaxLengthDigits || size > largest)
    {
        block->SendLogConsole(1, Transfer::kTooLarge, localPath.c_str(),
                              static_cast<unsigned long long>(size),
                              static_cast<unsigned long long>(largest));
        return;
    }
    // The line feed a file holding NUL needs fits without a second copy.
    command.reserve(header + size + 1);
    {
        const Platform::PagePrefault prefault(command.data() + header, size);
        command.resize(header + size);
        if (std::fread(command.data() + header, 1, size, file.get()) != size)
        {
            block->SendLogConsole(1, Transfer::kCannotOpen, localPath.c_str());
            return;
        }
    }

    const std::string nameCommand = Transfer::kFileName + targetPath + Transfer::kQuoteEnd;
    if (wait)
        block->VisaStdWriteAndWaitTillDone(nameCommand, Transfer::kWaitMs, false);
    else
        block->VisaStdWrite(nameCommand);

    const bool holdsNul = std::memchr(command.data() + header, '\0', size) != nullptr;
    if (!holdsNul)
    {
        if (wait)
            block->VisaStdWriteAndWaitTillDone(command, Transfer::kWaitMs, false);
        else
            block->VisaStdWrite(command);
        return;
    }
    // A text write ends at the first NUL: the length-carrying write sends the
    // same bytes, the line feed a text write adds included; an empty
    // write-and-wait then asks *OPC? alone.
    command.push_back('\n');
    block->VisaStdWriteBinary(command.data(), static_cast<int>(command.size()));
    if (wait)
        block->VisaStdWriteAndWaitTillDone("", Transfer::kWaitMs, false);
}

} // namespace TM_B_DeviceTMAnalyzer
