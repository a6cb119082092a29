/*
 * Drives the main window's update check against a loopback HTTP server, then the help page, and
 * finally the file type registration done by the real program. For the update tests the fixture
 * writes the server's address to the settings file before a window is built; the test sets the
 * manifest, starts the check and waits for a widget to change. Addresses meant for the browser are
 * caught by a URL handler or an opener function and compared. The last test runs copies of the
 * program as child processes that share private XDG folders.
 */
#include "entry_grid.h"
#include "lang_selection.h"
#include "main_window.h"
#include "program_paths.h"
#include "program_settings.h"
#include "test_http_server.h"
#include "translate.h"
#include "versions.h"
#include "widget_test_support.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

const QString kVersionPath = QStringLiteral("/fileadmin/Kalvuna/version.txt");

// Receives what the window hands to the browser for http addresses.
class BrowserStandIn final : public QObject {
    Q_OBJECT
public:
    // Qt calls the handler by its slot name, so Open has to stay a slot with exactly this name.
    // The registration is process-wide and must end with the object, or Qt would keep a dangling
    // receiver.
    BrowserStandIn() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open"); }
    ~BrowserStandIn() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened.append(url); }
};

// The window against a server on loopback, named in the program's settings.
class MainWindowUpdateTest : public ::testing::Test {
protected:
    // Removes the old settings first so that nothing from an earlier run carries over. The address
    // must be in the file before a test constructs its T_Main.
    void SetUp() override
    {
        QFile::remove(ProgramIniFile());
        QDir::setCurrent(m_dir.path());
        ProgramSettingsFile(ProgramIniFile())
            .WriteString(QStringLiteral("Admin_settings"), QStringLiteral("UpdateServer"),
                         m_server.Base().toString());
    }
    void TearDown() override { QFile::remove(ProgramIniFile()); }

    QTemporaryDir m_dir;
    TestHttpServer m_server;
};

} // namespace

TEST_F(MainWindowUpdateTest, NoAnswerShowsTheUpdateButtonThatOpensTheChangeHistory)
{
    // Neither manifest begins with a version number, and both must end with the update button
    // shown.
    const struct {
        const char* name;
        QByteArray manifest;
    } rows[] = {{"empty", ""}, {"letter before the numbers", "v9.0.0"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_server.Set(kVersionPath, row.manifest);
        T_Main window({});
        window.show();
        // isHidden reads the button's own flag, whereas isVisible below also needs a shown window,
        // hence the show() above.
        ASSERT_TRUE(window.btnProgramUpdate->isHidden());
        window.StartUpdateCheck();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.btnProgramUpdate->isVisible(); }, 20000));

        // Created anew for each row, so the list holds just this row's two openings: one from the
        // button, one from the menu.
        BrowserStandIn browser;
        QTest::mouseClick(window.btnProgramUpdate, Qt::LeftButton);
        window.mnProgrammUpdate->trigger();
        // With the English resource present on Linux the path is
        // /fileadmin/Kalvuna/kalvuna4_en-linux-x86_64-Changes.php?ver= followed by the program
        // version.
        const QUrl changes(m_server.Base().toString() + QStringLiteral("/fileadmin/Kalvuna/kalvuna4_") +
                           (QFile::exists(QStringLiteral(":/kalvuna/XML/EnglishXml")) ? QStringLiteral("en")
                                                                                       : QStringLiteral("de")) +
#ifdef Q_OS_WIN
                           QStringLiteral("-Changes.php?ver=") +
#else
                           QStringLiteral("-linux-x86_64-Changes.php?ver=") +
#endif
                           QString::fromStdString(ProgramVersion()));
        EXPECT_EQ(browser.opened, (QList<QUrl>{changes, changes}));
    }
}

TEST_F(MainWindowUpdateTest, SameVersionSaysSoInTheVersionHint)
{
    // The trailing newline must not make the versions differ.
    m_server.Set(kVersionPath, QByteArray::fromStdString(ProgramVersion()) + "\n");
    T_Main window({});
    window.show();
    const QString hint = TranslateText(QStringLiteral("This is the most recent version, there is no update available."));
    // Were the hint already set, the wait below would succeed at once and prove nothing.
    ASSERT_NE(window.lblVersion->toolTip(), hint);
    window.StartUpdateCheck();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.lblVersion->toolTip() == hint; }, 20000));
    EXPECT_TRUE(window.btnProgramUpdate->isHidden());
}

