#pragma once

// The commands that read the results database: report, results, compare, trend.
// Each takes its own arguments (argv[0] is the command's name) and returns
// the exit status: 0 done, 2 a bad command line or nothing to read.

namespace Tollmark::Varnock::Runtime
{

int ReportCommand(int argc, char** argv);
int ResultsCommand(int argc, char** argv);
int CompareCommand(int argc, char** argv);
int TrendCommand(int argc, char** argv);

} // namespace Tollmark::Varnock::Runtime
