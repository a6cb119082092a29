#include "application.h"
#include "bundled_icons.h"
#include "file_io.h"
#include "file_types.h"
#include "lang_selection.h"
#include "message_dialogs.h"
#include "main_window.h"
#include "program_paths.h"
#include "program_settings.h"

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

    T_Main window(arguments);
    SetMessageDialogHelpHandler([&window](int, const QString&) { window.LangSelection()->OpenHelpPage(); });
    window.show();
    window.StartUpdateCheck();
    return app.exec();
}
