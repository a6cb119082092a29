/*
 * Translates free texts through the language module when it exists, else from one file kept for
 * the whole process.
 */
#include "translate.h"

#include "lang_selection.h"
#include "translation_file.h"

namespace {

TTranslationFile& TranslationWithoutModule()
{
    static TTranslationFile file;
    return file;
}

} // namespace

QString TranslateText(const QString& text)
{
    if (const T_LangSelection* module = LangSelection())
        return module->TranslateText(text);
    return TranslateTextIn(TranslationWithoutModule(), text);
}

QString TranslateTextIn(const TTranslationFile& file, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The key drops access marks and non-ASCII letters: "&Abbrechen" and "Abbrechen" share
    // ItemAbbrechen, and "Bestätigung" becomes ItemBesttigung.
    const std::string key =
        "Item" + CondenseText(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    const QString value = QString::fromStdString(file.FindValue("AdditionalStrings", key));
    return value.isEmpty() ? text : value;
}

void SetTranslationWithoutModule(const TTranslationFile& file) { TranslationWithoutModule() = file; }
