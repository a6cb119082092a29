#pragma once

#include <string>
#include <vector>

// kalvuna-tool's archive commands. Each takes the arguments after the command
// name; a usage error is reported by throwing TUsageError, every other failure
// by the archive's own exceptions.
struct TUsageError {};

int CommandList(const std::vector<std::string>& args);
int CommandExtract(const std::vector<std::string>& args);
int CommandAdd(const std::vector<std::string>& args);
int CommandDelete(const std::vector<std::string>& args);
