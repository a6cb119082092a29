#pragma once

#include <string>
#include <string_view>

// Appends UTF-8 text as the content of a SpreadsheetML text element. "&",
// "<" and ">" become entities, a carriage return a character reference (a
// parser turns a literal one into a line feed). Control characters, U+FFFE and
// U+FFFF, which XML cannot carry, take the spreadsheet's own escape _xHHHH_, and an underscore
// that would otherwise start such an escape is escaped itself (_x005F_), so
// that a spreadsheet program reads every text back as it was.
void AppendXlsxText(std::string& out, std::string_view utf8);
