/*
 * Runs whole update checks of TUpdateThread against a local HTTP server, with a scripted user
 * interface in place of real dialogs, and compares the recorded calls, the emitted signals and the
 * files left on disk. UpdateFixture puts an old program into a temporary folder, serves a version
 * manifest and a signed download, and builds a thread that points at both. ScriptedUi writes into
 * a UiScript shared with the test, so a test fills in the answers before the thread starts and
 * reads the calls after it has finished. Other tests call the address helpers and AskForRestart
 * directly, and one repeats the check in a folder the user cannot write.
 */
#include "test_http_server.h"
#include "update_thread.h"
#include "widget_test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

const QString kLocalVersion = QStringLiteral("3.2.7.0");
// The download and the program's first bytes as each system has them.
#ifdef _WIN32
const QString kDownloadPath = QStringLiteral("/fileadmin/Kalvuna/kalvuna4_de.exe");
#define KALVUNA_PROGRAM_MARK "MZ"
// The literal is in two pieces because a hex escape takes in every hex digit that follows it: in
// one piece the "E" would become part of the number.
#define KALVUNA_FOREIGN_MARK "\x7f" "ELF"
#else
const QString kDownloadPath = QStringLiteral("/fileadmin/Kalvuna/kalvuna4_de-linux-x86_64");
#define KALVUNA_PROGRAM_MARK "\x7f" "ELF"
#define KALVUNA_FOREIGN_MARK "MZ"
#endif
const QString kChangesPath = ChangeHistoryUrl(kDownloadPath, QStringLiteral("3.2.7.0"));
const QString kVersionPath = QStringLiteral("/fileadmin/Kalvuna/version.txt");
// Both programs begin with the mark of the system the tests run on, because a correctly signed
// download without that mark is refused as well.
const QByteArray kOldProgram = KALVUNA_PROGRAM_MARK " old program";
const QByteArray kNewProgram = KALVUNA_PROGRAM_MARK " new program, version 3.2.8";

// What the user was shown and answered, in order.
struct UiScript {
    bool adminManaged = false;
    bool unsavedChanges = false;
    bool closeAllowed = true;
    QList<int> answers;  // taken one per question; No when used up
    QStringList calls;
    bool offMainThread = false;

    int Answer()
    {
        // Taking an answer removes it: with {mrCancel, mrYes} the first question gets mrCancel,
        // the second mrYes and a third mrNo.
        return answers.isEmpty() ? int(mrNo) : answers.takeFirst();
    }
    void Note(const QString& call)
    {
        // The flag is set and never reset, so one call from the wrong thread is enough for Run to
        // report it, even if later calls come from the right one.
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            offMainThread = true;
        calls.append(call);
    }
};

// The thread owns this object, while the script is held by shared pointer. The test can therefore
// still read the calls whatever becomes of the thread and its interface.
class ScriptedUi final : public TUpdateUi {
public:
    explicit ScriptedUi(std::shared_ptr<UiScript> script) : m_s(std::move(script)) {}
    // Recorded like a dialog, so the expected lists also show that the administrator state is
    // asked again before a repeated question.
    bool AdminManaged() override
    {
        m_s->Note(QStringLiteral("AdminManaged"));
        return m_s->adminManaged;
    }
    int MessageDlg(const QString& text, TMsgDlgType, TMsgDlgButtons) override
    {
        m_s->Note(QStringLiteral("Message: ") + text);
        return m_s->Answer();
    }
    // The captions are recorded before the text, which lets a test tell which buttons were
    // offered. In the scripts mrYes stands for the first button, mrNo for the second and mrCancel
    // for the third.
    int MultiButtonMessage(const QString& text, const QString& captions) override
    {
        m_s->Note(QStringLiteral("Buttons: ") + captions + QStringLiteral(": ") + text);
        return m_s->Answer();
    }
    bool OpenUrl(const QUrl& url) override
    {
        m_s->Note(QStringLiteral("Open: ") + url.toString());
        return true;
    }
    // Not recorded, so it is missing from the expected call lists; its effect shows in the text of
    // the restart question.
    bool UnsavedChanges() override { return m_s->unsavedChanges; }
    // Noted before the result is returned, so a refused close still appears in the list, with no
    // Restart after it.
    bool CloseQuery() override
    {
        m_s->Note(QStringLiteral("CloseQuery"));
        return m_s->closeAllowed;
    }
    void Restart() override { m_s->Note(QStringLiteral("Restart")); }

private:
    std::shared_ptr<UiScript> m_s;
};

// Serves as failure output and also as one searchable text, in which a test can look for part of
// an error message without knowing which call carried it.
QString CallsText(const QStringList& calls)
{
    return calls.join(QStringLiteral(" | "));
}

