// The window's side of the update check: it starts the check after showing
// and answers its events; the check itself lives in the services.

#include "main_window.h"

#include "program_paths.h"
#include "program_settings.h"
#include "translate.h"
#include "update_thread.h"
#include "versions.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QToolButton>

namespace {

// The window's answers to the update check's questions.
class TMainWindowUpdateUi final : public TStandardUpdateUi {
public:
    TMainWindowUpdateUi(T_Main* window, const QStringList& arguments)
        : m_window(window), m_programFile(ProgramFilePath()), m_arguments(arguments)
    {
    }
    // The QPointer becomes null when the window is destroyed; this and the next two answers are
    // then false instead of reaching a dead window.
    bool AdminManaged() override { return m_window && m_window->AdminManaged(); }
    bool UnsavedChanges() override { return m_window && m_window->btnSave->isEnabled(); }
    // close() runs the window's closeEvent and returns false when the event is refused, so a user
    // who cancels also stops what depends on this answer.
    bool CloseQuery() override { return m_window && m_window->close(); }
    void Restart() override
    {
        // Detached, so the new process outlives this one. quit() only asks the event loop to end,
        // so both may run side by side for a moment.
        QProcess::startDetached(m_programFile, m_arguments);
        QCoreApplication::quit();
    }

private:
    QPointer<T_Main> m_window;
    // Taken before the update renames the running file.
    QString m_programFile;
    QStringList m_arguments;
};

QUrl UpdateServer(ProgramSettingsFile& settings)
{
    return UpdateServerUrl(
        settings.ReadString(QStringLiteral("Admin_settings"), QStringLiteral("UpdateServer"), QString()));
}

// The English download when the program carries the English translation.
QString DownloadUrlFor(const QUrl& server)
{
    const QString language =
        QFile::exists(QStringLiteral(":/kalvuna/XML/EnglishXml")) ? QStringLiteral("en") : QStringLiteral("de");
    return UpdateDownloadUrl(server, language).toString();
}

} // namespace

// In screenshot mode nothing is set: UpdateDownloadUrl stays as it was and UpdateCheckStarted()
// remains false.
void T_Main::StartUpdateCheck()
{
    if (ScreenshotModeRequested())
        return;
    const QUrl server = UpdateServer(ProgramSettings());
    UpdateDownloadUrl = DownloadUrlFor(server);

    // The thread has no parent and is told below to free itself when it ends. Connections,
    // addresses and texts must therefore all be in place before start(), and the pointer must not
    // be used after it.
    auto* thread = new TUpdateThread(std::make_unique<TMainWindowUpdateUi>(this, m_arguments));
    thread->VersionUrl = UpdateVersionUrl(server);
    thread->DownloadUrl = QUrl(UpdateDownloadUrl);
    connect(thread, &TUpdateThread::OnCheckFailed, this, &T_Main::UpdateCheckFailed);
    connect(thread, &TUpdateThread::OnUpdateInstalled, this, &T_Main::UpdateInstalled);
    connect(thread, &TUpdateThread::OnNoUpdate, this, &T_Main::NoUpdateAvailable);
    thread->SetFreeOnTerminate(true);
    // The texts are looked up here, before the thread runs, so it need not reach into the window's
    // string table.
    thread->ApplyUpdateText = StringConst(QStringLiteral("ApplyUpdate"));
    thread->DownloadUpdateText = StringConst(QStringLiteral("DownloadUpdate"));
    thread->start();
    m_updateCheckStarted = true;
}

void T_Main::UpdateCheckFailed()
{
    btnProgramUpdate->setVisible(true);
}

void T_Main::NoUpdateAvailable()
{
    lblVersion->setToolTip(TranslateText(QStringLiteral("This is the most recent version, there is no update available.")));
}

void T_Main::UpdateInstalled()
{
    TMainWindowUpdateUi ui(this, m_arguments);
    AskForRestart(ui, StringConst(QStringLiteral("UpdateComplete")));
}

// Works without a preceding check: an empty address is worked out here and kept for later clicks.
void T_Main::mnProgrammUpdateClick()
{
    if (UpdateDownloadUrl.isEmpty())
        UpdateDownloadUrl = DownloadUrlFor(UpdateServer(ProgramSettings()));
    TMainWindowUpdateUi ui(this, m_arguments);
    ui.OpenUrl(QUrl(ChangeHistoryUrl(UpdateDownloadUrl, QString::fromStdString(ProgramVersion()))));
}
