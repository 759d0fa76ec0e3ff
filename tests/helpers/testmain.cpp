#include <gtest/gtest.h>

#include <QApplication>

// Every test binary runs headless on real widgets.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Dates and times are shown in the system's formats: the tests expect a Turkish
    // operator's unless a run asks for another locale.
    if (qEnvironmentVariableIsEmpty("LC_ALL") && qEnvironmentVariableIsEmpty("LC_TIME"))
        qputenv("LC_TIME", "tr_TR.UTF-8");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
