#include "painting_application.h"

std::unique_ptr<QApplication> PaintingApplication()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to these for its whole life.
    static int argc = 1;
    static char name[] = "kalvuna-tool";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}
