/*
 * Looks for a newer program version on a server, asks the user and then either opens the download
 * in the browser or replaces the program file. run works on its own thread: CheckVersion fills in
 * what the server offers, AskUser turns that into InstallWanted or DownloadWanted, and Install
 * downloads, checks and swaps the files. Dialogs go through RunOnMainThread, which makes the
 * worker wait for the answer. Network access goes through Get, which limits size, time and allowed
 * addresses and needs the manager that run creates.
 */
#include "update_thread.h"

#include "dsa_messages.h"
#include "message_dialogs.h"
#include "file_io.h"
#include "program_paths.h"
#include "safe_format.h"
#include "translate.h"
#include "update_public_key.h"
#include "versions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <filesystem>
#include <system_error>

namespace {

const QString kAskForUpdateId = QStringLiteral("UpdateThread.AskForUpdate");
// Ed25519 signatures always have this length, so anything else is refused before OpenSSL is
// called.
constexpr int kEd25519SignatureSize = 64;
constexpr qint64 kMaxSignatureBytes = 4096;

// Only "localhost" and literal addresses are recognized. No name is looked up, so another name
// that resolves to this machine does not count.
bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Going through UTF-16 keeps special characters in the path intact whatever the system's code page
// is.
std::filesystem::path FsPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

// A file that does not exist is no error for std::filesystem::remove, so the result is true then
// as well.
bool RemoveIfExists(const QString& path)
{
    std::error_code error;
    std::filesystem::remove(FsPath(path), error);
    return !error;
}

// Replaces an existing file at the target, as std::filesystem::rename does.
bool Rename(const QString& from, const QString& to)
{
    std::error_code error;
    std::filesystem::rename(FsPath(from), FsPath(to), error);
    return !error;
}

} // namespace

int TStandardUpdateUi::MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons)
{
    return TranslatedMessageDlg(text, type, buttons, 0);
}

int TStandardUpdateUi::MultiButtonMessage(const QString& text, const QString& captions)
{
    // Passing no answer storage means no check box, so the update question can't be silenced.
    return DsaIdentsMultiButtonMessage(text, TMsgDlgType::mtInformation, nullptr, 0, captions, kAskForUpdateId);
}

bool TStandardUpdateUi::OpenUrl(const QUrl& url)
{
    if (QDesktopServices::openUrl(url))
        return true;
    // The user is told here, so callers may ignore the result.
    ShowPageNotOpened(url);
    return false;
}

