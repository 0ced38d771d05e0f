/*
 * Runs console tests under QCoreApplication with a private user-data folder.
 */
#include <QCoreApplication>
#include "UserData.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    UseOwnUserDataFolder();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
