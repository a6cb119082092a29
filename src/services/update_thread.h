#pragma once

#include "message_dialogs.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;

// What the update check needs from the main window. Every call is made on the
// main thread, while the worker waits; tests replace the whole interface.
class TUpdateUi {
public:
    virtual ~TUpdateUi() = default;
    virtual bool AdminManaged() = 0;
    // A message box; returns the modal result.
    virtual int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) = 0;
    // The multi-button question "UpdateThread.AskForUpdate"; captions "A|B|C".
    virtual int MultiButtonMessage(const QString& text, const QString& captions) = 0;
    virtual bool OpenUrl(const QUrl& url) = 0;
    // The restart after an installation.
    virtual bool UnsavedChanges() = 0;
    // The window's close check (asks to save); true when the window may close.
    virtual bool CloseQuery() = 0;
    virtual void Restart() = 0;
};

// Dialogs of the localization layer, the browser through the desktop
// services; the window-specific answers are left to the window.
class TStandardUpdateUi : public TUpdateUi {
public:
    int MessageDlg(const QString& text, TMsgDlgType type, TMsgDlgButtons buttons) override;
    int MultiButtonMessage(const QString& text, const QString& captions) override;
    bool OpenUrl(const QUrl& url) override;
};

// The maker's web server: the settings value ("host", "host:port" or
// "scheme://host[:port]"), else the host the program was built with. Plain
// HTTP is accepted only for a loopback host; anything else gives an empty URL.
QUrl UpdateServerUrl(const QString& settingValue);
// True for HTTPS, and for HTTP to a loopback host.
bool IsAllowedUpdateUrl(const QUrl& url);

// The download of `languageCode` ("en" or "de") on `server`.
QUrl UpdateDownloadUrl(const QUrl& server, const QString& languageCode);
QUrl UpdateVersionUrl(const QUrl& server);
// The change-history address: the first ".exe" (any case) of the download
// address replaced, or with no ".exe" appended, "-Changes.php?ver=" + version.
QString ChangeHistoryUrl(const QString& downloadUrl, const QString& version);

// "([0-9]+\.){0,3}[0-9]+" as the whole line.
bool IsManifestVersion(const QString& line);

// The compiled-in public key (PEM) that signs downloads; empty when the build
// has none.
QByteArray UpdatePublicKey();
// True when `signature` is a valid Ed25519 signature of `data` by the PEM
// public key `publicKeyPem`.
bool VerifyDetachedSignature(const QByteArray& data, const QByteArray& signature, const QByteArray& publicKeyPem);
// The signature file of a download: the download's version on the first
// line, then the Ed25519 signature of that line (with its line feed) followed
// by the download's bytes, so that the version cannot be changed apart from
// the program. True, with the version, when it is valid for `data`.
bool VerifyUpdateSignature(const QByteArray& data, const QByteArray& signatureFile, const QByteArray& publicKeyPem,
                           QString& version);
// The mark of a program image on this platform (ELF, or "MZ" on Windows).
bool HasExecutableMark(const QByteArray& data);

// After an installation: the restart question; on Yes the close check, and
// when it allows closing, the restart. Main thread.
void AskForRestart(TUpdateUi& ui, const QString& updateCompleteText);

// The update check. Lives on the main thread, works on its own; every dialog
// goes through `ui` on the main thread while the worker waits. It never
// touches a widget.
class TUpdateThread final : public QThread {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TUpdateThread)
public:
    explicit TUpdateThread(std::unique_ptr<TUpdateUi> ui, QObject* parent = nullptr);
    ~TUpdateThread() override;

    QUrl VersionUrl;
    QUrl DownloadUrl;
    QString ChangesUrl;
    QString NewVersion;
    bool SameVersion = false;
    bool UpToDate = false;
    bool HasChangeHistory = false;
    bool InstallWanted = false;
    bool DownloadWanted = false;
    QString ApplyUpdateText;
    QString DownloadUpdateText;
    int CompareDepth = 3;

    // The running program's version and file; the download, backup and write
    // test live next to the file.
    QString LocalVersion;
    QString ProgramFile;
    QByteArray PublicKey;
    // False for a program the package manager installed: a newer version is
    // only announced, never downloaded or put in place.
    bool MayReplaceProgram = true;
    // A transfer with no progress for this long fails; so does one that takes
    // longer than TotalTimeoutMs.
    int TransferTimeoutMs = 30000;
    int TotalTimeoutMs = 300000;
    qint64 MaxManifestBytes = 64 * 1024;
    qint64 MaxDownloadBytes = qint64(256) * 1024 * 1024;
    // Renames a file; replaceable so tests can make a step fail.
    std::function<bool(const QString& from, const QString& to)> RenameFile;

    // The thread deletes itself when it ends.
    void SetFreeOnTerminate(bool free);

    // Next to ProgramFile: the download, the previous program, the write test.
    QString UpdateFile() const { return ProgramFile + QStringLiteral(".upd"); }
    QString BackupFile() const { return ProgramFile + QStringLiteral(".bak"); }
    QString TestRightsFile() const;

    void CheckVersion();
    // Downloads, checks and writes the download to `path`; false leaves
    // nothing written.
    bool DownloadTo(const QString& path);

signals:
    // Queued to the main thread.
    void OnUpdateInstalled();
    void OnCheckFailed();
    void OnNoUpdate();

protected:
    void run() override;

private:
    struct TFetch {
        bool ok = false;
        QByteArray data;
    };
    TFetch Get(const QUrl& url, qint64 maxBytes);
    bool RunOnMainThread(const std::function<void()>& action);
    void AskUser();
    void ShowChangeHistory();
    bool Install();

    std::unique_ptr<TUpdateUi> m_ui;
    QNetworkAccessManager* m_network = nullptr;
};
