// GetBlockResource as the host finds it: an exported symbol of the loaded
// block library, answering with the same bytes that were linked in.
#include "blocks/b_devicetmanalyzer/resources/BlockResources.h"
#include "common/platform/Platform.h"

#include <gtest/gtest.h>

#include <string_view>

namespace
{

namespace Platform = Tollmark::Varnock::Common::Platform;

using GetBlockResourceFunction = int (*)(const char*, int, const void**, std::size_t*);

TEST(BlockLibraryResources, ExportsGetBlockResource)
{
    Platform::LibraryHandle library = Platform::OpenLibrary(BLOCK_LIBRARY_PATH);
    ASSERT_NE(library, nullptr) << Platform::LastLibraryError();
    auto get = reinterpret_cast<GetBlockResourceFunction>(
        Platform::FindSymbol(library, "GetBlockResource"));
    ASSERT_NE(get, nullptr) << "GetBlockResource is not exported";

    const void* data = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(get("BDF", 101, &data, &size), 0);
    EXPECT_EQ(std::string_view(static_cast<const char*>(data), size),
              TM_B_DeviceTMAnalyzer::BlockDefinitionDocument());
    EXPECT_EQ(get("IMG", 102, &data, &size), 0);
    EXPECT_EQ(size, TM_B_DeviceTMAnalyzer::BlockPicture().size());
    EXPECT_EQ(get("PDF", 103, &data, &size), 0);
    EXPECT_EQ(size, TM_B_DeviceTMAnalyzer::BlockManual().size());
    EXPECT_EQ(get("PDF", 101, &data, &size), -1);
    Platform::CloseLibrary(library);
}

} // namespace
