/*
 * Walks a parsed translation tree alongside the tree of Qt objects and writes the file's texts
 * into them. TranslateFromFile reads a file, keeps it in m_file and pairs the root's children with
 * parentless windows; TranslateWindow looks up a single window in the same kept tree. Both end in
 * ApplyElement, which applies an element's attributes, then fills registered strings, descends
 * into the owned object a child names, or falls back to ApplyStringList. Names and values that fit
 * nothing are skipped silently. RegisterStrings has to come before the translation that should
 * fill the registry.
 */
#include "translator.h"

#include "qt_text.h"
#include "string_const_registry.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>

#include <deque>

namespace {

QString Q(const std::string& utf8)
{
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool Is(const std::string& name, const char* expected)
{
    return SameName(name, expected);
}

// Breadth first, so a direct child wins over a deeper namesake.
QObject* FindOwned(QObject* parent, const QString& name)
{
    // The queue starts with the children, not with the parent, so an element cannot match the very
    // object its parent element has already matched.
    std::deque<QObject*> queue(parent->children().begin(), parent->children().end());
    while (!queue.empty()) {
        QObject* o = queue.front();
        queue.pop_front();
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
        for (QObject* c : o->children())
            queue.push_back(c);
    }
    return nullptr;
}

QTabWidget* TabWidgetOfPage(QWidget* page, int* index)
{
    // QTabWidget keeps its pages in an inner stacked widget, so the tab widget is not the page's
    // direct parent and has to be found by climbing.
    for (QWidget* p = page->parentWidget(); p; p = p->parentWidget()) {
        if (auto* tabs = qobject_cast<QTabWidget*>(p)) {
            *index = tabs->indexOf(page);
            // The nearest tab widget decides. A widget nested deeper inside a page is not a page
            // itself, gets -1 from indexOf and therefore cannot rename the tab it sits on.
            return *index >= 0 ? tabs : nullptr;
        }
    }
    return nullptr;
}

// The first fitting class decides which text the caption goes to, so the order of the tests
// matters. False sends ApplyAttribute on to a property of that name.
bool SetCaption(QObject* o, const QString& v)
{
    if (auto* a = qobject_cast<QAction*>(o)) {
        a->setText(v);
        return true;
    }
    auto* w = qobject_cast<QWidget*>(o);
    if (!w)
        return false;
    // A QMenu is a popup and so counts as a window. Tested after isWindow(), it would get a window
    // title and its menu title would stay untranslated.
    if (auto* m = qobject_cast<QMenu*>(w)) {
        m->setTitle(v);
        return true;
    }
    if (w->isWindow()) {
        w->setWindowTitle(v);
        return true;
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(v);
        return true;
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // A QLabel guesses the format by default, so a text such as "<b>x</b>" would be rendered
        // as markup instead of shown as written.
        l->setTextFormat(Qt::PlainText);
        l->setText(v);
        return true;
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(v);
        return true;
    }
    // Tried last: a page that is itself a group box or a label takes the caption as its own text,
    // not as its tab's.
    int index = -1;
    if (QTabWidget* tabs = TabWidgetOfPage(w, &index)) {
        tabs->setTabText(index, v);
        return true;
    }
    return false;
}

bool SetText(QObject* o, const QString& v)
{
    if (auto* e = qobject_cast<QLineEdit*>(o))
        e->setText(v);
    else if (auto* l = qobject_cast<QLabel*>(o)) {
        l->setTextFormat(Qt::PlainText);
        l->setText(v);
    }
    else if (auto* b = qobject_cast<QAbstractButton*>(o))
        b->setText(v);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(o))
        p->setPlainText(v);
    else if (auto* t = qobject_cast<QTextEdit*>(o))
        t->setPlainText(v);
    else
        return false;
    return true;
}

// The first declared property whose name matches settles the result, even when it refuses the
// value. Dynamic properties are searched only if no declared one has the name.
bool SetMetaProperty(QObject* o, const QString& name, const QString& v)
{
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        QMetaProperty p = mo->property(i);
        if (QString::fromLatin1(p.name()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Texts from the file stay plain text: no attribute turns markup on.
        if (!p.isWritable() || !p.isDesignable() || qstrcmp(p.name(), "objectName") == 0 ||
            qstrcmp(p.name(), "textFormat") == 0)
            return false;
        if (p.isEnumType()) {
            const QMetaEnum e = p.enumerator();
            bool ok = false;
            // A number is taken as the enum value, anything else as a key. Flag types accept
            // several keys joined by "|": "AlignLeft|AlignTop" gives 1 | 32 = 33. An unknown key
            // leaves the property unchanged.
            int value = v.toInt(&ok);
            if (!ok) {
                const QByteArray key = v.toLatin1();
                value = e.isFlag() ? e.keysToValue(key.constData(), &ok) : e.keyToValue(key.constData(), &ok);
            }
            return ok && p.write(o, value);
        }
        // PortableText reads "Ctrl+S" the same way in every user language; the native format
        // depends on platform and translation.
        if (p.metaType() == QMetaType::fromType<QKeySequence>())
            return p.write(o, QKeySequence::fromString(v, QKeySequence::PortableText));
        // QVariant would turn nearly any non-empty string into true. Here " True " is accepted
        // after trimming and lowering, while "yes" is refused and the property keeps its value.
        if (p.metaType() == QMetaType::fromType<bool>()) {
            const QString s = v.trimmed().toLower();
            if (s != QLatin1String("true") && s != QLatin1String("false") && s != QLatin1String("1") &&
                s != QLatin1String("0"))
                return false;
            return p.write(o, s == QLatin1String("true") || s == QLatin1String("1"));
        }
        QVariant value(v);
        // A text that does not convert, such as "abc" for an int property, is dropped before
        // anything is written.
        if (!value.convert(p.metaType()))
            return false;
        return p.write(o, value);
    }
    const auto dynamicNames = o->dynamicPropertyNames();
    for (const QByteArray& n : dynamicNames) {
        if (QString::fromLatin1(n).compare(name, Qt::CaseInsensitive) == 0) {
            // Written under the stored spelling, because dynamic property names are case-sensitive
            // and the file's spelling could create a second property.
            o->setProperty(n.constData(), v);
            return true;
        }
    }
    return false;
}

// Caption and Text fall through to SetMetaProperty when no setter fits the object. Hint and Filter
// end here in either case.
void ApplyAttribute(QObject* o, const std::string& name, const QString& v)
{
    if (Is(name, "Caption") && SetCaption(o, v))
        return;
    if (Is(name, "Hint")) {
        if (auto* a = qobject_cast<QAction*>(o))
            a->setToolTip(PlainToolTip(v));
        else if (auto* w = qobject_cast<QWidget*>(o))
            w->setToolTip(PlainToolTip(v));
        return;
    }
    if (Is(name, "Filter")) {
        o->setProperty("Filter", v);
        if (auto* d = qobject_cast<QFileDialog*>(o))
            d->setNameFilters(NameFiltersFromVcl(v));
        return;
    }
    if (Is(name, "Text") && SetText(o, v))
        return;
    SetMetaProperty(o, Q(name), v);
}

// Replaces entries that exist and does not extend a list: with three entries, an item with index 5
// is ignored. True means the object has such a list, even if no entry changed.
bool ApplyStringList(QObject* o, const TTranslationElement& list)
{
    const auto items = StringListItems(list);
    const std::string& n = list.name;
    if (Is(n, "Items")) {
        if (auto* c = qobject_cast<QComboBox*>(o)) {
            for (const auto& i : items)
                if (i.index < c->count())
                    c->setItemText(i.index, Q(i.value));
            return true;
        }
        if (auto* l = qobject_cast<QListWidget*>(o)) {
            for (const auto& i : items)
                if (i.index < l->count())
                    l->item(i.index)->setText(Q(i.value));
            return true;
        }
        if (auto* g = qobject_cast<QGroupBox*>(o)) {
            // The search covers all descendants, so the index follows the order of the object
            // tree, not the position on screen.
            const auto radios = g->findChildren<QRadioButton*>();
            for (const auto& i : items)
                if (i.index < radios.size())
                    radios[i.index]->setText(Q(i.value));
            return true;
        }
    }
    if (Is(n, "Tabs")) {
        if (auto* t = qobject_cast<QTabWidget*>(o)) {
            for (const auto& i : items)
                if (i.index < t->count())
                    t->setTabText(i.index, Q(i.value));
            return true;
        }
    }
    if (Is(n, "Lines")) {
        if (auto* p = qobject_cast<QPlainTextEdit*>(o)) {
            // The text is split, patched and joined again: "a\nb\nc" with "x" at index 1 becomes
            // "a\nx\nc".
            QStringList lines = p->toPlainText().split(QLatin1Char('\n'));
            for (const auto& i : items)
                if (i.index < lines.size())
                    lines[i.index] = Q(i.value);
            p->setPlainText(lines.join(QLatin1Char('\n')));
            return true;
        }
    }
    // Any other list name, and also "Items", "Tabs" or "Lines" on a class not handled above, must
    // name an existing QStringList property.
    const QByteArray propertyName = QByteArray::fromStdString(n);
    QVariant current;
    QByteArray actualName;
    const QMetaObject* mo = o->metaObject();
    for (int k = 0; k < mo->propertyCount(); ++k) {
        // Keeps the property's own spelling, since property() and setProperty() are case-sensitive
        // and the file's names are not.
        if (qstricmp(mo->property(k).name(), propertyName.constData()) == 0)
            actualName = mo->property(k).name();
    }
    for (const QByteArray& d : o->dynamicPropertyNames())
        if (actualName.isEmpty() && qstricmp(d.constData(), propertyName.constData()) == 0)
            actualName = d;
    if (actualName.isEmpty())
        return false;
    current = o->property(actualName.constData());
    // The type must match exactly, so a plain string property is not turned into a list.
    if (current.metaType() != QMetaType::fromType<QStringList>())
        return false;
    QStringList values = current.toStringList();
    for (const auto& i : items)
        if (i.index < values.size())
            values[i.index] = Q(i.value);
    o->setProperty(actualName.constData(), values);
    return true;
}

} // namespace

QStringList NameFiltersFromVcl(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    // Parts are taken in pairs and a last description without patterns is dropped:
    // "Text|*.txt;*.csv|All" gives just "Text (*.txt *.csv)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString& p : patterns)
            p = p.trimmed();
        result.append(parts[i] + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return result;
}

// The owner is held in a QPointer that becomes null on its destruction, after which the entry
// matches no target. The registry is a plain pointer and must live as long as its owner can be
// translated.
void TTranslator::RegisterStrings(QObject* owner, TStringConstRegistry* strings)
{
    m_registries.append({owner, strings});
}

void TTranslator::TranslateFromFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Forgets the file read before, so later lookups come back empty instead of answering in
        // the previous language.
        m_file = TTranslationFile();
        return;
    }
    const QByteArray bytes = f.readAll();
    m_file = TTranslationFile::Parse(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (m_file.Empty())
        return;
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Dialogs with a parent are top-level widgets too, but are left out here; they get their
        // texts through TranslateWindow.
        if (!w->parentWidget())
            windows.append(w);
    }
    for (const TTranslationElement& e : m_file.Root().children) {
        const QString name = Q(e.name);
        for (QWidget* w : windows) {
            if (w->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                ApplyElement(e, w);
                // One element goes to one window: of several with the same object name, the first
                // in the list is translated.
                break;
            }
        }
    }
}

