// The path table of a run's setup: a Touchstone path's frequency range is
// read from its file only up to 4 MiB, so a report never waits on a large one.
#include "runtime/RunSetupOf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace Tollmark::Varnock::Runtime;

namespace
{

constexpr std::uintmax_t kMostReadBytes = 4u << 20;

// A two-port file of exactly `bytes` bytes, 1000 to 3000 MHz, padded with
// comment lines before its data.
void WriteTouchstone(const std::filesystem::path& file, std::uintmax_t bytes)
{
    const std::string head = "# MHz S DB R 50\n";
    const std::string data = "1000 -25.0 0 -0.30 -10 -0.30 -10 -24.0 0\n"
                             "3000 -23.0 0 -0.60 -32 -0.60 -32 -23.0 0\n";
    std::string padding;
    const std::string line = "!" + std::string(78, 'x') + "\n";
    while (head.size() + padding.size() + data.size() + line.size() + 2 < bytes)
        padding += line;
    padding +=
        "!" + std::string(bytes - head.size() - padding.size() - data.size() - 2, 'y') + "\n";
    std::ofstream(file, std::ios::binary) << head << padding << data;
    ASSERT_EQ(std::filesystem::file_size(file), bytes);
}

struct RangeCase
{
    std::uintmax_t bytes;
    const char* range;
};

void PrintTo(const RangeCase& c, std::ostream* os)
{
    *os << c.bytes << " bytes";
}

class TouchstoneRangeTest : public ::testing::TestWithParam<RangeCase>
{
};

TEST_P(TouchstoneRangeTest, IsReadUpToTheLimitAndNamedBeyondIt)
{
    const auto file = std::filesystem::temp_directory_path() /
                      ("varnock-setup-" + std::to_string(::getpid()) + ".s2p");
    WriteTouchstone(file, GetParam().bytes);
    Procedure procedure;
    PathEntry entry;
    entry.kind = PathEntry::Kind::Touchstone;
    entry.file = file;
    procedure.paths["COUPLER"] = entry;
    const auto setup = SetupOf(procedure, BlockCatalogue());
    std::filesystem::remove(file);
    ASSERT_EQ(setup.paths.size(), 1u);
    EXPECT_EQ(setup.paths[0].kind, "touchstone");
    EXPECT_EQ(setup.paths[0].range, GetParam().range);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TouchstoneRangeTest,
                         ::testing::Values(RangeCase{4096, "1000 .. 3000 MHz"},
                                           RangeCase{kMostReadBytes, "1000 .. 3000 MHz"},
                                           RangeCase{kMostReadBytes + 1, "the file's frequencies"}),
                         [](const ::testing::TestParamInfo<RangeCase>& info)
                         { return std::to_string(info.param.bytes) + "Bytes"; });

} // namespace
