/*
 * Sends exceptions out of a real button click and checks what the application shows for them, then
 * checks that crash reports reach the log in order. The error presenter is swapped for one that
 * collects the texts, so a test can read what a user would have seen. The presenter and Qt's test
 * mode outlast a single call, so the code that sets them also resets them.
 */
#include "application.h"
#include "crash_reporter.h"
#include "errors.h"

#include <QFile>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Clicks a button whose handler throws `make()`; returns the texts the
// application showed for it, caught where it shows them.
template <typename Make>
QStringList TextsShownForThrowingClick(Make make)
{
    QStringList texts;
    KalvunaApplication::SetErrorPresenter([&texts](const QString& message) { texts.append(message); });
    QPushButton button;
    QObject::connect(&button, &QPushButton::clicked, [&make] { make(); });
    button.show();
    QTest::mouseClick(&button, Qt::LeftButton);
    // The presenter refers to the local list, so it has to go before this function returns.
    KalvunaApplication::SetErrorPresenter(nullptr);
    return texts;
}

} // namespace

TEST(ApplicationTest, AnEscapingErrorIsShownAndTheLoopGoesOn)
{
    const QStringList shown = TextsShownForThrowingClick([] { throw EFailedToOpen("Die Datei \"x\" fehlt."); });
    // Stops the test here if nothing was shown, since first() needs a non-empty list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first(), QStringLiteral("Die Datei \"x\" fehlt."));

    const QStringList other = TextsShownForThrowingClick([] { throw std::runtime_error("disk full"); });
    EXPECT_EQ(other, QStringList{QStringLiteral("disk full")});

    // The event loop still delivers events after both errors.
    bool fired = false;
    // A timer of 0 ms fires only when events are processed, so it shows that the loop still works.
    QTimer::singleShot(0, [&fired] { fired = true; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(fired);
}

TEST(ApplicationTest, ASilentAbortShowsNothing)
{
    EXPECT_TRUE(TextsShownForThrowingClick([] { throw EAbort(); }).isEmpty());
}

TEST(CrashReporterTest, AppendsEachReportToTheLogAndGoesOn)
{
    // Test mode has to be on before the path is asked for; otherwise the next line could delete
    // the user's real log.
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(CrashLogPath());
    // Other tests in the same process may have reported crashes already, so only the increase is
    // checked.
    const int before = CrashReportCount();
    ReportCrash(QStringLiteral("grid cell (2, 3)"), QStringLiteral("'abc' is not a valid number"));
    ReportCrash(QStringLiteral("export"), QStringLiteral("second"));
    EXPECT_EQ(CrashReportCount(), before + 2);

    QFile log(CrashLogPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << CrashLogPath().toStdString();
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("grid cell (2, 3)")));
    EXPECT_TRUE(text.contains(QStringLiteral("'abc' is not a valid number")));
    // A missing "second" gives -1 and fails here as well.
    EXPECT_TRUE(text.indexOf(QStringLiteral("second")) > text.indexOf(QStringLiteral("'abc'")));
    QStandardPaths::setTestModeEnabled(false);
}
