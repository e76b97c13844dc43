// The three resources as the host receives them through GetBlockResource.
#include "blocks/b_devicetmanalyzer/resources/BlockResources.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

namespace
{

std::string ReadSourceFile(const std::string& name)
{
    std::ifstream in(std::string(RESOURCE_SOURCE_DIR) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Resource(const char* type, int id)
{
    const void* data = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(GetBlockResource(type, id, &data, &size), 0) << type << " " << id;
    return data == nullptr ? std::string() : std::string(static_cast<const char*>(data), size);
}

// Width and height from the first start-of-frame marker of a JPEG.
std::optional<std::pair<int, int>> JpegSize(const std::string& jpeg)
{
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(jpeg[i]); };
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return std::nullopt;
    std::size_t pos = 2;
    while (pos + 9 < jpeg.size())
    {
        if (byte(pos) != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = byte(pos + 1);
        if (marker == 0xFF)
        {
            ++pos; // fill byte
            continue;
        }
        const std::size_t length = byte(pos + 2) << 8 | byte(pos + 3);
        // SOF0..SOF15 except DHT (C4), JPG (C8) and DAC (CC).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            return std::pair{byte(pos + 7) << 8 | byte(pos + 8),
                             byte(pos + 5) << 8 | byte(pos + 6)};
        if (marker == 0xDA)
            return std::nullopt; // image data before any frame header
        pos += 2 + length;
    }
    return std::nullopt;
}

// "/Type /Page" entries (any white space between the names), not "/Pages".
int CountPageObjects(const std::string& pdf)
{
    int pages = 0;
    for (std::size_t pos = pdf.find("/Type"); pos != std::string::npos;
         pos = pdf.find("/Type", pos + 1))
    {
        std::size_t name = pdf.find_first_not_of(" \t\r\n", pos + 5);
        if (name == std::string::npos || pdf.compare(name, 5, "/Page") != 0)
            continue;
        const std::size_t after = name + 5;
        if (after == pdf.size() || !std::isalnum(static_cast<unsigned char>(pdf[after])))
            ++pages;
    }
    return pages;
}

TEST(EmbeddedResources, AreTheFilesByteForByte)
{
    const struct
    {
        const char* type;
        int id;
        const char* file;
    } resources[] = {
        {"BDF", 101, "B_DeviceTMAnalyzer.bdf.xml"},
        {"IMG", 102, "B_DeviceTMAnalyzer.jpg"},
        {"PDF", 103, "B_DeviceTMAnalyzer.pdf"},
    };
    for (const auto& r : resources)
    {
        const std::string source = ReadSourceFile(r.file);
        ASSERT_FALSE(source.empty()) << r.file;
        EXPECT_TRUE(Resource(r.type, r.id) == source) << r.file << " differs from its resource";
    }
    EXPECT_EQ(TM_B_DeviceTMAnalyzer::BlockDefinitionDocument(), Resource("BDF", 101));
    EXPECT_EQ(TM_B_DeviceTMAnalyzer::BlockPicture().size(), Resource("IMG", 102).size());
    EXPECT_EQ(TM_B_DeviceTMAnalyzer::BlockManual().size(), Resource("PDF", 103).size());
}

TEST(EmbeddedResources, PictureIs353By231)
{
    const auto size = JpegSize(Resource("IMG", 102));
    ASSERT_TRUE(size.has_value()) << "no frame header found";
    EXPECT_EQ(size->first, 353);
    EXPECT_EQ(size->second, 231);
}

TEST(EmbeddedResources, ManualHasFourPages)
{
    const std::string pdf = Resource("PDF", 103);
    ASSERT_TRUE(pdf.starts_with("%PDF-"));
    EXPECT_EQ(CountPageObjects(pdf), 4);
    EXPECT_NE(pdf.rfind("%%EOF"), std::string::npos);
}

TEST(EmbeddedResources, UnknownOrNullRequestsFailAndLeaveTheOutputsAlone)
{
    const void* const untouched = reinterpret_cast<const void*>(0x1234);
    const struct
    {
        const char* type;
        int id;
    } unknown[] = {
        {"BDF", 102}, {"IMG", 101}, {"PDF", 0},  {"bdf", 101},   {"BDF ", 101},
        {"", 101},    {"XYZ", 104}, {"PDF", -1}, {nullptr, 101},
    };
    for (const auto& u : unknown)
    {
        const void* data = untouched;
        std::size_t size = 77;
        EXPECT_EQ(GetBlockResource(u.type, u.id, &data, &size), -1)
            << (u.type ? u.type : "(null)") << " " << u.id;
        EXPECT_EQ(data, untouched);
        EXPECT_EQ(size, 77u);
    }
    const void* data = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(GetBlockResource("BDF", 101, nullptr, &size), -1);
    EXPECT_EQ(GetBlockResource("BDF", 101, &data, nullptr), -1);
}

} // namespace
