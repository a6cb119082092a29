#pragma once

#include <QString>

#include <string>

// Messages of the plain C++ layers are UTF-8.
QString FromUtf8(const std::string& text);

// A tooltip shows text that looks like markup as markup; this gives a
// tooltip text that shows the text as written (an unchanged copy when it
// cannot be taken for markup).
QString PlainToolTip(const QString& text);
