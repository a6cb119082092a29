#include "translate.h"

#include "lang_selection.h"

QString TranslateText(const QString& text)
{
    const T_LangSelection* module = LangSelection();
    return module ? module->TranslateText(text) : text;
}
