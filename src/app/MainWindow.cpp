#include "app/MainWindow.h"

#include "app/MainComponent.h"

MainWindow::MainWindow (const juce::String& name, juce::ApplicationCommandManager& manager)
    : juce::DocumentWindow (
          name,
          juce::Desktop::getInstance().getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
          juce::DocumentWindow::allButtons)
    , commandManager (manager)
{
    setOpaque (true);
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    setResizable (true, true);
    setResizeLimits (640, 400, 10000, 10000);
    centreWithSize (1280, 800);

    addKeyListener (commandManager.getKeyMappings());
    setWantsKeyboardFocus (false);

    setVisible (true);
}

MainWindow::~MainWindow()
{
    removeKeyListener (commandManager.getKeyMappings());
    clearContentComponent();
}

void MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}

juce::Array<juce::KeyListener*> MainWindow::getForwardedKeyListeners() const
{
    return { commandManager.getKeyMappings() };
}
