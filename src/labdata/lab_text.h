#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "win1252.h" // UpperWin1252, SameTextAnsi

// Byte-level text helpers shared by the settings file and the measurement
// table. All texts are Windows-1252 bytes held in std::string.

// Calls visit(line, endLength) for each line of the bytes. A line ends at
// CR LF, at a lone LF or at a lone CR; the end of the bytes ends the last line
// only when text follows the last line end. endLength is 0, 1 or 2.
template <typename Visit>
void ForEachLine(std::string_view bytes, Visit&& visit)
{
    std::size_t pos = 0;
    const std::size_t size = bytes.size();
    while (pos < size) {
        std::size_t end = pos;
        while (end < size && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        std::size_t endLength = 0;
        if (end < size)
            endLength = (bytes[end] == '\r' && end + 1 < size && bytes[end + 1] == '\n') ? 2 : 1;
        visit(bytes.substr(pos, end - pos), endLength);
        pos = end + endLength;
    }
}

// Removes the bytes up to and including the blank (0x00-0x20) at both ends,
// as the Delphi-era Trim did.
std::string_view TrimBlanksAndControls(std::string_view text);

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// Every ";" separates; empty fields count, so "a;;b" has three fields.
std::vector<std::string_view> SplitSemicolonList(std::string_view text);

// The comma-text convention of the assignment lists: items are separated by
// commas or blanks; an item that holds blanks or commas is written in double
// quotes, a quote inside such an item doubled.
std::vector<std::string> SplitCommaText(std::string_view text);
