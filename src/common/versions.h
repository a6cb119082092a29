#pragma once

#include <string>
#include <string_view>

// Compares the first `count` dot-separated numeric parts of two version texts.
// Runs of dots separate like one; a missing or non-numeric part counts as 0.
// Returns -1, 0 or 1.
int CompareVersions(std::string_view a, std::string_view b, int count);

// The program's own version as four dot-separated numbers, or "Unknown" when
// the build carries no version.
std::string ProgramVersion();
