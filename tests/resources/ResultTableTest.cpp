// The result table (resource "UNT" 104) against the definition document it
// stands beside: every result the document lists has its unit there, and
// every function it names is one the document provides.
#include "blocks/b_devicetmanalyzer/resources/BlockResources.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Fields keep their column order. The test below uses column 0 as the result name, 1 as its kind
// and 3 as the functions that deliver it.
struct Row
{
    std::vector<std::string> fields;
};

std::vector<Row> TableRows()
{
    const void* data = nullptr;
    std::size_t size = 0;
    EXPECT_EQ(
        GetBlockResource(kBlockResourceResultTableType, kBlockResourceResultTableId, &data, &size),
        0);
    std::istringstream in(std::string(static_cast<const char*>(data), size));
    std::vector<Row> rows;
    for (std::string line; std::getline(in, line);)
    {
        // Empty lines and lines that start with # carry no row.
        if (line.empty() || line.front() == '#')
            continue;
        Row row;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            row.fields.push_back(field);
        // getline yields nothing after a final tab, so an empty last column would vanish: "a",
        // tab, "b", tab gives two fields. Adding the empty one makes three, and the column count
        // stays true.
        if (!line.empty() && line.back() == '\t')
            row.fields.emplace_back();
        rows.push_back(row);
    }
    return rows;
}

TEST(ResultTable, NamesEveryDocumentedResultWithItsKindAndOnlyProvidedFunctions)
{
    pugi::xml_document document;
    const auto text = TM_B_DeviceTMAnalyzer::BlockDefinitionDocument();
    ASSERT_TRUE(document.load_buffer(text.data(), text.size()));
    const auto block = document.child("Block");
    std::set<std::string> functions;
    for (const auto function : block.child("ProvidedFunctions").children("Function"))
        functions.insert(function.attribute("id").value());

    const auto rows = TableRows();
    ASSERT_FALSE(rows.empty());
    std::map<std::string, std::string> kinds;
    for (const auto& row : rows)
    {
        // Must come before the accesses to columns 1 and 3.
        ASSERT_EQ(row.fields.size(), 4u) << row.fields.front();
        kinds[row.fields[0]] = row.fields[1];
        // The last column lists function ids separated by blanks. Each must be provided by the
        // document, and there must be at least one.
        std::istringstream named(row.fields[3]);
        int count = 0;
        for (std::string function; named >> function; ++count)
            EXPECT_TRUE(functions.count(function)) << row.fields[0] << ": " << function;
        EXPECT_GT(count, 0) << row.fields[0];
    }
    for (const auto result : block.child("Results").children("Result"))
    {
        const std::string id = result.attribute("id").value();
        // Checked before kinds[id], which would insert an empty kind for an unknown name.
        ASSERT_TRUE(kinds.count(id)) << id << " has no unit in the result table";
        EXPECT_EQ(kinds[id], result.attribute("restype").value()) << id;
    }
    // The loop above runs from document to table, so a row the document does not list is not asked
    // for there. This one is looked up by its literal key, %i included.
    EXPECT_EQ(kinds.count("Harm. %i"), 1u) << "the harmonics, by their pattern";
}

} // namespace
