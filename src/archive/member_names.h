#pragma once

#include <string>

// How the archive compares member names. Names are Windows-1252 bytes.

// Whether two member names are equal with ASCII letters compared without
// regard to case, as extraction looks members up.
bool CompLHASameName(const std::string& a, const std::string& b);

// Whether an archive member name matches a name pattern ('?' and '*' as the
// archive's delete understands them).
bool CompLHANameMatches(const std::string& pattern, const std::string& name);
