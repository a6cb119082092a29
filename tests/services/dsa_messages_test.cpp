/*
 * Checks the "do not show again" messages end to end: a dialog is opened, answered by simulated
 * mouse and keyboard input, and its traces are then read back from the user store. A
 * `ModalWatcher` is set up before each call that is expected to open a dialog; its callback
 * answers the dialog, and its count tells later whether a call asked or returned at once. Expected
 * keys are computed with the same normalization functions, whose rules are pinned separately by
 * the first test. Callbacks hand their observations to the test body through captured locals.
 */
#include "dsa_messages.h"
#include "errors.h"
#include "services_test_support.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

const QString kQuestion = QStringLiteral("Sollen bereits vorhandene Daten überschrieben werden?");

// Gives the store key of a message under the default base, so that the tests can read and write
// the raw values past the state functions. Both halves are normalized, but by different rules: the
// path keeps backslashes and dots, the identifier turns them into blanks.
QString MessageKey(const QString& text)
{
    return DSANormalizePath(DSABaseKey()) + QLatin1Char('\\') + DSANormalizeIdentifier(text);
}

// The check box caption is one shared text handed out by reference, so it is set before each test
// and cleared afterwards; otherwise it would leak into tests that run later in the same process.
// The store member gives each test its own file.
struct DsaFixture : ::testing::Test {
    TemporaryUserStore store;
    void SetUp() override { DSACheckBoxCaption() = QStringLiteral("Meldung künftig &nicht mehr anzeigen"); }
    void TearDown() override { DSACheckBoxCaption().clear(); }
};

} // namespace

TEST(DsaNormalization, KeepsCodePageLettersAndDigits)
{
    // A character that is not kept becomes one blank, and blanks at the ends are trimmed. In the
    // third row the euro sign turns into a blank next to the existing one, which leaves two before
    // the 5: inner blanks are not merged. The last row has nothing but replaced characters and
    // therefore ends up empty.
    const struct {
        QString in;
        QString identifier;
        QString path;
    } rows[] = {
        {kQuestion, QStringLiteral("Sollen bereits vorhandene Daten überschrieben werden"),
         QStringLiteral("Sollen bereits vorhandene Daten überschrieben werden")},
        {QStringLiteral("  Software\\Firma.X:1/2 "), QStringLiteral("Software Firma X 1 2"),
         QStringLiteral("Software\\Firma.X:1 2")},
        {QStringLiteral("Œuvre ² €5"), QStringLiteral("Œuvre ²  5"), QStringLiteral("Œuvre ²  5")},
        {QStringLiteral("日本?"), QString(), QString()},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(DSANormalizeIdentifier(r.in), r.identifier) << r.in.toStdString();
        EXPECT_EQ(DSANormalizePath(r.in), r.path) << r.in.toStdString();
    }
    // The program part is the executable's file name up to its first dot, so a name like "a.b.exe"
    // would give "a".
    EXPECT_EQ(DSABaseKey(), QStringLiteral("Software\\") + QFileInfo(QCoreApplication::applicationFilePath()).fileName().section(QLatin1Char('.'), 0, 0) + QStringLiteral("\\DSADialogs"));
}

