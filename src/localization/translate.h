#pragma once

#include <QString>

// Looks a free text up in the current translation file's AdditionalStrings by
// the key "Item" + the text condensed to A-Z, a-z, 0-9 and "_"; the text
// itself when there is no such item, its value is empty, or no language
// module exists yet.
QString TranslateText(const QString& text);
