#include "app/MainComponent.h"

MainComponent::MainComponent()
{
    setOpaque (true);
    setSize (1280, 800);
}

MainComponent::~MainComponent() = default;

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::resized()
{
}