QUrl UpdateServerUrl(const QString& settingValue)
{
    QString value = settingValue.trimmed();
    if (value.isEmpty())
        value = QStringLiteral(KALVUNA_WEB_HOST);
    // Looks for "://" rather than a parsed scheme, because in "host:8080" the host itself would be
    // taken for the scheme. "host:8080/x" ends as https on that host and port, without the path.
    if (!value.contains(QStringLiteral("://")))
        value = QStringLiteral("https://") + value;
    QUrl url(value, QUrl::StrictMode);
    // An empty URL is the sign of failure. UpdateVersionUrl and UpdateDownloadUrl pass it on, and
    // Get refuses it.
    if (!url.isValid() || url.host().isEmpty() || !IsAllowedUpdateUrl(url))
        return QUrl();
    url.setPath(QString());
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// https may go to any host, plain http only to this machine. Get applies this to the first address
// and to each redirect.
bool IsAllowedUpdateUrl(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || (scheme == QLatin1String("http") && IsLoopbackHost(url.host()));
}

QUrl UpdateVersionUrl(const QUrl& server)
{
    if (server.isEmpty())
        return QUrl();
    QUrl url = server;
    url.setPath(QStringLiteral("/fileadmin/Kalvuna/version.txt"));
    return url;
}

QUrl UpdateDownloadUrl(const QUrl& server, const QString& languageCode)
{
    if (server.isEmpty())
        return QUrl();
    QUrl url = server;
#ifdef Q_OS_WIN
    url.setPath(QStringLiteral("/fileadmin/Kalvuna/kalvuna4_%1.exe").arg(languageCode));
#else
    url.setPath(QStringLiteral("/fileadmin/Kalvuna/kalvuna4_%1-linux-x86_64").arg(languageCode));
#endif
    return url;
}

// "x_de.exe" with version 4.1 becomes "x_de-Changes.php?ver=4.1". An address without ".exe" gets
// the same ending appended.
QString ChangeHistoryUrl(const QString& downloadUrl, const QString& version)
{
    const QString replacement = QStringLiteral("-Changes.php?ver=") + version;
    const qsizetype at = downloadUrl.indexOf(QStringLiteral(".exe"), 0, Qt::CaseInsensitive);
    if (at < 0)
        return downloadUrl + replacement;
    return downloadUrl.left(at) + replacement + downloadUrl.mid(at + 4);
}

bool IsManifestVersion(const QString& line)
{
    // One to four groups of digits: "4.10.2" fits, "4.1b" does not. \z is used because $ would
    // also accept a line break at the end.
    static const QRegularExpression pattern(QStringLiteral("\\A(?:([0-9]+\\.){0,3}[0-9]+)\\z"));
    return pattern.match(line).hasMatch();
}

QByteArray UpdatePublicKey()
{
    return QByteArray(kUpdatePublicKeyPem);
}

// True only if the signature fits exactly these bytes and this key; each failure on the way, such
// as an unreadable key, gives false.
bool VerifyDetachedSignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyPem)
{
    if (publicKeyPem.isEmpty() || signature.size() != kEd25519SignatureSize)
        return false;
    // The BIO reads straight from publicKeyPem without copying, so it is freed as soon as the key
    // is parsed.
    BIO* bio = BIO_new_mem_buf(publicKeyPem.constData(), static_cast<int>(publicKeyPem.size()));
    if (!bio)
        return false;
    EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    if (!key)
        return false;
    bool valid = false;
    // Ed25519 brings its own hashing, so the digest below is null and the data is checked in a
    // single call. Keys of other types are turned away first.
    if (EVP_PKEY_id(key) == EVP_PKEY_ED25519) {
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        if (context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, key) == 1) {
            // Only 1 means a valid signature. Errors can be negative, so testing for "not 0" would
            // accept them.
            valid = EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()),
                                     static_cast<size_t>(signature.size()),
                                     reinterpret_cast<const unsigned char*>(data.constData()),
                                     static_cast<size_t>(data.size())) == 1;
        }
        EVP_MD_CTX_free(context);
    }
    EVP_PKEY_free(key);
    return valid;
}

bool VerifyUpdateSignature(const QByteArray& data, const QByteArray& signatureFile, const QByteArray& publicKeyPem,
                           QString& version)
{
    // The file is a version line followed by the raw signature, so "4.2" with its line break makes
    // 4 + 64 bytes. Only the first line break separates the two; a byte of the same value inside
    // the signature does no harm.
    const qsizetype lineEnd = signatureFile.indexOf('\n');
    if (lineEnd < 0)
        return false;
    const QByteArray line = signatureFile.left(lineEnd + 1);
    const QString shown = QString::fromLatin1(line.chopped(1));
    // The version line is signed together with the program, so neither can be exchanged without
    // the other. A line ending in a carriage return is not a valid version here.
    if (!IsManifestVersion(shown) || !VerifyDetachedSignature(line + data, signatureFile.mid(lineEnd + 1), publicKeyPem))
        return false;
    // Set only on success, so on failure the caller's value is unchanged.
    version = shown;
    return true;
}

// Sorts out answers such as an HTML page sent with status 200 before a signature is fetched for
// them.
bool HasExecutableMark(const QByteArray& data)
{
#ifdef Q_OS_WIN
    return data.startsWith("MZ");
#else
    // The literal is split because the E would otherwise be read as another hex digit of \x7f.
    return data.startsWith("\x7f" "ELF");
#endif
}

void AskForRestart(TUpdateUi& ui, const QString& updateCompleteText)
{
    QString text = updateCompleteText;
    if (ui.UnsavedChanges())
        text += QStringLiteral("\r(") + TranslateText(QStringLiteral("Sie würden gefragt, ob Sie speichern möchten.")) +
                QStringLiteral(")");
    if (ui.MessageDlg(text, TMsgDlgType::mtInformation, mbYes | mbNo) != mrYes)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The user can still refuse here, for example when asked about saving; then nothing is
    // restarted.
    const bool mayClose = ui.CloseQuery();
    QGuiApplication::restoreOverrideCursor();
    if (mayClose)
        ui.Restart();
}

