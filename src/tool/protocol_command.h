#pragma once

#include <string>
#include <vector>

// kalvuna-tool protocol LABFILE OUT.pdf [--layout FILE]: the input protocol of
// a lab file written as PDF, the same as the window previews, without a
// window (offscreen platform). FILE is a stored layout of the measurement grid.
int CommandProtocol(const std::vector<std::string>& args);
