#pragma once

#include <QString>

// Named built-in texts of the program's own controls (the entry grid's menus,
// search bar and dialogs) that a translation may replace at run time. The
// controls ask for a text by identifier each time they show it.
void SetResourceString(const QString& identifier, const QString& text);
QString ResourceString(const QString& identifier, const QString& builtIn);
void ResetResourceStrings();
