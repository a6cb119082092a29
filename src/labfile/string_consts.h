#pragma once

#include <QString>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The program's translatable string constants: item name and built-in German
// text (UTF-8). A translation file replaces the texts by item name; code below
// the widgets (the document, kalvuna-tool) shows the German text.
struct TStringConst {
    std::string_view Name;
    std::string_view German;
};

std::span<const TStringConst> StringConstTable();

// The German text of an item; empty for an unknown name.
std::string_view GermanStringConst(std::string_view name);

// The German text of an item as Qt text; empty for an unknown name.
QString GermanStringConstText(std::string_view name);

// The text in force of a string constant, by item name: the window's
// registered strings, which a translation file may have replaced; code without
// a window passes GermanStringConstText. The one way every level below the
// window is given the texts.
using TStringConstLookup = std::function<QString(std::string_view name)>;

// The text with each "%s" replaced by the next argument, in order, and "%%" by
// "%". A "%s" without an argument left stays as it is.
std::string FillStringConst(std::string_view text, const std::vector<std::string>& arguments);

// The extensions of a lab file; constants of the same group, not translated.
inline constexpr std::string_view kExtLab = ".LAB";
inline constexpr std::string_view kExtLa2 = ".LA2";
inline constexpr std::string_view kExtContainer = ".KALVUNA";
