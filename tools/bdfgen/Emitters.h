// The generated files: the definition class header and source, and an
// optional test block that implements every block function with a hook.
#pragma once

#include "tools/bdfgen/BlockModel.h"

#include <string>

namespace Tollmark::Varnock::Bdfgen
{

struct GeneratorOptions
{
    std::string documentName; // shown in the banner of every generated file
    std::string headerName;   // file name of the generated header (for the includes)
};

std::string ClassName(const BlockModel& model);     // B_DeviceTMAnalyzerDefinition
std::string NamespaceName(const BlockModel& model); // TM_B_DeviceTMAnalyzer
std::string TestBlockName(const BlockModel& model); // B_DeviceTMAnalyzerTestBlock

std::string EmitHeader(const BlockModel& model, const GeneratorOptions& options);
std::string EmitSource(const BlockModel& model, const GeneratorOptions& options);
std::string EmitTestBlockHeader(const BlockModel& model, const GeneratorOptions& options);

} // namespace Tollmark::Varnock::Bdfgen
