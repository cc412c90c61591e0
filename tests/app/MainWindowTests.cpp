#include "app/MainWindow.h"
#include "support/TestEnvironment.h"

TEST (MainWindow, OpensTitledWithTheProductNameAndDrawsItsContent)
{
    juce::ApplicationCommandManager commands;
    MainWindow window ("Lyrevale Pro 5", commands);
    lyrevale::test::pumpMessages (200);

    EXPECT_TRUE (window.isVisible());
    EXPECT_TRUE (window.getName().startsWith ("Lyrevale Pro"));
    ASSERT_NE (window.getContentComponent(), nullptr);

    const auto snapshot =
        window.getContentComponent()->createComponentSnapshot (window.getContentComponent()->getLocalBounds());
    EXPECT_GT (snapshot.getWidth(), 0);
    EXPECT_GT (snapshot.getHeight(), 0);

    const auto png = lyrevale::test::savePng (snapshot, "MainWindow.png");
    EXPECT_GT (png.getSize(), 0);
}
