/*
 * Shows message boxes that the user can silence and keeps that choice in the user store. Both
 * dialog functions work out an identifier, ask DSAIdentsGetState whether to show anything, build
 * the form, let AddCheckBox extend it, run it through DialogHost and hand the box to
 * RecordCheckBox, which ends in DSAIdentsSetState. Reading and writing normalize path and
 * identifier in the same way, so both reach the same key. The caption is shared state that is read
 * when the box is created, so it has to be set before that.
 */
#include "dsa_messages.h"

#include "crash_reporter.h"
#include "dialog_host.h"
#include "errors.h"
#include "program_paths.h"
#include "user_store.h"
#include "win1252.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QtEndian>

#include <array>
#include <cmath>
#include <cstring>

namespace {

// Which of the 256 code-page characters count as letters or digits, built once.
const std::array<bool, 256>& AlphaNumericTable()
{
    static const std::array<bool, 256> table = [] {
        std::array<bool, 256> t{};
        for (int b = 0; b < 256; ++b)
            t[b] = QChar(Win1252ToUnicode(static_cast<unsigned char>(b))).isLetterOrNumber();
        return t;
    }();
    return table;
}

// Each rejected character becomes one blank and inner blanks are not merged, so "a, b" turns into
// "a", two blanks, "b". Identifiers that differ only in punctuation, such as "Save?" and "Save!",
// therefore share one state.
QString Normalize(const QString& text, bool path)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const int b = UnicodeToWin1252(c.unicode());
        // The test for b >= 0 has to come first, because a negative b would index outside the
        // table.
        const bool keep = (b >= 0 && AlphaNumericTable()[b]) ||
                          (path && (c == QLatin1Char('.') || c == QLatin1Char(':') || c == QLatin1Char('\\')));
        out += keep ? c : QChar(QLatin1Char(' '));
    }
    return out.trimmed();
}

// Accepts a path with or without a final backslash: "A\" and "A" both give "A\B" for "B". A
// normalized identifier holds no backslash, so it adds exactly one level.
QString MessageKey(const QString& path, const QString& identifier)
{
    return path.endsWith(QLatin1Char('\\')) ? path + identifier : path + QLatin1Char('\\') + identifier;
}

// Days since 30 December 1899, the fraction being the time of day.
QByteArray DateTimeBytes(const QDateTime& moment)
{
    // 1 January 1900 at 12:00 is two days after the base date plus 43200000 / 86400000, which
    // gives 2.5.
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(moment.date())) +
                        moment.time().msecsSinceStartOfDay() / 86400000.0;
    quint64 bits = 0;
    std::memcpy(&bits, &days, sizeof bits);
    // A fixed byte order keeps the stored value the same on each platform.
    bits = qToLittleEndian(bits);
    return QByteArray(reinterpret_cast<const char*>(&bits), sizeof bits);
}

// Adds the check box below everything else, left-aligned with the icon (or
// the text when there is no icon). Returns null when the form has neither.
QCheckBox* AddCheckBox(TMessageForm* form)
{
    QWidget* anchor = form->Image() ? static_cast<QWidget*>(form->Image()) : form->MessageLabel();
    if (!anchor)
        return nullptr;
    // The caption is copied here, so a later change of DSACheckBoxCaption does not reach this box.
    // The form owns the box and deletes it, so the pointer must not be used after the form is
    // gone.
    auto* box = new QCheckBox(DSACheckBoxCaption(), form);
    box->setObjectName(QStringLiteral("__DSA_CheckBox"));
    const int width = std::max(QFontMetrics(box->font()).horizontalAdvance(WithoutAccelerators(box->text())) + 19,
                               box->sizeHint().width());
    const int height = box->sizeHint().height();
    const int left = anchor->x();
    // The old form height is the top of the box, so this has to run before the form grows. With a
    // height of 120, a box of 20 and an anchor at y = 10, the box sits at 120 and the form becomes
    // 150 high, leaving the anchor's upper margin below the box too.
    box->setGeometry(left, form->height(), width, height);
    form->SetClientSize(std::max(form->width(), 2 * left + width), form->height() + height + anchor->y());
    form->CenterVertically();
    return box;
}

// A checked box means "do not show", hence the negation. Without a box the stored state stays as
// it is.
void RecordCheckBox(QCheckBox* box, const QString& message, const QString& path, const QString& identifier)
{
    if (box)
        DSAIdentsSetState(message, path, identifier, !box->isChecked());
}

} // namespace

QString& DSACheckBoxCaption()
{
    static QString caption;
    return caption;
}