TUpdateThread::TUpdateThread(std::unique_ptr<TUpdateUi> ui, QObject* parent)
    : QThread(parent), m_ui(std::move(ui))
{
    // Both texts can be emptied to change what AskUser does: without ApplyUpdateText it installs
    // unasked, without DownloadUpdateText it offers no download.
    ApplyUpdateText = TranslateText(QStringLiteral("Update to version %s available. Do you want to update?"));
    DownloadUpdateText =
        TranslateText(QStringLiteral("Update to version %s available. Do you want to download the update?"));
    LocalVersion = QString::fromStdString(ProgramVersion());
    ProgramFile = ProgramFilePath();
    PublicKey = UpdatePublicKey();
    MayReplaceProgram = ProgramMayReplaceItself();
    RenameFile = Rename;
    // A worker still running when the program ends is told to stop; it is
    // given a moment and otherwise left to the end of the process.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            requestInterruption();
            // The wait has a limit because the worker may itself be waiting for this thread in
            // RunOnMainThread.
            wait(2000);
        });
}

TUpdateThread::~TUpdateThread()
{
    // A QThread must not be destroyed while it runs. The request makes a running Get stop at its
    // next check, so the wait need not last for the whole download.
    requestInterruption();
    wait();
}

QString TUpdateThread::TestRightsFile() const
{
#ifdef Q_OS_WIN
    // Keeps the ending, so "x.exe" is tested with "x.testrights.exe" in the same folder.
    const qsizetype at = ProgramFile.indexOf(QStringLiteral(".exe"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return ProgramFile.left(at) + QStringLiteral(".testrights.exe") + ProgramFile.mid(at + 4);
#endif
    return ProgramFile + QStringLiteral(".testrights");
}

// Once switched on, the object deletes itself after the thread has finished, so the caller must
// not keep using its pointer. Calling it twice connects only once.
void TUpdateThread::SetFreeOnTerminate(bool free)
{
    if (free)
        connect(this, &QThread::finished, this, &QObject::deleteLater, Qt::UniqueConnection);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

// Blocks the worker in a local event loop until the reply is finished or aborted. ok is true only
// for a complete answer with status 200; in all other cases data is empty.
TUpdateThread::TFetch TUpdateThread::Get(const QUrl& url, qint64 maxBytes)
{
    TFetch result;
    if (!m_network || !url.isValid() || !IsAllowedUpdateUrl(url) || isInterruptionRequested())
        return result;
    QNetworkRequest request(url);
    // Each hop of a redirect is checked like the first address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(TransferTimeoutMs);
    QNetworkReply* reply = m_network->get(request);
    QEventLoop loop;
    bool tooLarge = false;
    // Under this policy a redirect waits until redirectAllowed is emitted, so an address that is
    // not allowed is never requested.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (IsAllowedUpdateUrl(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Stops an answer that announces too much before its body is loaded.
        if (length.isValid() && length.toLongLong() > maxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // The announced length may be missing or wrong, so the bytes are counted as they arrive
        // too.
        if (result.data.size() + reply->bytesAvailable() > maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        result.data += reply->readAll();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer timeout only notices a stalled connection; this timer also ends one that keeps
    // trickling.
    QTimer total;
    total.setSingleShot(true);
    QObject::connect(&total, &QTimer::timeout, reply, &QNetworkReply::abort);
    total.start(TotalTimeoutMs);
    // requestInterruption sends no signal that could end the loop, so the flag is polled every 50
    // ms.
    QTimer interruption;
    QObject::connect(&interruption, &QTimer::timeout, reply, [this, reply] {
        if (isInterruptionRequested())
            reply->abort();
    });
    interruption.start(50);
    // A reply that is already finished has sent its signal, and the loop would never quit.
    if (!reply->isFinished())
        loop.exec();
    if (!tooLarge && reply->error() == QNetworkReply::NoError) {
        // Bytes left after the last readyRead are still in the reply and fall under the same
        // limit.
        if (result.data.size() + reply->bytesAvailable() <= maxBytes) {
            result.data += reply->readAll();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            // A body shorter than announced was cut off and does not count.
            result.ok = status == 200 && (!length.isValid() || length.toLongLong() == result.data.size());
        }
    }
    // Deleting the reply also drops its connections, whose lambdas refer to local variables of
    // this call.
    delete reply;
    if (!result.ok)
        result.data.clear();
    return result;
}

// This object lives in the thread that created it, so the action runs there while the worker
// waits, which is why it can be captured by reference. Calling this from that same thread would
// block forever. The result is false after an interruption, but true even if the action threw.
bool TUpdateThread::RunOnMainThread(const std::function<void()>& action)
{
    if (isInterruptionRequested())
        return false;
    // Errors of a dialog stay inside the update check.
    return QMetaObject::invokeMethod(
        this,
        [&action] {
            try {
                action();
            } catch (...) {
            }
        },
        Qt::BlockingQueuedConnection);
}

// Leaves one of three outcomes for run: NewVersion filled, UpToDate set, or neither when the
// manifest could not be loaded or read.
void TUpdateThread::CheckVersion()
{
    NewVersion.clear();
    const TFetch manifest = Get(VersionUrl, MaxManifestBytes);
    if (!manifest.ok)
        return;
    const qsizetype lineEnd = manifest.data.indexOf('\n');
    // Only the first line counts, and the whole text does if there is no line break.
    QString line = QString::fromLatin1(lineEnd < 0 ? manifest.data : manifest.data.left(lineEnd));
    if (line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    if (IsManifestVersion(line)) {
        // SameVersion compares the text, the next test only as deep as CompareDepth. A local
        // version newer than the server's is therefore up to date but not the same, and run then
        // sends no signal.
        SameVersion = LocalVersion == line;
        if (CompareVersions(LocalVersion.toStdString(), line.toStdString(), CompareDepth) < 0)
            NewVersion = line;
        else
            UpToDate = true;
    }
    ChangesUrl = ChangeHistoryUrl(DownloadUrl.toString(), LocalVersion);
    const TFetch changes = Get(QUrl(ChangesUrl), MaxManifestBytes);
    // A missing history is no failure; AskUser merely leaves out the button for it.
    HasChangeHistory = changes.ok && !changes.data.isEmpty();
}

// Nothing is written to path until the download has passed all three checks: program mark,
// signature and version. A failed transfer ends quietly, while a rejected file is explained to the
// user.
bool TUpdateThread::DownloadTo(const QString& path)
{
    const TFetch download = Get(DownloadUrl, MaxDownloadBytes);
    if (!download.ok)
        return false;
    QString rejected;
    QStringList rejectedArguments;
    QString version;
    if (!HasExecutableMark(download.data)) {
        rejected = QStringLiteral("Die heruntergeladene Datei ist kein Programm. Das Update wurde nicht installiert.");
    } else {
        QUrl signatureUrl = DownloadUrl;
        signatureUrl.setPath(DownloadUrl.path() + QStringLiteral(".sig"));
        const TFetch signature = Get(signatureUrl, kMaxSignatureBytes);
        if (!signature.ok || !VerifyUpdateSignature(download.data, signature.data, PublicKey, version)) {
            // The version compared from here on is the signed one, not the one the manifest named.
            rejected = QStringLiteral("Die Signatur des heruntergeladenen Updates ist ungültig. Das Update wurde nicht "
                                      "installiert.");
        } else if (CompareVersions(LocalVersion.toStdString(), version.toStdString(), CompareDepth) >= 0) {
            // A validly signed older build, offered by a server that lies about
            // the version, would otherwise roll the program back.
            rejected = QStringLiteral("Die heruntergeladene Version %1 ist nicht neuer als dieses Programm (%2). Das "
                                      "Update wurde nicht installiert.");
            rejectedArguments = {version, LocalVersion};
        }
    }
    if (!rejected.isEmpty()) {
        RemoveIfExists(path);
        // The translation is read on the main thread, where the language can change.
        RunOnMainThread([&] {
            QString text = TranslateText(rejected);
            // Each arg call fills the lowest marker left, so the arguments have to be listed in
            // the order %1, %2.
            for (const QString& argument : rejectedArguments)
                text = text.arg(argument);
            m_ui->MessageDlg(text, TMsgDlgType::mtError, mbOK);
        });
        return false;
    }
    try {
        ReplaceFileContents(FsPath(path), std::string_view(download.data.constData(), download.data.size()));
    } catch (...) {
        RemoveIfExists(path);
        return false;
    }
    // Takes over the rights of the current program and makes sure that the owner can start, read
    // and write the new file.
    QFile::setPermissions(path, QFileInfo(ProgramFile).permissions() | QFile::ExeOwner | QFile::ReadOwner |
                                    QFile::WriteOwner);
    return true;
}

// The new file is completely in place beside the program before anything is moved. Then the
// program becomes the backup and the update takes its name. Windows lets a running program file be
// renamed but not overwritten, so the old one has to move away first.
bool TUpdateThread::Install()
{
    RemoveIfExists(UpdateFile());
    if (!DownloadTo(UpdateFile()))
        return false;
    RemoveIfExists(BackupFile());
    // If this fails, the program is still at its place and only the download has to go.
    if (!RenameFile(ProgramFile, BackupFile())) {
        RemoveIfExists(UpdateFile());
        return false;
    }
    if (!RenameFile(UpdateFile(), ProgramFile)) {
        // Never leave the folder without a program.
        RenameFile(BackupFile(), ProgramFile);
        RemoveIfExists(UpdateFile());
        return false;
    }
    return true;
}

void TUpdateThread::ShowChangeHistory()
{
    m_ui->OpenUrl(QUrl(ChangesUrl));
}

// Runs on the main thread. The loop exists for the change history: after opening it the question
// is asked again, and any other answer leaves the loop.
void TUpdateThread::AskUser()
{
    const QString showHistory = TranslateText(QStringLiteral("Show change history"));
    for (;;) {
        // An administrator or the package manager installs it; the user is only told.
        QString informOnly;
        if (m_ui->AdminManaged())
            informOnly = QStringLiteral("Es ist ein Update auf Version %s verfügbar.\r\nBitte informieren Sie zur "
                                        "Installation einen Administrator.");
        else if (!MayReplaceProgram)
            informOnly = QStringLiteral("Es ist ein Update auf Version %s verfügbar.\r\nKalvuna wurde als Paket "
                                        "installiert; bitte aktualisieren Sie es über die Paketverwaltung.");
        if (!informOnly.isEmpty()) {
            const QString text = SafeFormat(TranslateText(informOnly), {NewVersion});
            if (!HasChangeHistory) {
                m_ui->MessageDlg(text, TMsgDlgType::mtInformation, mbOK);
                return;
            }
            // Two captions map to mrYes for Ok and mrNo for the history.
            if (m_ui->MultiButtonMessage(text, TranslateText(QStringLiteral("Ok")) + QLatin1Char('|') + showHistory) !=
                mrNo)
                return;
            ShowChangeHistory();
            continue;
        }

        // Without a key to check the download against, only the browser may fetch it.
        bool writable = false;
        if (!PublicKey.isEmpty()) {
            // Tries out the right to create files by creating one. Install needs it, because the
            // download and the backup are placed beside the program.
            QFile test(TestRightsFile());
            writable = test.open(QIODevice::WriteOnly);
            if (writable) {
                test.close();
                test.remove();
            }
        }
        if (!writable) {
            // With an empty text neither wish is set, and run ends without doing anything more.
            if (!DownloadUpdateText.isEmpty())
                DownloadWanted = m_ui->MessageDlg(SafeFormat(DownloadUpdateText, {NewVersion}),
                                                 TMsgDlgType::mtInformation, mbYes | mbNo) == mrYes;
            return;
        }
        if (ApplyUpdateText.isEmpty()) {
            InstallWanted = true;
            return;
        }
        const QString question = SafeFormat(ApplyUpdateText, {NewVersion});
        if (!HasChangeHistory) {
            InstallWanted = m_ui->MessageDlg(question, TMsgDlgType::mtInformation, mbYes | mbNo) == mrYes;
            return;
        }
        // The three captions return mrYes, mrNo and mrCancel, so mrCancel stands for the history
        // here, not for giving up.
        const int answer = m_ui->MultiButtonMessage(question, TranslateText(QStringLiteral("Ja")) + QLatin1Char('|') +
                                                                 TranslateText(QStringLiteral("Not now")) +
                                                                 QLatin1Char('|') + showHistory);
        if (answer == mrYes)
            InstallWanted = true;
        if (answer != mrCancel)
            return;
        ShowChangeHistory();
    }
}

void TUpdateThread::run()
{
    // Created here rather than in the constructor, because a network manager has to be used in the
    // thread it belongs to.
    QNetworkAccessManager network;
    m_network = &network;
    try {
        CheckVersion();
        if (!NewVersion.isEmpty()) {
            if (!RunOnMainThread([this] { AskUser(); }))
                return;
            // A failed installation sends no signal.
            if (InstallWanted) {
                if (Install())
                    emit OnUpdateInstalled();
            } else if (DownloadWanted) {
                RunOnMainThread([this] { m_ui->OpenUrl(DownloadUrl); });
            }
        } else if (UpToDate) {
            if (SameVersion)
                emit OnNoUpdate();
        } else {
            // Neither a newer version nor a confirmed current one: the manifest was unreachable or
            // held no version.
            emit OnCheckFailed();
        }
    } catch (...) {
    }
    m_network = nullptr;
}
