#pragma once

#include <QString>

class TTranslationFile;

// Looks a free text up in the current translation file's AdditionalStrings by
// the key "Item" + the text condensed to A-Z, a-z, 0-9 and "_"; the text
// itself when there is no such item, its value is empty, or no language
// module exists yet.
QString TranslateText(const QString& text);

// The same lookup in one translation file.
QString TranslateTextIn(const TTranslationFile& file, const QString& text);

// For a program without the language module (kalvuna-tool): the file that
// TranslateText reads while no module exists. Set once at start, before any
// text is translated.
void SetTranslationWithoutModule(const TTranslationFile& file);
