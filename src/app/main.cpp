#include "application.h"
#include "bundled_icons.h"
#include "file_io.h"
#include "file_types.h"
#include "lang_selection.h"
#include "message_dialogs.h"
#include "main_window.h"
#include "program_paths.h"
#include "program_settings.h"
#include "windows_api.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QDir>

int main(int argc, char** argv)
{
    // A file-size limit makes a save fail like a full disk, with its message,
    // instead of ending the program and losing the edits.
    ReportFileSizeLimitAsWriteError();
    KalvunaApplication app(argc, argv);
    // Every window and dialog shows the program's picture; the desktop file
    // of that name gives it on Wayland.
    QApplication::setWindowIcon(KalvunaIcon(TKalvunaIcon::Program));
    QGuiApplication::setDesktopFileName(QStringLiteral("kalvuna"));

    // Relative paths name files of the folder the program was started in; the
    // extraction below makes the program folder the current folder.
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    arguments = T_Main::AbsoluteArguments(arguments, QDir::currentPath());

    // Refreshed at every start, so the copy started last opens lab files.
    RegisterFileTypes(ProgramFilePath());

    // The German translation and help page are written next to the program
    // before any window exists; the program folder becomes the current folder.
    {
        ProgramSettingsFile settings(ProgramIniFile());
        ExtractEmbeddedFiles(ProgramLanguageSettings(settings));
    }

    // Errors nobody handled appear in the program's own translated error box.
    KalvunaApplication::SetErrorPresenter(
        [](const QString& message) { TranslatedMessageDlg(message, TMsgDlgType::mtError, mbOK, 0); });

    auto window = std::make_unique<T_Main>(arguments);
    SetMessageDialogHelpHandler([w = window.get()](int, const QString&) { w->LangSelection()->OpenHelpPage(); });
    window->show();
    window->StartUpdateCheck();
    const int code = app.exec();
    const bool updateCheckStarted = window->UpdateCheckStarted();
    // The window goes here in every case: as it goes it keeps the user's
    // table layout and language for the next start.
    SetMessageDialogHelpHandler({});
    window.reset();
    if (updateCheckStarted) {
        // The check's name lookup or proxy query may still wait on a network
        // that never answers, in a thread of Qt's own; unloading Qt waits for
        // that thread, which on Windows the end of the process has already
        // taken, so the program would never end. What the user did is saved
        // or given up by now, the window is gone: the process ends here at
        // once.
        std::fflush(nullptr);
#ifdef _WIN32
        ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(code));
#endif
        std::_Exit(code);
    }
    return code;
}
