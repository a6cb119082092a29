#pragma once

#include <string>
#include <vector>

// kalvuna-tool's lab-file commands, over the lab-file document. Each takes the
// arguments after the command name; usage errors throw TUsageError, every
// other failure the document's own errors (refusals carry the German text).
int CommandShow(const std::vector<std::string>& args);
int CommandPack(const std::vector<std::string>& args);
int CommandUnpack(const std::vector<std::string>& args);