TEST_F(DsaFixture, TickAndOkSilencesTheMessage)
{
    // The two start values differ on purpose: if the callback never gets as far as the
    // measurements, the comparison of the left edges fails instead of passing by accident.
    int checkBoxLeft = -1;
    int imageLeft = -2;
    bool belowButtons = false;
    // A failed ASSERT in here leaves only the lambda; the test body goes on, which is why the
    // dialog count and the measured values are checked again after the call.
    ModalWatcher watcher([&](QWidget* w) {
        auto* form = qobject_cast<TMessageForm*>(w);
        ASSERT_NE(form, nullptr);
        auto* box = form->findChild<QCheckBox*>(QStringLiteral("__DSA_CheckBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Meldung künftig &nicht mehr anzeigen"));
        checkBoxLeft = box->x();
        imageLeft = form->Image()->x();
        belowButtons = box->y() > form->Button(mbYes)->geometry().bottom() && box->geometry().bottom() < form->height();
        // Clicks near the left edge, where the indicator is. A check box reacts only to its
        // indicator and label, so the middle of a wide box could miss both.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
        QTest::keyClick(KeyTarget(form), Qt::Key_Return);
    });
    // One second of slack, because the time is stored as a fraction of days and loses a little
    // when it is turned back into milliseconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The shown text is longer than the last argument, and the key follows the last argument. The
    // default result is mrNo, so mrYes can only come from the Return key.
    EXPECT_EQ(DSAIdentsMessageDlg(kQuestion + QStringLiteral("\r\nWirklich?"), TMsgDlgType::mtConfirmation, mbYes | mbNo,
                                  mrNo, kQuestion),
              mrYes);
    ASSERT_EQ(watcher.Count(), 1);
    EXPECT_EQ(checkBoxLeft, imageLeft);
    EXPECT_TRUE(belowButtons);

    const QString key = MessageKey(kQuestion);
    EXPECT_EQ(UserStore::ReadDword(key, QStringLiteral("DontShowAgain")), 1u);
    // The stored text keeps the line feed, while the carriage return has become a blank.
    EXPECT_EQ(UserStore::ReadString(key, QStringLiteral("Msg")), kQuestion + QStringLiteral(" \nWirklich?"));
    // The time is a double of 8 bytes, low byte first, counting days from 30 December 1899. The
    // bytes go through an integer so that their order can be corrected before they are read as a
    // double. A value of 1.5 would be 129600000 ms, noon on 31 December 1899.
    const auto changed = UserStore::ReadBinary(key, QStringLiteral("Changed"));
    ASSERT_TRUE(changed && changed->size() == 8);
    quint64 bits = 0;
    std::memcpy(&bits, changed->constData(), 8);
    bits = qFromLittleEndian(bits);
    double days = 0;
    std::memcpy(&days, &bits, 8);
    const QDateTime stored = QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(static_cast<qint64>(days * 86400000.0));
    EXPECT_GE(stored, before);
    EXPECT_LE(stored, QDateTime::currentDateTime().addSecs(1));

    // A silenced message returns the caller's default, not the earlier answer: mrNo here although
    // mrYes was given before. The unchanged count below proves that no dialog opened.
    EXPECT_EQ(DSAIdentsMessageDlg(kQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo, mrNo, kQuestion), mrNo)
        << "silenced: the default result at once";
    EXPECT_EQ(watcher.Count(), 1);

    // Showing again writes 0 into the value and does not delete it; a missing value would read as
    // nullopt.
    DSAIdentsShowAgain(kQuestion);
    EXPECT_TRUE(DSAIdentsGetState(QString(), kQuestion));
    EXPECT_EQ(UserStore::ReadDword(key, QStringLiteral("DontShowAgain")), 0u);
}

TEST_F(DsaFixture, OkWithoutTickWritesNothingNew)
{
    ModalWatcher watcher([](QWidget* w) { QTest::keyClick(KeyTarget(w), Qt::Key_Return); });
    EXPECT_EQ(DSAIdentsMessageDlg(QStringLiteral("Hinweis"), TMsgDlgType::mtInformation, mbOK, mrOk), mrOk);
    EXPECT_EQ(UserStore::ReadDword(MessageKey(QStringLiteral("Hinweis")), QStringLiteral("DontShowAgain")), std::nullopt);
    EXPECT_EQ(UserStore::ReadString(MessageKey(QStringLiteral("Hinweis")), QStringLiteral("Msg")), std::nullopt);
    // The default is now mrCancel, so mrOk shows that the dialog was really asked a second time.
    EXPECT_EQ(DSAIdentsMessageDlg(QStringLiteral("Hinweis"), TMsgDlgType::mtInformation, mbOK, mrCancel), mrOk);
    EXPECT_EQ(watcher.Count(), 2);
}

