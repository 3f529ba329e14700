// The test programs of the drawing surfaces, the cards and the views run under a widget
// application on the offscreen platform, so that fonts, pictures and printers behave as in the
// program without a screen.
#include <QApplication>

#include <cstdlib>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
