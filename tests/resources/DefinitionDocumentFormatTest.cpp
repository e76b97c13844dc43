// The byte form of the definition document as the host reads it: byte-order
// mark, no XML declaration, CR LF line ends, two spaces per nesting level.
#include "blocks/b_devicetmanalyzer/resources/BlockResources.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace
{

using TM_B_DeviceTMAnalyzer::BlockDefinitionDocument;

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

std::string_view TagName(std::string_view tag)
{
    std::size_t begin = tag.starts_with("</") ? 2 : 1;
    std::size_t end = tag.find_first_of(" />", begin);
    return tag.substr(begin, end - begin);
}

TEST(DefinitionDocumentFormat, StartsWithByteOrderMarkAndRootElement)
{
    const std::string_view doc = BlockDefinitionDocument();
    ASSERT_TRUE(doc.starts_with(kBom));
    EXPECT_TRUE(doc.substr(kBom.size()).starts_with("<Block id=\"B_DeviceTMAnalyzer\""))
        << "no XML declaration, the root element comes first";
    EXPECT_EQ(doc.find(kBom, 1), std::string_view::npos) << "a second byte-order mark";
}

TEST(DefinitionDocumentFormat, EveryLineEndsWithCrLf)
{
    const std::string_view doc = BlockDefinitionDocument();
    ASSERT_TRUE(doc.ends_with("</Block>\r\n"));
    for (std::size_t i = 0; i < doc.size(); ++i)
    {
        if (doc[i] == '\n')
        {
            ASSERT_TRUE(i > 0 && doc[i - 1] == '\r') << "bare LF at byte " << i;
        }
        if (doc[i] == '\r')
        {
            ASSERT_TRUE(i + 1 < doc.size() && doc[i + 1] == '\n') << "bare CR at byte " << i;
        }
    }
}

TEST(DefinitionDocumentFormat, IndentsTwoSpacesPerLevel)
{
    const std::vector<std::string_view> lines =
        Lines(BlockDefinitionDocument().substr(kBom.size()));
    int depth = 0;
    std::vector<std::string_view> open;
    for (std::size_t n = 0; n < lines.size(); ++n)
    {
        const std::string_view line = lines[n];
        const std::size_t indent = line.find_first_not_of(' ');
        ASSERT_NE(indent, std::string_view::npos) << "blank line " << n + 1;
        ASSERT_EQ(line.find('\t'), std::string_view::npos) << "tab in line " << n + 1;
        const std::string_view body = line.substr(indent);
        if (!body.starts_with('<'))
        {
            // Continuation of a multi-line text: it keeps its own layout and
            // may end with the closing tag of its element.
            if (const std::size_t close = body.find("</"); close != std::string_view::npos)
            {
                ASSERT_FALSE(open.empty());
                EXPECT_EQ(TagName(body.substr(close)), open.back()) << "line " << n + 1;
                open.pop_back();
                --depth;
            }
            continue;
        }
        if (body.starts_with("</"))
        {
            ASSERT_FALSE(open.empty()) << "line " << n + 1;
            EXPECT_EQ(TagName(body), open.back()) << "line " << n + 1;
            open.pop_back();
            --depth;
            EXPECT_EQ(indent, static_cast<std::size_t>(2 * depth)) << "line " << n + 1;
            continue;
        }
        EXPECT_EQ(indent, static_cast<std::size_t>(2 * depth)) << "line " << n + 1;
        const std::string_view name = TagName(body);
        const bool selfClosing = body.ends_with("/>");
        const bool closedOnLine =
            body.find("</" + std::string(name) + ">") != std::string_view::npos;
        if (!selfClosing && !closedOnLine)
        {
            open.push_back(name);
            ++depth;
        }
    }
    EXPECT_EQ(depth, 0);
}

} // namespace
