#include "SoundServer.h"
#include "UserData.h"
#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // Headless: no X server and no sound card are needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "gstreamer");
    QApplication app(argc, argv);
    // What the tests play goes to a sound server of their own, where it can be recorded, and never to
    // the machine's.
    soundtest::StartSoundServer();
    UseOwnUserDataFolder();
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    soundtest::SoundServer().reset();
    return result;
}
