#pragma once
// The common base of the runtime wrappers: the back reference to the block
// that owns the wrapper.

#include "common/Export.h"
#include "common/FormattingRuntimeWrapper.h"

namespace Tollmark::Varnock::Common
{

class BlockBase;

// Common base of the runtime wrappers: the back reference to the owning block.
class VARNOCK_EXPORT RuntimeWrapperBase : public FormattingRuntimeWrapper
{
public:
    explicit RuntimeWrapperBase(BlockBase* owner) : block(owner) {}
    ~RuntimeWrapperBase() override = default;

    RuntimeWrapperBase(const RuntimeWrapperBase&) = delete;
    RuntimeWrapperBase& operator=(const RuntimeWrapperBase&) = delete;

protected:
    BlockBase* block; // not owned: the block owns this wrapper
};

} // namespace Tollmark::Varnock::Common
