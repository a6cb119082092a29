#pragma once

#include "translation_file.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <utility>

class QObject;
class QWidget;
class TStringConstRegistry;

// Applies translation files to the program's widgets.
//
// Matching: the root's child elements name windows that have no parent (the
// application's own windows) by object name; below them each element names a
// descendant of the object its parent element matched. Names of elements and
// attributes are compared without regard to case. Attributes map to setters:
//   Caption  window title; text of a label or button; tab text of a tab page;
//            title of a group box or menu; text of an action
//   Hint     tool tip
//   Filter   a file dialog's filter in the form "Desc|*.a;*.b|Desc2|*.c": kept
//            verbatim in the dynamic property "Filter" and, on a QFileDialog,
//            set as its name filters ("Desc (*.a *.b)")
//   Text     text of a line edit, label, button or text editor
//   other    the designable Qt property of that name (texts, numbers, enum
//            keys or values, key sequences by their text), or an existing
//            dynamic property
// A child element that names no object but a string list of the object
// ("Items" of a combo box, list widget or radio group, "Tabs" of a tab widget,
// "Lines" of a text editor, or a QStringList property) sets the list entries
// given by its children's Index and Value attributes. A "StringConsts" child
// of an owner's element fills the registry registered for that owner.
class TTranslator final {
public:
    void RegisterStrings(QObject* owner, TStringConstRegistry* strings);

    // Reads `path`, keeps it for the lookups and applies it to the
    // application's windows. An unreadable or malformed file is not reported:
    // whatever was read before the fault is applied.
    void TranslateFromFile(const QString& path);

    // Keeps `file` for the lookups and TranslateWindow without applying it
    // to any window.
    void UseFile(TTranslationFile file) { m_file = std::move(file); }

    // Applies the element named like the window (its object name up to an
    // underscore after the first character) from the file last read.
    void TranslateWindow(QWidget* window) const;

    // Value lookup in the file last read (empty before any file was read).
    QString FindValue(const QString& section, const QString& item) const;

    const TTranslationFile& File() const { return m_file; }

private:
    void ApplyElement(const TTranslationElement& element, QObject* target) const;

    TTranslationFile m_file;
    struct Registration {
        QPointer<QObject> owner;
        TStringConstRegistry* strings;
    };
    QList<Registration> m_registries;
};

// "Desc|*.a;*.b|..." -> {"Desc (*.a *.b)", ...}
QStringList NameFiltersFromVcl(const QString& filter);
