#include "translate.h"

QString TranslateText(const QString& text)
{
    return text;
}
