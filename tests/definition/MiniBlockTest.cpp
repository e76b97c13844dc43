// A second definition document, generated and built into B_Mini.so, driven
// only through the library's exported C functions: the generator and the
// framework serve any block, not only the analyzer.
#include "common/BlockInstanceDllInfo.h"
#include "common/platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

namespace Platform = Tollmark::Varnock::Common::Platform;
using Tollmark::Varnock::Common::BlockInstanceDllInfo;

class MiniBlockLibrary : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        library = Platform::OpenLibrary(VARNOCK_MINI_BLOCK_LIBRARY);
        ASSERT_NE(library, nullptr) << Platform::LastLibraryError();
    }

    template <class Fn> static Fn Symbol(const char* name)
    {
        const auto symbol = reinterpret_cast<Fn>(Platform::FindSymbol(library, name));
        EXPECT_NE(symbol, nullptr) << name;
        return symbol;
    }

    void Instantiate(const std::string& name)
    {
        BlockInstanceDllInfo info;
        std::memset(&info, 0, sizeof info);
        std::memcpy(info.blockName, name.data(), name.size());
        std::memcpy(info.blockTypeName, "B_Mini", 6);
        Symbol<void (*)(const BlockInstanceDllInfo*)>("InstantiateBlock")(&info);
    }

    // Runs a function with no reply wanted, as a call whose reply is dropped.
    void Receive(const char* functionId, std::vector<unsigned char>& record)
    {
        void* parameter = record.data() + 25;
        unsigned long long token = 0;
        void* handle = &token;
        Symbol<void (*)(const char*, const char*, const char*, const char*, void**, void**,
                        const char*)>("ReceiveMessageUserCallback")("Mini", "", functionId, "tag",
                                                                    &parameter, &handle, "");
    }

    std::string Check()
    {
        char result[256] = {};
        Symbol<void (*)(const char*, char*)>("CheckBlock")("Mini", result);
        EXPECT_EQ(result[0], 1);
        return result + 1;
    }

    static std::vector<unsigned char> Record(std::size_t payloadSize)
    {
        std::vector<unsigned char> record(25 + payloadSize, 0);
        const std::int32_t size = static_cast<std::int32_t>(record.size()), reserved = -1;
        std::memcpy(record.data() + 17, &size, 4);
        std::memcpy(record.data() + 21, &reserved, 4);
        return record;
    }

    static inline Platform::LibraryHandle library = nullptr;
};

TEST_F(MiniBlockLibrary, RecordSizesFollowItsDocument)
{
    const auto recordSize = Symbol<int (*)(const char*)>("GetParameterRecordSize");
    ASSERT_NE(recordSize, nullptr);
    EXPECT_EQ(recordSize("Add"), 25 + 30 + 4 + 8); // Label, A, B
    EXPECT_EQ(recordSize("Describe"), 26);
    EXPECT_EQ(recordSize("Init"), -1); // the analyzer's, not this block's
}

TEST_F(MiniBlockLibrary, RunsItsFunctionsByNameThroughTheExports)
{
    Instantiate("Mini");
    EXPECT_EQ(Check(), "nothing ran");

    auto add = Record(30 + 4 + 8);
    std::memcpy(add.data() + 25, "left", 5);
    const std::int32_t a = 3;
    const double b = 0.25;
    std::memcpy(add.data() + 25 + 30, &a, 4);
    std::memcpy(add.data() + 25 + 34, &b, 8);
    Receive("Add", add);
    EXPECT_EQ(Check(), "left=3.250000");

    auto unknown = Record(1);
    Receive("Init", unknown); // not provided: logged, nothing runs
    EXPECT_EQ(Check(), "left=3.250000");

    auto describe = Record(1);
    Receive("Describe", describe);
    EXPECT_EQ(Check(), "described");

    Symbol<void (*)(const char*)>("DeleteUserBlock")("Mini");
}

} // namespace