TEST_F(MainWindowUpdateTest, ScreenshotModeAsksNoServer)
{
    QTemporaryDir images;
    m_server.Set(kVersionPath, "");
    T_Main window({QStringLiteral("/create_test_images"), images.path()});
    window.StartUpdateCheck();
    // A second window without the switch asks; by then the first would have asked too.
    T_Main other({});
    other.StartUpdateCheck();
    // This window is never shown, so isVisible would stay false; isVisibleTo asks whether the
    // button would appear along with its window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.btnProgramUpdate->isVisibleTo(&other); }, 20000));
    EXPECT_EQ(m_server.Requested().count(kVersionPath), 1);
    EXPECT_TRUE(window.btnProgramUpdate->isHidden());

    // The menu still leads to the change history.
    BrowserStandIn browser;
    window.mnProgrammUpdate->trigger();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened.first().toString().startsWith(m_server.Base().toString() +
                                                             QStringLiteral("/fileadmin/Kalvuna/kalvuna4_")))
        << browser.opened.first().toString().toStdString();
}

TEST_F(MainWindowUpdateTest, F1AndTheHelpButtonOpenTheSamePage)
{
    QList<QUrl> opened;
    T_LangSelection::SetUrlOpener([&](const QUrl& url) {
        opened.append(url);
        return true;
    });
    {
        T_Main window({});
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.btnHelp, Qt::LeftButton);
        QTest::keyClick(KeyTarget(&window), Qt::Key_F1);
        // Sends the key straight to stgInput, so F1 has to work there too and not be swallowed.
        QTest::keyClick(window.stgInput, Qt::Key_F1);
    }
    T_LangSelection::SetUrlOpener(nullptr);
    // Stops here on a wrong count, since the comparisons below index up to 2.
    ASSERT_EQ(opened.size(), 3);
    EXPECT_FALSE(opened.first().isEmpty());
    EXPECT_EQ(opened[1], opened[0]);
    EXPECT_EQ(opened[2], opened[0]);
}

// Two copies of the program started one after the other, each in the
// screenshot mode so it ends by itself: the one started last owns the types.
TEST(FileTypesAtStart, CopyStartedLastOpensLabFiles)
{
#ifdef _WIN32
    GTEST_SKIP() << "the desktop entry is the Linux form; the registry form is checked with the zip under Wine";
#endif
    QTemporaryDir root;
    const QString data = root.filePath(QStringLiteral("data"));
    const QString config = root.filePath(QStringLiteral("config"));
    QStringList copies;
    // The space in the second name makes the quotes in the Exec line matter.
    for (const char* folder : {"first", "second copy"}) {
        const QString dir = root.filePath(QString::fromLatin1(folder));
        ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/images")));
        const QString copy = dir + QStringLiteral("/kalvuna");
        ASSERT_TRUE(QFile::copy(QStringLiteral(KALVUNA_PROGRAM), copy));
        copies.append(copy);
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Both copies share these folders, so the second start meets the first one's registration,
        // and the user's own associations stay untouched.
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Keeps the result independent of the desktop session the test runs in.
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(dir);
        program.start(copy, {QStringLiteral("/create_test_images"), dir + QStringLiteral("/images")});
        ASSERT_TRUE(program.waitForFinished(60000));
        EXPECT_EQ(program.exitCode(), 0);
    }

    QFile desktop(data + QStringLiteral("/applications/kalvuna.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::ReadOnly));
    // The newlines at both ends pin the whole line, which must name the copy in "second copy".
    EXPECT_TRUE(desktop.readAll().contains("\nExec=\"" + copies.last().toUtf8() + "\" %f\n"));

    // Runs xdg-mime on the same private folders and returns its trimmed output, or an empty string
    // if it fails to start or takes over 30 seconds.
    auto xdgMime = [&](const QStringList& arguments) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xdg-mime"), arguments);
        return process.waitForFinished(30000) ? QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed()
                                              : QString();
    };
    const QString lab = root.filePath(QStringLiteral("Probe.Kalvuna"));
    QFile file(lab);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the second byte is zero; without it the array would end after
    // one byte.
    file.write(QByteArray("\x25\x00-lh5-", 7));
    file.close();
    const QString type = xdgMime({QStringLiteral("query"), QStringLiteral("filetype"), lab});
    EXPECT_EQ(type, QStringLiteral("application/x-kalvuna"));
    // Asks with the type just detected, so this covers the whole way from file to program.
    EXPECT_EQ(xdgMime({QStringLiteral("query"), QStringLiteral("default"), type}), QStringLiteral("kalvuna.desktop"));
}

#include "main_window_update_test.moc"
