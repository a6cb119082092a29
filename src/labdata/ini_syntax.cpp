/*
 * Decides which lines carry a key and which names and values fit on one line of a settings file.
 */
#include "ini_syntax.h"

#include "errors.h"
#include "lab_text.h"
#include "win1252.h"

bool IsIniKeyLine(std::string_view line, std::string_view key)
{
    // The size test must come first, as it guards the index. "Key =1" is no line of "Key", because
    // a blank stands where "=" is expected.
    return line.size() > key.size() && line[key.size()] == '=' &&
           key.find('=') == std::string_view::npos && SameTextAnsi(line.substr(0, key.size()), key);
}

std::string IniOneLineValue(std::string_view value)
{
    if (value.find_first_of("\r\n") == std::string_view::npos)
        return std::string(value);
    std::string out;
    out.reserve(value.size() + 16);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\r' || c == '\n') {
            out += "<br />";
            // Skipping the LF makes "a\r\nb" one break, not two.
            if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n')
                ++i;
        } else {
            out += c;
        }
    }
    return out;
}

void CheckIniWritable(std::string_view section, std::string_view key)
{
    if (section.find_first_of("\r\n") != std::string_view::npos)
        throw EKalvunaError("A settings section name cannot hold a line break.");
    // An empty key passes; the emptiness test guards key[0].
    if (key.find_first_of("=\r\n") != std::string_view::npos || (!key.empty() && (key[0] == ';' || key[0] == '[')))
        throw EKalvunaError("\"" + Win1252ToUtf8(key) + "\" cannot be written as a settings key.");
}