// One Ed25519 key pair per test run, made with libcrypto (no openssl
// program needed, so that the Windows build runs these tests too), and a
// second one whose signatures must be refused.
struct TestKeys {
    // Members are initialised in the order they are declared, so both keys must stay above the PEM
    // texts that are derived from them.
    EVP_PKEY* key = NewKey();
    EVP_PKEY* other = NewKey();
    QByteArray publicPem = PublicPem(key);
    QByteArray otherPublicPem = PublicPem(other);

    TestKeys() = default;
    // The struct owns two raw key pointers and frees them in its destructor; a copy would free
    // them a second time.
    TestKeys(const TestKeys&) = delete;
    TestKeys& operator=(const TestKeys&) = delete;
    ~TestKeys()
    {
        EVP_PKEY_free(key);
        EVP_PKEY_free(other);
    }
    static EVP_PKEY* NewKey()
    {
        // Stays null if any step fails. PublicPem turns a null key into an empty text, and SetUp
        // stops the test on an empty public key.
        EVP_PKEY* made = nullptr;
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        // These OpenSSL calls report failure with zero or a negative number, so the test has to be
        // "> 0" and not just "not zero".
        if (context && EVP_PKEY_keygen_init(context) > 0)
            EVP_PKEY_keygen(context, &made);
        EVP_PKEY_CTX_free(context);
        return made;
    }
    // "-----BEGIN PUBLIC KEY-----", as `openssl pkey -pubout` writes it.
    static QByteArray PublicPem(EVP_PKEY* pair)
    {
        if (!pair)
            return {};
        BIO* memory = BIO_new(BIO_s_mem());
        QByteArray pem;
        if (memory && PEM_write_bio_PUBKEY(memory, pair) > 0) {
            char* data = nullptr;
            const long size = BIO_get_mem_data(memory, &data);
            // The pointer leads into the buffer owned by the BIO, so the bytes must be copied
            // before BIO_free.
            pem = QByteArray(data, static_cast<qsizetype>(size));
        }
        BIO_free(memory);
        return pem;
    }
    // The detached signature of the bytes themselves (Ed25519 hashes inside).
    QByteArray Sign(const QByteArray& data) const
    {
        // An Ed25519 signature is 64 bytes long. "size" goes into the call as the room available
        // and comes back as the length written.
        QByteArray signature(64, '\0');
        std::size_t size = static_cast<std::size_t>(signature.size());
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        // Ed25519 takes the whole message in one EVP_DigestSign call and allows no separate
        // digest, hence the null digest argument. If a step fails, the result is an empty array.
        const bool signed_ = context && EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key) > 0 &&
                             EVP_DigestSign(context, reinterpret_cast<unsigned char*>(signature.data()), &size,
                                            reinterpret_cast<const unsigned char*>(data.constData()),
                                            static_cast<std::size_t>(data.size())) > 0;
        EVP_MD_CTX_free(context);
        return signed_ ? signature.left(static_cast<qsizetype>(size)) : QByteArray();
    }
};

const TestKeys& Keys()
{
    // Made on first use and then shared by the tests of this process, so signatures and public key
    // belong together. The child process of the read-only folder test makes its own pair.
    static const TestKeys keys;
    return keys;
}

