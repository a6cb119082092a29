#pragma once

#include <string>
#include <vector>

// kalvuna-tool's commands for organizers, over many lab files at once. Each
// takes the arguments after the command name; usage errors throw TUsageError.
// A file that fails is reported on stderr and the command goes on with the
// next; the exit status is then 1.
int CommandCheck(const std::vector<std::string>& args);
int CommandExport(const std::vector<std::string>& args);
int CommandMake(const std::vector<std::string>& args);
int CommandEvaluate(const std::vector<std::string>& args);
