#include "painting_application.h"

std::unique_ptr<QApplication> PaintingApplication()
{
#ifndef _WIN32
    // No display needed: fontconfig gives the offscreen platform the fonts.
    // On Windows the offscreen platform finds none (every letter a box), and
    // the Windows platform paints with the system's fonts without a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    // QApplication keeps references to these for its whole life.
    static int argc = 1;
    static char name[] = "kalvuna-tool";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}