// The signature file of a download: the version line, then the signature of
// that line and the program together.
QByteArray SignedUpdate(const QByteArray& version, const QByteArray& program)
{
    // The newline is part of the file and of the signed bytes. For "3.2.8" the file is 6 bytes of
    // version line plus 64 bytes of signature, 70 in all. Because the version is signed together
    // with the program, neither can be exchanged alone.
    return version + '\n' + Keys().Sign(version + '\n' + program);
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    // The marker text keeps a missing file apart from an empty one and makes a failed comparison
    // readable.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // WriteOnly truncates an existing file, so writing the old program over a longer new one
    // leaves no tail. A short write counts as failure.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// A program folder with a program file, a server and a script for the user.
class UpdateFixture : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs without a key pair
    // or a program file. Each test has its own fixture object and with it a fresh folder and
    // server.
    void SetUp() override
    {
        ASSERT_FALSE(Keys().publicPem.isEmpty()) << "openssl could not make a key pair";
        m_programDir = m_dir.path();
        // Windows calls a file a program by its name.
#ifdef _WIN32
        m_programFile = m_programDir + QStringLiteral("/kalvuna.exe");
#else
        m_programFile = m_programDir + QStringLiteral("/kalvuna");
#endif
        ASSERT_TRUE(WriteFile(m_programFile, kOldProgram));
    }

    void ServeManifest(const QByteArray& manifest) { m_server.Set(kVersionPath, manifest); }
    // The signature is served under the program's own path with ".sig" added; both must come from
    // the same SignedUpdate call data for the download to be accepted.
    void ServeDownload(const QByteArray& program, const QByteArray& signature)
    {
        m_server.Set(kDownloadPath, program);
        m_server.Set(kDownloadPath + QStringLiteral(".sig"), signature);
    }

    // The interface takes the script that m_script points to at this moment. A loop must therefore
    // put in its new script before calling this; replacing it later would leave the thread writing
    // into the old one. Fields of the returned thread may still be changed until Run starts it.
    std::unique_ptr<TUpdateThread> MakeThread()
    {
        auto thread = std::make_unique<TUpdateThread>(std::make_unique<ScriptedUi>(m_script));
        thread->VersionUrl = UpdateVersionUrl(m_server.Base());
        thread->DownloadUrl = UpdateDownloadUrl(m_server.Base(), QStringLiteral("de"));
        thread->LocalVersion = kLocalVersion;
        thread->ProgramFile = m_programFile;
        thread->PublicKey = Keys().publicPem;
        // The "%s" is replaced by the version from the manifest, giving "Install 3.2.8?". The two
        // texts differ so that the calls show whether an installation or a browser download was
        // offered.
        thread->ApplyUpdateText = QStringLiteral("Install %s?");
        thread->DownloadUpdateText = QStringLiteral("Download %s?");
        // Short enough for the cases with a silent server to end quickly, and both limits lie well
        // below the 60 seconds Run waits.
        thread->TransferTimeoutMs = 1500;
        thread->TotalTimeoutMs = 20000;
        // 1 << 20 is 1048576 bytes; the "larger than allowed" case sends 8 << 20, which is
        // 8388608.
        thread->MaxDownloadBytes = 1 << 20;
        // events_ is the receiver, so a signal emitted in another thread is queued and the list
        // changes only in the thread of the test. The connection also ends when events_ is
        // destroyed.
        QObject::connect(thread.get(), &TUpdateThread::OnUpdateInstalled, &events_, [this] { events_.Add("installed"); });
        QObject::connect(thread.get(), &TUpdateThread::OnCheckFailed, &events_, [this] { events_.Add("failed"); });
        QObject::connect(thread.get(), &TUpdateThread::OnNoUpdate, &events_, [this] { events_.Add("noupdate"); });
        return thread;
    }

    // Starts the check and waits for its end; the queued events arrive too.
    void Run(TUpdateThread& thread)
    {
        thread.start();
        // qWaitFor goes on handling events while it waits. The dialogs have to run on the main
        // thread, so a blocking wait here would leave the update thread waiting for answers that
        // cannot come.
        ASSERT_TRUE(QTest::qWaitFor([&] { return thread.isFinished(); }, 60000));
        // A signal queued just before the thread ended may not have been delivered yet; without
        // this call the list could miss its last entry.
        QCoreApplication::processEvents();
        EXPECT_FALSE(m_script->offMainThread) << "a dialog was asked off the main thread";
    }

    // Hidden files are listed too, so temporary files with a leading dot count as left behind. An
    // empty list means the folder holds nothing besides the program itself.
    QStringList Leftovers() const
    {
        QStringList names = QDir(m_programDir).entryList(QDir::Files | QDir::Hidden);
        names.removeAll(QFileInfo(m_programFile).fileName());
        return names;
    }

    // Derives from QObject only to be a receiver with a thread of its own; with no signals or
    // slots declared it needs no Q_OBJECT.
    struct Events : QObject {
        QStringList list;
        void Add(const char* e) { list.append(QString::fromLatin1(e)); }
    } events_;
    QTemporaryDir m_dir;
    QString m_programDir;
    QString m_programFile;
    TestHttpServer m_server;
    std::shared_ptr<UiScript> m_script = std::make_shared<UiScript>();
};

} // namespace

