#pragma once

#include "usage_error.h"

#include <string>
#include <vector>

// kalvuna-tool's archive commands. Each takes the arguments after the command
// name; a usage error is reported by throwing TUsageError, every other failure
// by the archive's own exceptions.

// UTF-8 text for the terminal: control characters (C0, DEL and C1) as \xHH,
// so that a name can neither drive the terminal nor fake a line of a listing.
std::string TerminalText(const std::string& utf8);

int CommandList(const std::vector<std::string>& args);
int CommandExtract(const std::vector<std::string>& args);
int CommandAdd(const std::vector<std::string>& args);
int CommandDelete(const std::vector<std::string>& args);
