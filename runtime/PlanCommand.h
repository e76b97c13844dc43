// varnock-run plan.
#pragma once

#include <filesystem>

namespace Tollmark::Varnock::Runtime
{

// varnock-run plan FILE [--set ...] [--repeat N] [--library-dir DIR]...:
// checks the procedure as a run does and prints its plan (see PrintPlan);
// argv[0] is the command's name. Exit status 0, or 2 for a procedure that
// does not pass the check.
int PlanCommand(int argc, char** argv, const std::filesystem::path& programFolder);

} // namespace Tollmark::Varnock::Runtime