TEST_F(DsaFixture, MessagesDifferingInPunctuationShareAKey)
{
    // The last argument is the "show" state: false silences the message and is stored as
    // DontShowAgain = 1. The three spellings with other punctuation at the ends reduce to "Daten
    // überschreiben"; the one with a further word keeps a key of its own and is still shown. A
    // base path ending in a backslash leads to the same key as the empty one.
    DSAIdentsSetState(QStringLiteral("Daten überschreiben?"), QString(), QStringLiteral("Daten überschreiben?"), false);
    EXPECT_FALSE(DSAIdentsGetState(QString(), QStringLiteral("Daten überschreiben!")));
    EXPECT_FALSE(DSAIdentsGetState(DSABaseKey() + QLatin1Char('\\'), QStringLiteral("...Daten überschreiben")));
    EXPECT_TRUE(DSAIdentsGetState(QString(), QStringLiteral("Daten überschreiben?!  Sofort")));
}

TEST_F(DsaFixture, StateErrorsAndOddValues)
{
    // The inner catch compares the text and throws again, so that EXPECT_THROW can still check the
    // type. "?!" has no character that survives normalization, which leaves no name for the key.
    EXPECT_THROW(
        {
            try {
                DSAIdentsGetState(QString(), QStringLiteral("?!"));
            } catch (const EKalvunaError& e) {
                EXPECT_STREQ(e.what(), "DSAIdentsGetState storage specifier blank");
                throw;
            }
        },
        EKalvunaError);
    // Here the path is what becomes blank: "/" is replaced and then trimmed away.
    EXPECT_THROW(DSAIdentsSetState(QStringLiteral("x"), QStringLiteral("/"), QStringLiteral("x"), true), EKalvunaError);

    // The number 1 has to silence the message first; only then does the result after the string
    // "1" show that the kind of value matters and not just its content.
    UserStore::WriteDword(MessageKey(QStringLiteral("Odd")), QStringLiteral("DontShowAgain"), 1);
    ASSERT_FALSE(DSAIdentsGetState(QString(), QStringLiteral("Odd")));
    UserStore::WriteString(MessageKey(QStringLiteral("Odd")), QStringLiteral("DontShowAgain"), QStringLiteral("1"));
    EXPECT_TRUE(DSAIdentsGetState(QString(), QStringLiteral("Odd"))) << "a value of the wrong kind means show";

    // A path given by the caller replaces the whole default base, including its DSADialogs part.
    DSAIdentsSetState(QStringLiteral("Own"), QStringLiteral("Software\\Firma\\Eigene"), QStringLiteral("Own"), false);
    EXPECT_EQ(UserStore::ReadDword(QStringLiteral("Software\\Firma\\Eigene\\Own"), QStringLiteral("DontShowAgain")), 1u);
}

TEST_F(DsaFixture, MultiButtonMessageWithThreeCaptions)
{
    // The result depends on the position of the caption, not on its text.
    const struct {
        int index;
        int result;
    } rows[] = {{0, mrYes}, {1, mrNo}, {2, mrCancel}};
    for (const auto& r : rows) {
        QList<int> widths;
        QStringList texts;
        // Starts as true so that the expected false must come from the dialog itself.
        bool closable = true;
        ModalWatcher watcher([&](QWidget* w) {
            auto* form = qobject_cast<TMessageForm*>(w);
            const QList<QPushButton*> buttons = form->Buttons();
            for (QPushButton* b : buttons) {
                widths << b->width();
                texts << b->text();
                EXPECT_GE(b->x(), 10);
                EXPECT_LE(b->geometry().right(), form->width() - 10);
            }
            closable = form->windowFlags().testFlag(Qt::WindowCloseButtonHint);
            EXPECT_EQ(form->findChild<QCheckBox*>(), nullptr) << "no answer storage: no check box";
            // Both ways out are tried before the real click, since the form has to survive them
            // for the click to reach a button.
            QTest::keyClick(KeyTarget(form), Qt::Key_Escape);
            form->close();
            EXPECT_TRUE(form->isVisible()) << "neither Esc nor closing ends the choice";
            QTest::mouseClick(buttons[r.index], Qt::LeftButton);
        });
        // Blanks around a caption are dropped: " Not now " is shown as "Not now". The equal widths
        // checked below hold although the captions differ in length.
        EXPECT_EQ(DsaIdentsMultiButtonMessage(QStringLiteral("Update verfügbar"), TMsgDlgType::mtInformation, nullptr, 0,
                                              QStringLiteral("Ja| Not now |Show change history")),
                  r.result);
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Ja"), QStringLiteral("Not now"), QStringLiteral("Show change history")}));
        ASSERT_EQ(widths.size(), 3);
        EXPECT_EQ(widths[0], widths[1]);
        EXPECT_EQ(widths[1], widths[2]);
        EXPECT_FALSE(closable);
    }
}

