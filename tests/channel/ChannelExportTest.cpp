// The library as the block side uses it: found by its file name through the
// loader, its six functions looked up by name.

#include "tests/channel/ChannelTestSupport.h"

#include <dlfcn.h>

using namespace ChannelTest;
namespace Channel = Tollmark::Varnock::Channel;

namespace
{

using ChannelExportTest = ChannelFixture;

TEST_F(ChannelExportTest, FunctionsLookedUpByNameCarryAMessage)
{
    void* library = ::dlopen(CHANNEL_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << ::dlerror();
    const auto init =
        reinterpret_cast<Channel::InitChannelFunction>(::dlsym(library, "InitChannel"));
    const auto close =
        reinterpret_cast<Channel::CloseChannelFunction>(::dlsym(library, "CloseChannel"));
    const auto write = reinterpret_cast<Channel::WriteDataFunction>(::dlsym(library, "WriteData"));
    const auto read = reinterpret_cast<Channel::ReadDataFunction>(::dlsym(library, "ReadData"));
    const auto option =
        reinterpret_cast<Channel::GetChannelOptionFunction>(::dlsym(library, "GetChannelOption"));
    const auto release =
        reinterpret_cast<Channel::FreeChannelMemoryFunction>(::dlsym(library, "FreeChannelMemory"));
    ASSERT_TRUE(init && close && write && read && option && release);

    void* runtimeEnd = init("looked-up", 0, 0, -1);
    ASSERT_NE(runtimeEnd, nullptr);
    void* blockEnd = init("looked-up", 1, 1, -1);
    ASSERT_NE(blockEnd, nullptr);
    ASSERT_EQ(write(runtimeEnd, "ping", 4), 4);
    void* data = nullptr;
    ASSERT_EQ(read(blockEnd, &data), 4);
    EXPECT_EQ(std::string(static_cast<char*>(data), 4), "ping");
    release(blockEnd);

    // The block reads both info texts with one size variable of 255.
    char buffer[255] = {};
    std::size_t size = 255;
    EXPECT_GE(option(blockEnd, 0, buffer, &size), 0);
    EXPECT_GE(option(runtimeEnd, 0, buffer, &size), 0);
    EXPECT_EQ(size, 255u);
    close(blockEnd);
    close(runtimeEnd);
    ::dlclose(library);
}

} // namespace