TEST(UpdateAddresses, ServerSettingAndDerivedAddresses)
{
    const struct {
        const char* setting;
        const char* expected;  // empty: refused
    } rows[] = {
        {"", "https://" KALVUNA_WEB_HOST},
        {"updates.example.org", "https://updates.example.org"},
        {"https://updates.example.org:8443/x", "https://updates.example.org:8443"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://[::1]:8080", "http://[::1]:8080"},
        {"http://updates.example.org", ""},
        {"ftp://updates.example.org", ""},
    };
    for (const auto& row : rows)
        EXPECT_EQ(UpdateServerUrl(QString::fromLatin1(row.setting)).toString(), QString::fromLatin1(row.expected))
            << row.setting;

    const QUrl server(QStringLiteral("https://h"));
    EXPECT_EQ(UpdateVersionUrl(server).toString(), QStringLiteral("https://h/fileadmin/Kalvuna/version.txt"));
#ifdef _WIN32
    EXPECT_EQ(UpdateDownloadUrl(server, QStringLiteral("en")).toString(),
              QStringLiteral("https://h/fileadmin/Kalvuna/kalvuna4_en.exe"));
#else
    EXPECT_EQ(UpdateDownloadUrl(server, QStringLiteral("en")).toString(),
              QStringLiteral("https://h/fileadmin/Kalvuna/kalvuna4_en-linux-x86_64"));
#endif
    EXPECT_EQ(ChangeHistoryUrl(QStringLiteral("https://h/a/kalvuna4_de-linux-x86_64"), QStringLiteral("1.2.3.4")),
              QStringLiteral("https://h/a/kalvuna4_de-linux-x86_64-Changes.php?ver=1.2.3.4"));
    // A final ".exe" is removed without regard to case before "-Changes.php" is added, while the
    // Linux name has no such ending and is kept whole.
    EXPECT_EQ(ChangeHistoryUrl(QStringLiteral("https://h/a/kalvuna4_de.EXE"), QStringLiteral("1.2.3.4")),
              QStringLiteral("https://h/a/kalvuna4_de-Changes.php?ver=1.2.3.4"));
}

TEST(UpdateAddresses, ManifestPattern)
{
    // One to four numbers with single dots between them must fill the whole text. The trailing
    // space and the second line are refused here, so a manifest line has to be cut out and trimmed
    // before this check.
    const struct {
        const char* line;
        bool matches;
    } rows[] = {
        {"3", true}, {"3.2.8", true}, {"3.2.7.9", true}, {"3.2.7.9.1", false}, {"", false},
        {"v3.2.8", false}, {"3.2.8 ", false}, {"3..2", false}, {".3", false}, {"3.2.8\n4", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(IsManifestVersion(QString::fromLatin1(row.line)), row.matches) << row.line;
}

TEST_F(UpdateFixture, ManifestDecidesWhatTheUserSees)
{
    // Far more digits than a 64-bit integer can hold, so the comparison must not depend on such a
    // conversion: the number still has to count as newer and appear in full in the question.
    const QString tenThousandDigits(10000, QLatin1Char('9'));
    const struct {
        const char* name;
        QByteArray manifest;
        const char* event;  // signal on the main thread, or empty
        bool asked;         // the install question names the manifest's version
    } rows[] = {
        {"newer", "3.2.8\n", "", true},
        {"newer, CR LF and more lines", "3.2.8\r\nnotes\r\n", "", true},
        {"newer in four numbers", "3.3.0.1", "", true},
        {"older", "3.2.6", "", false},
        {"same", "3.2.7.0\n", "noupdate", false},
        {"same in three numbers, other text", "3.2.7.9", "", false},
        {"letter before the numbers", "v3.2.8", "failed", false},
        {"five numbers", "3.2.8.0.1", "failed", false},
        {"empty", "", "failed", false},
        {"ten thousand digits", tenThousandDigits.toLatin1(), "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServeManifest(row.manifest);
        m_script = std::make_shared<UiScript>();
        // The rows share one fixture, so signals of the row before would otherwise be counted
        // again.
        events_.list.clear();
        auto thread = MakeThread();
        Run(*thread);
        EXPECT_EQ(events_.list.join(QLatin1Char(',')), QString::fromLatin1(row.event));
        // "3.2.8\r\nnotes\r\n" is cut at the first "\n" to "3.2.8\r", and trimming removes the
        // "\r", leaving the version the question must name.
        const QString firstLine = QString::fromLatin1(row.manifest.split('\n').first()).trimmed();
        EXPECT_EQ(m_script->calls.contains(QStringLiteral("Message: Install ") + firstLine + QLatin1Char('?')),
                  row.asked)
            << CallsText(m_script->calls).left(300).toStdString();
        // The script has no answers, so the question gets mrNo, and declining must leave the
        // folder as it was.
        EXPECT_EQ(ReadFile(m_programFile), kOldProgram);
        EXPECT_EQ(Leftovers(), QStringList());
    }
}

TEST_F(UpdateFixture, NoAnswerShowsTheUpdateButton)
{
    // The 404 carries a well-formed newer version, so a check that ignored the status would ask a
    // question instead of failing. The silent server is ended by the transfer timeout, and the
    // last manifest has 100 << 20, that is 104857600 bytes.
    const struct {
        const char* name;
        TestRoute route;
    } rows[] = {
        {"HTTP error", Route(404, "3.2.8")},
        {"never answers", Route(200, "", TestRoute::Silent)},
        {"stops halfway", Route(200, "3.2.8\n", TestRoute::Truncated)},
        {"100 MB manifest", Route(200, "", TestRoute::Normal, "", qint64(100) << 20)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_server.Set(kVersionPath, row.route);
        events_.list.clear();
        auto thread = MakeThread();
        Run(*thread);
        EXPECT_EQ(events_.list, QStringList{QStringLiteral("failed")});
        // A failed check is reported by the signal alone; the user sees no dialog.
        EXPECT_EQ(m_script->calls, QStringList());
    }

    // A port nobody listens on.
    QTcpServer closed;
    // Port 0 lets the system choose a free port. Its number must be read before close, because a
    // closed server reports port 0.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    events_.list.clear();
    auto thread = MakeThread();
    // Replaces the address MakeThread set, which would lead to the running test server.
    thread->VersionUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/fileadmin/Kalvuna/version.txt").arg(port));
    Run(*thread);
    EXPECT_EQ(events_.list, QStringList{QStringLiteral("failed")});
}

TEST_F(UpdateFixture, RedirectsAreFollowedOnlyToAllowedAddresses)
{
    // A relative target is resolved against the server's address. The moved manifest holds the
    // running version, so "noupdate" shows that it was really read after the redirect and that
    // this was not just a check without error.
    m_server.Set(kVersionPath, Route(302, "", TestRoute::Normal, "/moved/version.txt"));
    m_server.Set(QStringLiteral("/moved/version.txt"), "3.2.7.0");
    auto thread = MakeThread();
    Run(*thread);
    EXPECT_EQ(events_.list, QStringList{QStringLiteral("noupdate")});
    EXPECT_TRUE(m_server.Requested().contains(QStringLiteral("/moved/version.txt")));

    // Plain HTTP is for loopback only, after a redirect too.
    m_server.Set(kVersionPath, Route(302, "", TestRoute::Normal, "http://updates.example.org/version.txt"));
    events_.list.clear();
    auto second = MakeThread();
    Run(*second);
    EXPECT_EQ(events_.list, QStringList{QStringLiteral("failed")});
}

TEST_F(UpdateFixture, DownloadIsInstalledOnlyWithAValidSignature)
{
    const QByteArray goodSignature = SignedUpdate("3.2.8", kNewProgram);
    // The cases below cut the signature file at fixed places, and those cuts are only right while
    // the version line takes 6 bytes and the signature 64.
    ASSERT_EQ(goodSignature.size(), 6 + 64);
    // This one is signed correctly in its row, so it is the mark at its start that gets it
    // refused, with a message of its own.
    const QByteArray notAProgram = KALVUNA_FOREIGN_MARK " not a program of this system";
    const QByteArray rejectedText = "Die Signatur des heruntergeladenen Updates ist ungültig.";
    const QByteArray olderText = "ist nicht neuer als dieses Programm (3.2.7.0)";
    // An older build, validly signed with its own version, offered again.
    const QByteArray olderProgram = KALVUNA_PROGRAM_MARK " older program, version 3.2.6";
    const struct {
        const char* name;
        QByteArray program;
        QByteArray signature;
        QByteArray publicKey;  // empty: the test key
        bool installed;
        QByteArray message;    // part of the error shown, or empty for none
    } rows[] = {
        {"good signature", kNewProgram, goodSignature, {}, true, {}},
        {"not a program", notAProgram, SignedUpdate("3.2.8", notAProgram), {}, false, "kein Programm"},
        {"signature of other data", kNewProgram, SignedUpdate("3.2.8", kOldProgram), {}, false, rejectedText},
        {"signature by another key", kNewProgram, goodSignature, Keys().otherPublicPem, false, rejectedText},
        {"signature too short", kNewProgram, goodSignature.chopped(1), {}, false, rejectedText},
        {"signature too long", kNewProgram, goodSignature + "x", {}, false, rejectedText},
        {"signature of 4 KB", kNewProgram, QByteArray(4096, 'x'), {}, false, rejectedText},
        {"older signed build", olderProgram, SignedUpdate("3.2.6", olderProgram), {}, false,
         "Die heruntergeladene Version 3.2.6 " + olderText},
        {"the running version signed again", kNewProgram, SignedUpdate("3.2.7.0", kNewProgram), {}, false,
         "Die heruntergeladene Version 3.2.7.0 " + olderText},
        {"version line changed after signing", olderProgram, "3.2.9" + SignedUpdate("3.2.6", olderProgram).mid(5), {},
         false, rejectedText},
        {"the bytes alone signed", olderProgram, Keys().Sign(olderProgram), {}, false, rejectedText},
        {"no version line", kNewProgram, goodSignature.mid(6), {}, false, rejectedText},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // An earlier row may have installed its program, so the old one is put back and the backup
        // removed; otherwise Leftovers would report a file of that row.
        ASSERT_TRUE(WriteFile(m_programFile, kOldProgram));
        QFile::remove(m_programFile + QStringLiteral(".bak"));
        ServeManifest("3.2.8");
        ServeDownload(row.program, row.signature);
        m_script = std::make_shared<UiScript>();
        m_script->answers = {mrYes};
        events_.list.clear();
        auto thread = MakeThread();
        if (!row.publicKey.isEmpty())
            thread->PublicKey = row.publicKey;
        Run(*thread);
        EXPECT_EQ(ReadFile(m_programFile), row.installed ? row.program : kOldProgram);
        EXPECT_EQ(events_.list, row.installed ? QStringList{QStringLiteral("installed")} : QStringList());
        if (row.installed) {
            EXPECT_EQ(ReadFile(m_programFile + QStringLiteral(".bak")), kOldProgram);
            // A downloaded file does not get the execute permission by itself on Linux; without it
            // the installed program could not be started.
            EXPECT_TRUE(QFileInfo(m_programFile).isExecutable());
            // The previous program beside it: "kalvuna.bak", "kalvuna.exe.bak" on Windows.
            EXPECT_EQ(Leftovers(), QStringList{QFileInfo(m_programFile).fileName() + QStringLiteral(".bak")});
        } else {
            EXPECT_EQ(Leftovers(), QStringList());
            // The message is compared as UTF-8 because it contains umlauts, and it is searched for
            // in all calls because the install question stands before it.
            EXPECT_TRUE(CallsText(m_script->calls).contains(QString::fromUtf8(row.message)))
                << CallsText(m_script->calls).toStdString();
        }
    }
}

TEST_F(UpdateFixture, FailedDownloadsLeaveNothingBehind)
{
    // The signature served is valid in each row, so only the transfer of the program can fail.
    const struct {
        const char* name;
        TestRoute download;
    } rows[] = {
        {"stops halfway", Route(200, kNewProgram, TestRoute::Truncated)},
        {"never answers", Route(200, "", TestRoute::Silent)},
        {"larger than allowed", Route(200, "", TestRoute::Normal, "", qint64(8) << 20)},
        {"missing", Route(404, "")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ServeManifest("3.2.8");
        m_server.Set(kDownloadPath, row.download);
        m_server.Set(kDownloadPath + QStringLiteral(".sig"), SignedUpdate("3.2.8", kNewProgram));
        m_script = std::make_shared<UiScript>();
        m_script->answers = {mrYes};
        events_.list.clear();
        auto thread = MakeThread();
        Run(*thread);
        EXPECT_EQ(ReadFile(m_programFile), kOldProgram);
        EXPECT_EQ(Leftovers(), QStringList());
        // Not even "failed" is expected: that signal belongs to a check without a usable manifest,
        // and here the manifest was read and the question answered.
        EXPECT_EQ(events_.list, QStringList());
    }
}

TEST_F(UpdateFixture, FailedMoveIntoPlaceBringsTheOldProgramBack)
{
    ServeManifest("3.2.8");
    ServeDownload(kNewProgram, SignedUpdate("3.2.8", kNewProgram));
    m_script->answers = {mrYes};
    auto thread = MakeThread();
    // Fetched before the start so that the lambda can hold its own copy and needs nothing from the
    // running thread.
    const QString updateFile = thread->UpdateFile();
    // Refuses only a rename that starts from the downloaded file. Other renames really happen, so
    // the old program can be moved aside and back again; afterwards neither the backup nor the
    // download may remain.
    thread->RenameFile = [updateFile](const QString& from, const QString& to) {
        return from != updateFile && QFile::rename(from, to);
    };
    Run(*thread);
    EXPECT_EQ(ReadFile(m_programFile), kOldProgram);
    EXPECT_EQ(Leftovers(), QStringList());
    EXPECT_EQ(events_.list, QStringList());
}

TEST_F(UpdateFixture, ChangeHistoryQuestionComesBackAfterTheHistory)
{
    ServeManifest("3.2.8");
    ServeDownload(kNewProgram, SignedUpdate("3.2.8", kNewProgram));
    // An available change history is what turns the plain message into a question with a third
    // button; without this route the same update asks "Message: Install 3.2.8?".
    m_server.Set(kChangesPath, "<html>changes</html>");
    // Show change history, then install.
    m_script->answers = {mrCancel, mrYes};
    auto thread = MakeThread();
    Run(*thread);
    const QString question =
        QStringLiteral("Buttons: Ja|Not now|Show change history: Install 3.2.8?");
    const QString changes = m_server.Base().toString() + kChangesPath;
    // The same question comes twice, and the administrator state is asked before each one. The
    // address opened carries the running version, not the offered one.
    EXPECT_EQ(m_script->calls, (QStringList{QStringLiteral("AdminManaged"), question,
                                           QStringLiteral("Open: ") + changes, QStringLiteral("AdminManaged"),
                                           question}));
    EXPECT_EQ(ReadFile(m_programFile), kNewProgram);
    EXPECT_EQ(events_.list, QStringList{QStringLiteral("installed")});
}

TEST_F(UpdateFixture, AdministratorCaseNeverInstallsOrDownloads)
{
    const QString adminText =
        QStringLiteral("Es ist ein Update auf Version 3.2.8 verfügbar.\r\nBitte informieren Sie zur Installation "
                       "einen Administrator.");
    ServeManifest("3.2.8");
    ServeDownload(kNewProgram, SignedUpdate("3.2.8", kNewProgram));
    // A key, a valid signed download and the answer mrYes are all there, so the administrator
    // setting alone must hold back the installation.
    m_script->adminManaged = true;
    m_script->answers = {mrYes};
    auto thread = MakeThread();
    Run(*thread);
    EXPECT_EQ(m_script->calls, (QStringList{QStringLiteral("AdminManaged"), QStringLiteral("Message: ") + adminText}));

    // With a change history: "Ok" and "Show change history"; the second shows it and asks again.
    m_server.Set(kChangesPath, "changes");
    m_script = std::make_shared<UiScript>();
    m_script->adminManaged = true;
    // With two buttons mrNo is the second one, which shows the history. The list has to end in
    // mrYes, because an empty list also answers mrNo and would choose the history again.
    m_script->answers = {mrNo, mrYes};
    auto second = MakeThread();
    Run(*second);
    const QString buttons = QStringLiteral("Buttons: Ok|Show change history: ") + adminText;
    EXPECT_EQ(m_script->calls,
              (QStringList{QStringLiteral("AdminManaged"), buttons,
                           QStringLiteral("Open: ") + m_server.Base().toString() + kChangesPath,
                           QStringLiteral("AdminManaged"), buttons}));
    EXPECT_EQ(ReadFile(m_programFile), kOldProgram);
    EXPECT_EQ(Leftovers(), QStringList());
    // The server's list covers both runs above, so neither of them asked for the program.
    EXPECT_FALSE(m_server.Requested().contains(kDownloadPath));
}

TEST_F(UpdateFixture, PackageInstalledProgramOnlyAnnouncesTheUpdate)
{
    const QString packageText =
        QStringLiteral("Es ist ein Update auf Version 3.2.8 verfügbar.\r\nKalvuna wurde als Paket installiert; bitte "
                       "aktualisieren Sie es über die Paketverwaltung.");
    const QString changes = QStringLiteral("Open: ") + m_server.Base().toString() + kChangesPath;
    const QString buttons = QStringLiteral("Buttons: Ok|Show change history: ") + packageText;
    // Without a key the update would otherwise go to the browser, and with one it would be
    // installed; both must end in the same announcement when the program may not be replaced.
    const struct {
        const char* name;
        bool changeHistory;
        bool withKey;
        QList<int> answers;
        QStringList calls;
    } cases[] = {
        {"install would be offered", false, true, {mrYes},
         {QStringLiteral("AdminManaged"), QStringLiteral("Message: ") + packageText}},
        {"browser download would be offered", false, false, {mrYes},
         {QStringLiteral("AdminManaged"), QStringLiteral("Message: ") + packageText}},
        {"change history, then Ok", true, true, {mrNo, mrYes},
         {QStringLiteral("AdminManaged"), buttons, changes, QStringLiteral("AdminManaged"), buttons}},
    };
    ServeManifest("3.2.8");
    ServeDownload(kNewProgram, SignedUpdate("3.2.8", kNewProgram));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty body counts as having no change history: those rows expect the plain message
        // without a history button.
        m_server.Set(kChangesPath, c.changeHistory ? QByteArray("changes") : QByteArray());
        m_script = std::make_shared<UiScript>();
        m_script->answers = c.answers;
        auto thread = MakeThread();
        thread->MayReplaceProgram = false;
        if (!c.withKey)
            thread->PublicKey.clear();
        Run(*thread);
        EXPECT_EQ(m_script->calls, c.calls) << CallsText(m_script->calls).toStdString();
        EXPECT_EQ(ReadFile(m_programFile), kOldProgram);
        EXPECT_EQ(Leftovers(), QStringList());
        EXPECT_FALSE(m_server.Requested().contains(kDownloadPath));
        EXPECT_EQ(events_.list, QStringList());
    }
}

TEST_F(UpdateFixture, WithoutAKeyTheBrowserDownloadsIt)
{
    ServeManifest("3.2.8");
    ServeDownload(kNewProgram, SignedUpdate("3.2.8", kNewProgram));
    m_script->answers = {mrYes};
    auto thread = MakeThread();
    // Without a key no signature can be checked, so the question uses the download text and mrYes
    // opens the address in the browser. The server must see no request for the program from the
    // thread itself.
    thread->PublicKey.clear();
    Run(*thread);
    EXPECT_EQ(m_script->calls,
              (QStringList{QStringLiteral("AdminManaged"), QStringLiteral("Message: Download 3.2.8?"),
                           QStringLiteral("Open: ") + m_server.Base().toString() + kDownloadPath}));
    EXPECT_EQ(ReadFile(m_programFile), kOldProgram);
    EXPECT_FALSE(m_server.Requested().contains(kDownloadPath));
}

// Run as an unprivileged user in a folder that user cannot write; called in
// a child process when the tests run as root.
static void ReadOnlyFolderCase(const QString& folder)
{
    // If this file could be created, the thread would be free to offer an installation and the
    // calls expected below would not apply.
    QFile probe(folder + QStringLiteral("/probe"));
    ASSERT_FALSE(probe.open(QIODevice::WriteOnly)) << "the program folder is writable; the case cannot be made";
    // Server, script and thread are built here because this runs outside the fixture, possibly in
    // another process. The thread is declared last and so is destroyed first.
    TestHttpServer server;
    server.Set(kVersionPath, "3.2.8");
    server.Set(kDownloadPath, kNewProgram);
    auto script = std::make_shared<UiScript>();
    script->answers = {mrYes};
    TUpdateThread thread(std::make_unique<ScriptedUi>(script));
    thread.VersionUrl = UpdateVersionUrl(server.Base());
    thread.DownloadUrl = UpdateDownloadUrl(server.Base(), QStringLiteral("de"));
    thread.LocalVersion = kLocalVersion;
    thread.ProgramFile = folder + QStringLiteral("/kalvuna");
    // The key is set, so the browser question below is caused by the folder and not by a missing
    // key.
    thread.PublicKey = Keys().publicPem;
    thread.DownloadUpdateText = QStringLiteral("Download %s?");
    thread.TransferTimeoutMs = 1500;
    thread.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return thread.isFinished(); }, 60000));
    EXPECT_EQ(script->calls,
              (QStringList{QStringLiteral("AdminManaged"), QStringLiteral("Message: Download 3.2.8?"),
                           QStringLiteral("Open: ") + server.Base().toString() + kDownloadPath}));
}

TEST(UpdateReadOnlyFolder, DownloadQuestionInsteadOfInstall)
{
    // The same test plays both parts: with this variable set it is the child process and runs only
    // the case, otherwise it prepares the folder.
    const QString childFolder = qEnvironmentVariable("KALVUNA_UPDATE_READONLY_FOLDER");
    if (!childFolder.isEmpty()) {
        ReadOnlyFolderCase(childFolder);
        return;
    }
#ifdef _WIN32
    GTEST_SKIP() << "a folder its own user may not write cannot be made here on Windows";
#else
    // QTemporaryDir makes a folder only its owner may enter, which is why the part for root opens
    // it to others for reading and entering before the child starts.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/kalvuna-update-XXXXXX"));
    ASSERT_TRUE(WriteFile(dir.filePath(QStringLiteral("kalvuna")), kOldProgram));
    if (geteuid() != 0) {
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        ReadOnlyFolderCase(dir.path());
        // The write permission must come back before the test ends, or QTemporaryDir could not
        // delete the file inside.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return;
    }
    // Root writes everywhere: the case runs as nobody in a folder root owns.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                      QFile::ReadOther | QFile::ExeOther | QFile::ReadGroup |
                                                      QFile::ExeGroup));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KALVUNA_UPDATE_READONLY_FOLDER"), dir.path());
    // The inherited values may name folders of root that the child cannot use.
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QDir::tempPath());
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Changes user and group, drops the supplementary groups and then starts this same test
    // program, limited to this one test.
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"), QStringLiteral("--clear-groups"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=UpdateReadOnlyFolder.DownloadQuestionInsteadOfInstall")});
    // Twice the 60 seconds the child itself waits, so a hanging check is reported by the child
    // with its own message.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 is not enough, because a filter that matches no test also gives 0; this
    // line proves that the one test ran and passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    // The child may have added nothing: no probe file, no download and no backup.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kalvuna")});
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("kalvuna"))), kOldProgram);
#endif
}

