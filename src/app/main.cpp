#include "application.h"
#include "lang_selection.h"
#include "main_window.h"
#include "program_paths.h"
#include "program_settings.h"

int main(int argc, char** argv)
{
    KalvunaApplication app(argc, argv);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    // The German translation and help page are written next to the program
    // before any window exists; the program folder becomes the current folder.
    {
        ProgramSettingsFile settings(ProgramIniFile());
        ExtractEmbeddedFiles(ProgramLanguageSettings(settings));
    }

    T_Main window(arguments);
    window.show();
    return app.exec();
}
