#include "application.h"
#include "main_window.h"

int main(int argc, char** argv)
{
    KalvunaApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Kalvuna"));

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();

    T_Main window(arguments);
    window.show();
    return app.exec();
}
