#include "runtime/procedure/RecordBuilder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

using namespace Tollmark::Varnock::Runtime;

namespace
{

BlockCatalogue AnalyzerCatalogue()
{
    std::ifstream in(VARNOCK_DEFINITION_DOCUMENT, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return BlockCatalogue::Parse(text.str());
}

std::int32_t RecordSize(const std::vector<std::uint8_t>& record)
{
    std::int32_t size;
    std::memcpy(&size, record.data() + 17, 4);
    return size;
}

TEST(RecordBuilder, BuildsRecordsOfTheSizesTheBlockExpects)
{
    const auto catalogue = AnalyzerCatalogue();
    const struct
    {
        const char* function;
        std::size_t size;
    } sizes[] = {{"Init", 589}, {"PrintIdentity", 26}};
    for (const auto& s : sizes)
    {
        const auto& rule = *catalogue.Function(s.function);
        const auto record = BuildRecord(rule.parameters, {}, {2, 7, 3, ""});
        EXPECT_EQ(record.size(), s.size) << s.function;
        EXPECT_EQ(RecordSize(record), static_cast<std::int32_t>(s.size));
        EXPECT_EQ(record[0], 2);
        EXPECT_EQ(record[4], 7);
        EXPECT_EQ(record[12], 3);
        EXPECT_EQ(record[21], 0xFF);
    }
    const auto& generator = catalogue.RequiredFunction("GetSigGenSettings")->replies;
    EXPECT_EQ(BuildRecord(generator, {}, {}).size(), 571u);
}

TEST(RecordBuilder, ReadsBackWhatItWrote)
{
    const auto catalogue = AnalyzerCatalogue();
    const auto& init = catalogue.Function("Init")->parameters;
    const std::vector<std::pair<std::string, std::string>> values = {{"ForceScpi", "false"},
                                                                     {"VisaResource", "sim"},
                                                                     {"RfAttenuation", "12"},
                                                                     {"RefLevel", "-3.25"}};
    const auto record = BuildRecord(init, values, {});
    const auto read = ReadRecord(init, record.data(), record.size());
    ASSERT_EQ(read.size(), init.size());
    for (const auto& [id, value] : values)
    {
        const auto found = std::find_if(
            read.begin(), read.end(), [&wanted = id](const auto& r) { return r.first == wanted; });
        ASSERT_NE(found, read.end());
        EXPECT_EQ(found->second, value) << id;
    }
    EXPECT_LT(ReadRecord(init, record.data(), 40).size(), init.size())
        << "a short record yields only the fields that fit";
}

TEST(RecordBuilder, ReadsNumbersAsTheClassicStreamShowsThem)
{
    // What the console, the database and the report show of a reply: ten
    // significant digits for a double, as a stream in the classic locale.
    ParameterRule number;
    number.id = "Number";
    number.kind = ParameterRule::Kind::Double;
    ParameterRule count;
    count.id = "Count";
    count.kind = ParameterRule::Kind::Int;
    const double numbers[] = {0.0,
                              -0.0,
                              1.0 / 3,
                              -3.25,
                              123456789.0123,
                              1e-12,
                              6.02214076e23,
                              1e300,
                              -1e-300,
                              1234567890123.0,
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN()};
    const std::int32_t counts[] = {0, -1, 2147483647, -2147483647 - 1};
    for (std::size_t i = 0; i < std::size(numbers); ++i)
    {
        std::vector<std::uint8_t> record(kRecordHeaderSize + 12);
        std::memcpy(record.data() + kRecordHeaderSize, &numbers[i], 8);
        std::memcpy(record.data() + kRecordHeaderSize + 8, &counts[i % std::size(counts)], 4);
        std::ostringstream shownNumber;
        shownNumber.precision(10);
        shownNumber << numbers[i];
        const auto read = ReadRecord({number, count}, record.data(), record.size());
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[0].second, shownNumber.str()) << i;
        EXPECT_EQ(read[1].second, std::to_string(counts[i % std::size(counts)]));
    }
}

} // namespace
