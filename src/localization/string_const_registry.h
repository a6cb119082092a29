#pragma once

#include <QList>
#include <QString>

// The window's string constants: text variables registered under item names;
// applying a translation file overwrites each registered variable whose name
// the file gives.
class TStringConstRegistry final {
public:
    // `variable` must outlive this registry (the owner registers its members).
    void Add(const QString& name, QString* variable);

    // The variable registered under `name` (case-insensitive), or nullptr.
    QString* Find(const QString& name) const;

    QStringList Names() const;

private:
    struct Entry {
        QString name;
        QString* variable;
    };
    QList<Entry> m_entries;
};
