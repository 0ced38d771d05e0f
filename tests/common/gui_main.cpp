#include <QApplication>
#include "UserData.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Headless: no X server and no sound card are needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    UseOwnUserDataFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