QString DSABaseKey()
{
    // "PROGRAM.V2.exe" is cut at the first dot and gives "Software\Program\DSADialogs". Renaming
    // the program file up to that dot leads to another key, where nothing is silenced yet.
    static const QString key = [] {
        QString title = QFileInfo(ProgramFilePath()).fileName();
        const qsizetype dot = title.indexOf(QLatin1Char('.'));
        if (dot >= 0)
            title.truncate(dot);
        if (!title.isEmpty())
            title = title.left(1) + title.mid(1).toLower();
        return QStringLiteral("Software\\") + title + QStringLiteral("\\DSADialogs");
    }();
    return key;
}

QString DSANormalizeIdentifier(const QString& identifier)
{
    return Normalize(identifier, false);
}

QString DSANormalizePath(const QString& path)
{
    return Normalize(path, true);
}

bool DSAIdentsGetState(const QString& storagePath, const QString& identifier)
{
    const QString path = DSANormalizePath(storagePath.isEmpty() ? DSABaseKey() : storagePath);
    const QString id = DSANormalizeIdentifier(identifier);
    // Tested after normalizing, so an identifier made only of punctuation counts as blank as well.
    if (path.isEmpty() || id.isEmpty())
        throw EKalvunaError("DSAIdentsGetState storage specifier blank");
    const QString key = MessageKey(path, id);
    if (!UserStore::KeyExists(key))
        return true;
    const auto dontShow = UserStore::ReadDword(key, QStringLiteral("DontShowAgain"));
    // A missing value means "show"; only a stored number other than 0 silences the message.
    return !dontShow || *dontShow == 0;
}

void DSAIdentsSetState(const QString& message, const QString& storagePath, const QString& identifier, bool show)
{
    const QString path = DSANormalizePath(storagePath.isEmpty() ? DSABaseKey() : storagePath);
    const QString id = DSANormalizeIdentifier(identifier);
    if (path.isEmpty() || id.isEmpty())
        throw EKalvunaError("DSAIdentsSetState storage specifier blank");
    const QString key = MessageKey(path, id);
    if (!UserStore::CreateKey(key))
        return;
    const auto current = UserStore::ReadDword(key, QStringLiteral("DontShowAgain"));
    const bool currentlyShown = !current || *current == 0;
    // An unchanged state leaves Changed and Msg alone, so they keep describing the last real
    // switch.
    if (currentlyShown == show)
        return;
    // A failed write only means the message shows again next time.
    UserStore::WriteDword(key, QStringLiteral("DontShowAgain"), show ? 0 : 1);
    UserStore::WriteBinary(key, QStringLiteral("Changed"), DateTimeBytes(QDateTime::currentDateTime()));
    QString text = message;
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    UserStore::WriteString(key, QStringLiteral("Msg"), text);
}

// The message doubles as identifier under the base key, which matches the defaults of
// DSAIdentsMessageDlg. A message shown with its own identifier or path is not reached this way.
void DSAIdentsShowAgain(const QString& message)
{
    DSAIdentsSetState(message, QString(), message, true);
}

int DSAIdentsMessageDlg(const QString& message, TMsgDlgType type, TMsgDlgButtons buttons, int defaultResult,
                        const QString& identifier, const QString& storagePath, int helpContext)
{
    // Resolved once and used for both reading and recording. A message whose text varies needs an
    // identifier, or each wording gets a key of its own.
    const QString id = identifier.isEmpty() ? message : identifier;
    const QString path = storagePath.isEmpty() ? DSABaseKey() : storagePath;
    if (!DSAIdentsGetState(path, id))
        return defaultResult;
    std::unique_ptr<TMessageForm> form(CreateTranslatedMessageDialog(message, type, buttons));
    form->SetHelpContext(helpContext);
    QCheckBox* box = AddCheckBox(form.get());
    const int result = DialogHost().Exec(*form);
    // Recorded whichever button closed the dialog, and while the form still owns the box.
    RecordCheckBox(box, message, path, id);
    return result;
}

int TUserStoreAnswerStorage::ReadInteger(const QString& path, int defaultValue)
{
    // "A\B\C" is value C of key m_root\A\B. Without a backslash split is -1, so the whole path
    // becomes the value name directly below m_root.
    const qsizetype split = path.lastIndexOf(QLatin1Char('\\'));
    const QString key = split < 0 ? m_root : m_root + QLatin1Char('\\') + path.left(split);
    const auto value = UserStore::ReadDword(key, path.mid(split + 1));
    return value ? static_cast<int>(*value) : defaultValue;
}

void TUserStoreAnswerStorage::WriteInteger(const QString& path, int value)
{
    const qsizetype split = path.lastIndexOf(QLatin1Char('\\'));
    const QString key = split < 0 ? m_root : m_root + QLatin1Char('\\') + path.left(split);
    // ReadInteger casts back, so negative numbers survive: -1 is stored as 4294967295 and read as
    // -1.
    UserStore::WriteDword(key, path.mid(split + 1), static_cast<quint32>(value));
}

