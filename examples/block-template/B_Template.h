// A block on its own definition document (B_Template.bdf.xml): the class
// implements each provided function of the generated B_TemplateDefinition.
#pragma once

#include "B_TemplateDefinition.h"

#include <string>

namespace TM_B_Template
{

class B_Template : public B_TemplateDefinition
{
public:
    using B_TemplateDefinition::B_TemplateDefinition;

    // Open, Identify and Scale, in document order.
    B_TEMPLATE_BLOCK_FUNCTION_OVERRIDES

    // The framework's self-check and error catch, which every block answers.
    RecordPtr<Tollmark::Varnock::Common::Internal::ReplyCheckBlockType>
        CheckBlock(std::string) override;
    RecordPtr<Tollmark::Varnock::Common::Internal::ReplyCatchType> Catch(std::string) override;

private:
    bool opened = false;
};

} // namespace TM_B_Template
