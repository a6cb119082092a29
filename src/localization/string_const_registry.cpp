/*
 * Keeps item names paired with pointers to text variables in a list that is searched from the
 * front.
 */
#include "string_const_registry.h"

void TStringConstRegistry::Add(const QString& name, QString* variable)
{
    // Skips a repeated pair, and also a null variable under an unknown name, for which Find
    // returns null as well.
    if (QString* existing = Find(name); existing == variable)
        return;
    m_entries.append({name, variable});
}

QString* TStringConstRegistry::Find(const QString& name) const
{
    for (const Entry& e : m_entries) {
        if (e.name.compare(name, Qt::CaseInsensitive) == 0)
            return e.variable;
    }
    return nullptr;
}

QStringList TStringConstRegistry::Names() const
{
    QStringList names;
    names.reserve(m_entries.size());
    for (const Entry& e : m_entries)
        names.append(e.name);
    return names;
}
