#pragma once

#include <string>

// Bytes with CR and LF spelled out, so that a failing comparison shows the
// line ends.
inline std::string Printable(const std::string& bytes)
{
    std::string out;
    for (const char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}