int DsaIdentsMultiButtonMessage(const QString& message, TMsgDlgType type, TDsaAnswerStorage* answers,
                                int helpContext, const QString& captions, const QString& identifier)
{
    const QString id = identifier.isEmpty() ? message : identifier;
    QString answerPath = id;
    // The answer for "Class.Function" goes to "Class\Function", while the silenced state is kept
    // under the normalized "Class Function".
    answerPath.replace(QLatin1Char('.'), QLatin1Char('\\'));
    int stored = 0;
    if (answers) {
        if (!id.contains(QLatin1Char('.')))
            throw EKalvunaError(("DsaIdentsMultiButtonMessage: Die ID " + id +
                                 " hat sollte einen Punkt enthalten, z.B. Klasse.Funktion")
                                    .toStdString());
        // Read before the state is checked, because it is the result of a silenced question and
        // later shows whether the answer changed.
        stored = answers->ReadInteger(answerPath, 0);
        if (!DSAIdentsGetState(DSABaseKey(), id))
            return stored;
    }

    const QStringList parts = captions.split(QLatin1Char('|'));
    // The position of a caption decides its button, so the third of "A|B|C" returns mrCancel.
    static const TMsgDlgBtn order[] = {mbYes, mbNo, mbCancel, mbRetry, mbIgnore};
    if (parts.size() < 1 || parts.size() > 5)
        throw EKalvunaError(QStringLiteral("DsaIdentsMultiButtonMessage: nicht unterstützte Buttonzahl (Trennzeichen ist "
                                           "|, Text war \"%1\").")
                                .arg(captions)
                                .toStdString());
    TMsgDlgButtons buttons;
    for (qsizetype i = 0; i < parts.size(); ++i)
        buttons |= order[i];

    // The caption applies to this call only.
    const QString savedCaption = DSACheckBoxCaption();
    if (answers)
        DSACheckBoxCaption() = QStringLiteral("Antwort speichern und diese Frage nicht noch einmal stellen ");
    std::unique_ptr<TMessageForm> form(CreateTranslatedMessageDialog(message, type, buttons));
    form->SetHelpContext(helpContext);
    // Three or more answers: the user must pick one. Esc would otherwise press
    // the third button, which callers give a meaning of its own.
    if (parts.size() > 2)
        form->SetClosable(false);
    // Without answer storage there is no box, and the question can't be silenced.
    QCheckBox* box = answers ? AddCheckBox(form.get()) : nullptr;
    DSACheckBoxCaption() = savedCaption;

    const QFontMetrics fm(form->font());
    int widest = 0;
    for (const QString& c : parts)
        widest = std::max(widest, fm.horizontalAdvance(WithoutAccelerators(c.trimmed())));
    // The style's own padding where it needs more than ten pixels.
    const int padding = std::max(10, 2 * (form->style()->pixelMetric(QStyle::PM_ButtonMargin) +
                                          form->style()->pixelMetric(QStyle::PM_DefaultFrameWidth)));
    const int w = widest + padding;
    const int n = static_cast<int>(parts.size());
    int clientWidth = std::max(form->width(), n * w + 50);
    QList<QPushButton*> list;
    for (int i = 0; i < n; ++i) {
        QPushButton* b = form->Button(order[i]);
        list.append(b);
        // The row grows around its middle. With three buttons of 75 pixels and w = 95, the factors
        // 1.5, 0.5 and -0.5 give shifts of -30, -10 and 10, so the gaps stay and both ends move
        // out by 30. This presumes that the buttons stand from left to right in the sequence of
        // the order array.
        const double factor = n / 2.0 - i;
        const int shift = static_cast<int>(std::lround((b->width() - w) * factor));
        b->setText(parts[i].trimmed());
        b->setGeometry(b->x() + shift, b->y(), w, b->height());
    }
    // A row pushed past the left edge moves as a whole: with the first button at -15 the offset is
    // 25, which puts it at 10.
    if (list.first()->x() < 0) {
        const int offset = 10 - list.first()->x();
        for (QPushButton* b : list)
            b->move(b->x() + offset, b->y());
    }
    for (QPushButton* b : list)
        clientWidth = std::max(clientWidth, b->x() + b->width() + 10);
    form->SetClientSize(clientWidth, form->height());

    const int result = DialogHost().Exec(*form);
    if (answers) {
        RecordCheckBox(box, message, DSABaseKey(), id);
        // 0 and mrCancel are not kept as answers, and an unchanged answer is not written again.
        if (result != 0 && result != mrCancel && result != stored)
            answers->WriteInteger(answerPath, result);
    }
    return result;
}
