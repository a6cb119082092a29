/*
 * Registers the program's file types in a temporary home and then asks the system's own xdg-mime
 * tool which type and which default program it sees. The fixture redirects the XDG folders through
 * environment variables, which both the tested code and the started tool pick up, so the real
 * user's settings stay out of play. The desktop entry is also read directly to compare its Exec
 * line. Under Windows the tests are skipped.
 */
#include "file_types.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The user's XDG folders moved into a temporary folder for the test.
class FileTypesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
#ifdef _WIN32
        GTEST_SKIP() << "the desktop entry and the MIME package are the Linux form; the registry form is "
                        "checked with the zip under Wine";
#endif
        ASSERT_TRUE(m_home.isValid());
        // The old values must be saved before the first change below. TearDown also runs after a
        // skipped SetUp; the list is then empty and nothing is touched.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION"})
            m_saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toLocal8Bit());
        // xdg-mime's desktop-neutral way.
        qunsetenv("XDG_CURRENT_DESKTOP");
        // Both variables have to go, or the tool would take a desktop-specific path that depends
        // on the machine running the test.
        qunsetenv("DESKTOP_SESSION");
    }
    void TearDown() override
    {
        for (const auto& v : m_saved) {
            if (v.set)
                qputenv(v.name, v.value);
            else
                qunsetenv(v.name);
        }
    }

    // Returns the tool's trimmed output. If it does not start or takes longer than 30 seconds, the
    // result is a text that equals no MIME type.
    static QString XdgMime(const QStringList& arguments)
    {
        QProcess process;
        process.start(QStringLiteral("xdg-mime"), arguments);
        if (!process.waitForFinished(30000))
            return QStringLiteral("<timeout>");
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    }

    // The file is closed when f goes out of scope, so the content is on disk before a caller hands
    // the path to another process.
    QString MakeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_home.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    // Returns what follows the first "Exec=" (5 characters), or an empty string if the entry or
    // the line is missing.
    QString DesktopExec()
    {
        QFile f(m_home.filePath(QStringLiteral("data/applications/")) + QLatin1String(kDesktopFileName));
        if (!f.open(QIODevice::ReadOnly))
            return QString();
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("Exec="))
                return QString::fromUtf8(line.mid(5));
        }
        return QString();
    }

    // The flag is needed because qgetenv returns an empty value both for an empty and for an unset
    // variable, and the two are restored differently.
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> m_saved;
    QTemporaryDir m_home;
};

} // namespace

TEST_F(FileTypesTest, LastStartedCopyOwnsContainerAndSettingsFiles)
{
    // Two copies register in turn; the second must replace the first. Its path contains a blank,
    // so the quoting is covered too.
    ASSERT_TRUE(RegisterFileTypes(QStringLiteral("/opt/first/kalvuna")));
    ASSERT_TRUE(RegisterFileTypes(QStringLiteral("/opt/second copy/kalvuna")));
    EXPECT_EQ(DesktopExec(), QStringLiteral("\"/opt/second copy/kalvuna\" %f"));

    // An LHA header does not decide; the extension does, in any case.
    const QByteArray lha = QByteArray("\x25\x00-lh5-", 7) + QByteArray(40, '\0');
    // A null type means "none of ours": the system may name any other type. Probe.lzh has the same
    // bytes as Probe.Kalvuna, so only the extension can make the difference.
    const struct {
        const char* name;
        QByteArray content;
        const char* type;
    } rows[] = {
        {"Probe.Kalvuna", lha, kContainerMimeType},
        {"probe.KALVUNA", "text", kContainerMimeType},
        {"Probe.LA2", "[Namen]\r\n", kSettingsMimeType},
        {"Probe.lzh", lha, nullptr},
        {"Probe.LAB", "a;b\r\n", nullptr},
    };
    for (const auto& row : rows) {
        const QString type = XdgMime({QStringLiteral("query"), QStringLiteral("filetype"),
                                      MakeFile(QString::fromLatin1(row.name), row.content)});
        if (row.type)
            EXPECT_EQ(type, QString::fromLatin1(row.type)) << row.name;
        else
            EXPECT_FALSE(type.startsWith(QStringLiteral("application/x-kalvuna"))) << row.name << " " << type.toStdString();
    }
    for (const char* type : {kContainerMimeType, kSettingsMimeType})
        EXPECT_EQ(XdgMime({QStringLiteral("query"), QStringLiteral("default"), QString::fromLatin1(type)}),
                  QString::fromLatin1(kDesktopFileName))
            << type;
}

TEST_F(FileTypesTest, ExecLineQuotesWhatTheDesktopEntryReserves)
{
    EXPECT_EQ(DesktopExecLine(QStringLiteral("/a b/kalvuna")), QStringLiteral("\"/a b/kalvuna\" %f"));
    // Two layers of escaping add up. Quote, dollar, backtick and backslash first get a backslash,
    // then each backslash is doubled for the entry's string format: a quote ends up behind two
    // backslashes, and a single backslash becomes four. The percent sign is doubled instead, as it
    // would otherwise start a field code such as %f.
    EXPECT_EQ(DesktopExecLine(QStringLiteral("/a\"$`\\%/k")),
              QStringLiteral("\"/a\\\\\"\\\\$\\\\`\\\\\\\\%%/k\" %f"));
}

TEST_F(FileTypesTest, FailureIsReportedNotRaised)
{
    // A data folder that is a file cannot take the entries.
    const QString blocker = MakeFile(QStringLiteral("blocker"), "x");
    // Creating folders below a regular file fails, whatever rights the user has.
    qputenv("XDG_DATA_HOME", blocker.toLocal8Bit());
    EXPECT_FALSE(RegisterFileTypes(QStringLiteral("/opt/kalvuna")));
}

TEST_F(FileTypesTest, PackageInstalledProgramLeavesTheUserFoldersAlone)
{
    // SetUp only names this folder and does not create it, so its mere existence proves a write.
    // The copy in /usr/local/bin must therefore come last, as it does create it.
    const QString dataHome = m_home.filePath(QStringLiteral("data"));
    // The second path reaches /usr/bin only after ".." is resolved, so comparing the raw text
    // would not be enough.
    for (const char* program : {"/usr/bin/kalvuna", "/usr/bin/../bin/kalvuna", "/bin/kalvuna"}) {
        SCOPED_TRACE(program);
        // Writing nothing counts as success here, not as a failure.
        EXPECT_TRUE(RegisterFileTypes(QString::fromLatin1(program)));
        EXPECT_FALSE(QFileInfo::exists(dataHome)) << "something was written for the user";
    }
    // A copy an administrator put into /usr/local/bin is not the package's.
    ASSERT_TRUE(RegisterFileTypes(QStringLiteral("/usr/local/bin/kalvuna")));
    EXPECT_EQ(DesktopExec(), QStringLiteral("\"/usr/local/bin/kalvuna\" %f"));
}
