#pragma once

#include <QString>

#include <string>
#include <string_view>

// The one crossing between lab-file bytes (Windows-1252) and Qt text.
QString FromWin1252(std::string_view bytes);
std::string ToWin1252(const QString& text, char replacement = '?');

// Messages of the plain C++ layers are UTF-8.
QString FromUtf8(const std::string& text);

// A tooltip shows text that looks like markup as markup; this gives a
// tooltip text that shows the text as written (an unchanged copy when it
// cannot be taken for markup).
QString PlainToolTip(const QString& text);