TEST_F(DsaFixture, MultiButtonMessageRefusesBadInput)
{
    // No watcher is set up here, so the refusal has to come before a dialog opens. ADD_FAILURE
    // catches the case that the call returns normally.
    try {
        DsaIdentsMultiButtonMessage(QStringLiteral("m"), TMsgDlgType::mtInformation, nullptr, 0,
                                    QStringLiteral("a|b|c|d|e|f"));
        ADD_FAILURE() << "no error";
    } catch (const EKalvunaError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("DsaIdentsMultiButtonMessage: nicht unterstützte Buttonzahl (Trennzeichen ist |, Text "
                                 "war \"a|b|c|d|e|f\")."));
    }
    // With an answer storage the ID needs a dot, because its two halves become the subkey and the
    // value name.
    TUserStoreAnswerStorage answers(QStringLiteral("Software\\Kalvuna\\Answers"));
    try {
        DsaIdentsMultiButtonMessage(QStringLiteral("m"), TMsgDlgType::mtInformation, &answers, 0, QStringLiteral("a|b"),
                                    QStringLiteral("NoDot"));
        ADD_FAILURE() << "no error";
    } catch (const EKalvunaError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("DsaIdentsMultiButtonMessage: Die ID NoDot hat sollte einen "
                                                              "Punkt enthalten, z.B. Klasse.Funktion"));
    }
}

TEST_F(DsaFixture, MultiButtonMessageKeepsTheAnswerWhenTicked)
{
    TUserStoreAnswerStorage answers(QStringLiteral("Software\\Kalvuna\\Answers"));
    QString caption;
    ModalWatcher watcher([&](QWidget* w) {
        auto* form = qobject_cast<TMessageForm*>(w);
        auto* box = form->findChild<QCheckBox*>(QStringLiteral("__DSA_CheckBox"));
        ASSERT_NE(box, nullptr);
        caption = box->text();
        box->setChecked(true);
        // The second caption, "Später", sits on the button found as mbNo, which is why the result
        // is mrNo.
        QTest::mouseClick(form->Button(mbNo), Qt::LeftButton);
    });
    EXPECT_EQ(DsaIdentsMultiButtonMessage(QStringLiteral("Update?"), TMsgDlgType::mtConfirmation, &answers, 0,
                                          QStringLiteral("Ja|Später"), QStringLiteral("TUpdate.Ask")),
              mrNo);
    // The trailing blank belongs to the expected caption.
    EXPECT_EQ(caption, QStringLiteral("Antwort speichern und diese Frage nicht noch einmal stellen "));
    EXPECT_EQ(DSACheckBoxCaption(), QStringLiteral("Meldung künftig &nicht mehr anzeigen")) << "restored after the call";
    // "TUpdate.Ask" is split at the dot: TUpdate extends the storage's path, and Ask names the
    // value that holds the result as a number.
    EXPECT_EQ(UserStore::ReadDword(QStringLiteral("Software\\Kalvuna\\Answers\\TUpdate"), QStringLiteral("Ask")),
              static_cast<quint32>(mrNo));
    EXPECT_EQ(DsaIdentsMultiButtonMessage(QStringLiteral("Update?"), TMsgDlgType::mtConfirmation, &answers, 0,
                                          QStringLiteral("Ja|Später"), QStringLiteral("TUpdate.Ask")),
              mrNo);
    EXPECT_EQ(watcher.Count(), 1) << "the stored answer, without asking";
}
