#include "app/MainWindow.h"

#include "app/MainComponent.h"

MainWindow::MainWindow (const juce::String& name, juce::ApplicationCommandManager& manager)
    : juce::DocumentWindow (name,
                            juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (
                                juce::ResizableWindow::backgroundColourId),
                            juce::DocumentWindow::allButtons)
    , commandManager (manager)
{
    setOpaque (true);
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    setResizeLimits (640, 400, 10000, 10000);
    centreWithSize (1280, 800);
    setVisible (true);
}

MainWindow::~MainWindow()
{
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
