// Making a buffer's pages present (with helpers, or alone on one CPU) never
// changes what the buffer holds.

#include "common/platform/Prefault.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <sched.h>

namespace Platform = Tollmark::Varnock::Common::Platform;

namespace
{
char Pattern(std::size_t i)
{
    return static_cast<char>(i * 131 + (i >> 13));
}
} // namespace

TEST(PagePrefault, LeavesWrittenBytesAsTheyAreAndTheRestWritable)
{
    // Sizes below and above the helpers' threshold, unaligned starts, and a
    // part written before the prefault as a caller that has begun filling.
    for (const std::size_t size :
         {std::size_t{4096}, std::size_t{9u << 20} + 123, std::size_t{33u << 20} + 7})
    {
        const std::unique_ptr<char[]> buffer(new char[size + 1]);
        char* const data = buffer.get() + 1;
        const std::size_t before = size / 3;
        for (std::size_t i = 0; i < before; ++i)
            data[i] = Pattern(i);
        {
            const Platform::PagePrefault prefault(data, size);
            for (std::size_t i = before; i < size; ++i)
                data[i] = Pattern(i);
        }
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i)
            wrong += data[i] != Pattern(i) ? 1 : 0;
        EXPECT_EQ(wrong, 0u) << size;
    }
}

TEST(PagePrefault, OnOneCpuTheConstructorDoesItAlone)
{
    cpu_set_t all;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all))
        {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    const std::size_t size = 16u << 20;
    const std::unique_ptr<char[]> buffer(new char[size]);
    for (std::size_t i = 0; i < size; ++i)
        buffer[i] = Pattern(i);
    {
        const Platform::PagePrefault prefault(buffer.get(), size);
    }
    ::sched_setaffinity(0, sizeof all, &all);
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < size; ++i)
        wrong += buffer[i] != Pattern(i) ? 1 : 0;
    EXPECT_EQ(wrong, 0u);
}