TEST(UpdateRestart, UnsavedChangesAreMentionedAndTheCloseCheckComesFirst)
{
    const QString complete = QStringLiteral("Neustart?");
    const QString withSave = complete + QStringLiteral("\r(Sie würden gefragt, ob Sie speichern möchten.)");
    // The last row separates the steps: the restart is confirmed, but the refused close stops it
    // before Restart. With the answer mrNo not even CloseQuery is reached.
    const struct {
        const char* name;
        bool unsaved;
        int answer;
        bool closeAllowed;
        QStringList calls;
    } rows[] = {
        {"no", false, mrNo, true, {QStringLiteral("Message: ") + complete}},
        {"yes", false, mrYes, true,
         {QStringLiteral("Message: ") + complete, QStringLiteral("CloseQuery"), QStringLiteral("Restart")}},
        {"unsaved, yes, saved", true, mrYes, true,
         {QStringLiteral("Message: ") + withSave, QStringLiteral("CloseQuery"), QStringLiteral("Restart")}},
        {"unsaved, yes, cancel in the save question", true, mrYes, false,
         {QStringLiteral("Message: ") + withSave, QStringLiteral("CloseQuery")}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto script = std::make_shared<UiScript>();
        script->unsavedChanges = row.unsaved;
        script->closeAllowed = row.closeAllowed;
        script->answers = {row.answer};
        ScriptedUi ui(script);
        AskForRestart(ui, complete);
        EXPECT_EQ(script->calls, row.calls);
        // A null pointer means that no override cursor is left in place on any of the paths,
        // including the cancelled ones.
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
}