void TTranslator::TranslateWindow(QWidget* window) const
{
    QString name = window->objectName();
    // Starting at position 1 keeps a leading underscore: "_Adresse_2" becomes "_Adresse" and
    // "Form_1" becomes "Form". Without a later underscore the whole name is used.
    const qsizetype underscore = name.indexOf(QLatin1Char('_'), 1);
    if (underscore > 0)
        name.truncate(underscore);
    if (const TTranslationElement* e = m_file.FindElement(name.toStdString()))
        ApplyElement(*e, window);
}

QString TTranslator::FindValue(const QString& section, const QString& item) const
{
    return Q(m_file.FindValue(section.toStdString(), item.toStdString()));
}

void TTranslator::ApplyElement(const TTranslationElement& element, QObject* target) const
{
    for (const auto& [name, value] : element.attributes)
        ApplyAttribute(target, name, Q(value));
    for (const TTranslationElement& child : element.children) {
        if (Is(child.name, "StringConsts")) {
            // Stays false if no registry belongs to this target; the element is then treated like
            // any other child, as an object or a list.
            bool applied = false;
            for (const Registration& r : m_registries) {
                if (r.owner == target) {
                    for (const TStringConstItem& item : StringConstItems(child)) {
                        // Names the registry does not know are ignored, and variables the file
                        // does not mention keep their present text.
                        if (QString* variable = r.strings->Find(Q(item.name)))
                            *variable = Q(item.value);
                    }
                    applied = true;
                }
            }
            if (applied)
                continue;
        }
        // An owned object takes precedence over a list of the same name.
        if (QObject* o = FindOwned(target, Q(child.name)))
            ApplyElement(child, o);
        else
            ApplyStringList(target, child);
    }
}
