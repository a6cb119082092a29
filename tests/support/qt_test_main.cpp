// GoogleTest entry for tests that need a QApplication (widgets on the
// offscreen platform, real key and mouse events through QTest).
#include "application.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                    : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    KalvunaApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
