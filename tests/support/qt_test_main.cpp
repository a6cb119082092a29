// GoogleTest entry for tests that need a QApplication (widgets on the
// offscreen platform, real key and mouse events through QTest).
#include "application.h"
#include "windows_api.h"

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    KalvunaApplication app(argc, argv);
    const int result = RUN_ALL_TESTS();
#ifdef _WIN32
    // Qt's name lookups of the network tests still wait in a thread of their
    // own; unloading Qt at the end of the process would wait for it for ever
    // (the program itself ends the same way after an update check).
    std::fflush(nullptr);
    ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(result));
#endif
    return result;
}
