#pragma once

#include <QString>

// Looks a free text up in the current translation file's AdditionalStrings by
// the key condensed from the text itself; the text itself when there is none.
QString TranslateText(const QString& text);
