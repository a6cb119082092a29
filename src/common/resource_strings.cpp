/*
 * Keeps replacement texts in one process-wide table keyed by identifier; a text without an entry
 * falls back to the caller's built-in one.
 */
#include "resource_strings.h"

#include <QHash>

namespace {
QHash<QString, QString>& Replacements()
{
    // Created at first use.
    static QHash<QString, QString> map;
    return map;
}
} // namespace

void SetResourceString(const QString& identifier, const QString& text)
{
    Replacements().insert(identifier, text);
}

QString ResourceString(const QString& identifier, const QString& builtIn)
{
    const auto it = Replacements().constFind(identifier);
    return it == Replacements().constEnd() ? builtIn : it.value();
}

void ResetResourceStrings()
{
    Replacements().clear();
}
