// What reaches the terminal and the console log: instrument bytes in a
// message never act on the terminal and never split a log line.

#include "runtime/Console.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using Tollmark::Varnock::Runtime::Console;

namespace
{

std::string Contents(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, file))
        text.append(buffer, n);
    return text;
}

TEST(Console, InstrumentBytesAreShownEscapedOnTheTerminalAndInTheLog)
{
    // An answer that would clear the screen, ring, overwrite its own line and
    // add a forged log line; its own line end is dropped.
    const std::string answer = "ok\x1b[2J\a\rFAKE\nerror [x] forged\x7f\r\n";
    const std::string shown = "ok\\x1b[2J\\x07\\rFAKE\\nerror [x] forged\\x7f";
    for (const bool terminal : {false, true})
    {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        std::vector<std::string> log;
        {
            Console console(out, terminal);
            console.SetLogSink([&](const std::string& line) { log.push_back(line); });
            console.BlockMessage("Analyzer", 3, answer);
            console.HostLine(answer, true);
            console.Progress(1, 2, answer);
            console.EndProgress();
            console.Line(answer);
            console.Flush();
        }
        ASSERT_EQ(log.size(), 4u);
        for (const auto& line : log)
        {
            EXPECT_NE(line.find(shown), std::string::npos) << line;
            EXPECT_EQ(line.find_first_of("\x1b\a\r\n\x7f"), std::string::npos) << line;
        }
        const std::string written = Contents(out);
        std::fclose(out);
        EXPECT_EQ(written.find("\x1b[2J"), std::string::npos) << written;
        EXPECT_EQ(written.find('\a'), std::string::npos);
        EXPECT_EQ(written.find("\nerror [x] forged"), std::string::npos);
    }
}

} // namespace
