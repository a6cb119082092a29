#pragma once

#include <string>
#include <string_view>

// Rules shared by the in-memory settings and the settings file on disk.

// The line is a key line of that key: the key, then "=" (key compared without
// regard to letter case). A key holding "=" matches no line.
bool IsIniKeyLine(std::string_view line, std::string_view key);

// A value is one line; each CR LF, CR or LF inside it becomes "<br />".
std::string IniOneLineValue(std::string_view value);

// Throws EKalvunaError when the key cannot be written so that it reads back as
// the same key (it holds "=" or a line break, or starts with ";" or "["), or
// when the section name holds a line break.
void CheckIniWritable(std::string_view section, std::string_view key);
