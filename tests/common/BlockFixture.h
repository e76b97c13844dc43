#pragma once

#include "tests/support/FakeRuntimeWrapper.h"
#include "tests/support/TestBlock.h"

#include <memory>

namespace Tollmark::Varnock::Testing
{

// A block in front of a recording fake runtime that the block owns.
struct BlockWithFake
{
    explicit BlockWithFake(InstanceSettings settings = {})
    {
        auto owned = std::make_unique<FakeRuntimeWrapper>();
        runtime = owned.get();
        settings.wrapper = owned.release();
        block = std::make_unique<TestBlock>(MakeInstanceInfo(settings));
    }

    FakeRuntimeWrapper* runtime = nullptr;
    std::unique_ptr<TestBlock> block;
};

} // namespace Tollmark::Varnock::Testing
