#pragma once

// A block's identity and the context of the call it serves.

#include "common/Export.h"

#include <string>

namespace Tollmark::Varnock::Common
{

// Identity of a block and the call-context values of the call being served;
// the channel link reads and writes these around every block function.
class VARNOCK_EXPORT IBlockBase
{
public:
    virtual ~IBlockBase() = default;

    virtual std::string GetBlockName() = 0;
    virtual std::string GetBlockTypeName() = 0;
    virtual unsigned int GetContextWord0() = 0;
    virtual unsigned int GetContextWord1() = 0;
    virtual unsigned int GetContextWord2() = 0;
    virtual unsigned char GetContextByte() = 0;
    virtual unsigned int GetContextWord3() = 0;
    virtual void SetContextWord0(unsigned int value) = 0;
    virtual void SetContextWord1(unsigned int value) = 0;
    virtual void SetContextWord2(unsigned int value) = 0;
    virtual void SetContextByte(unsigned char value) = 0;
    virtual void SetContextWord3(unsigned int value) = 0;
    virtual unsigned int GetBlockLogLevel() = 0;
};

} // namespace Tollmark::Varnock::Common
