/*
 * Builds the content of the About dialog together with the texts and the picture it shows. launch
 * creates the component and hands it to a JUCE dialog window, which owns it from then on. The
 * constructor fills in the children first and sets the size last, which makes resized lay them
 * out; paint adds the background and a dividing line. The version text and the logo come from
 * static functions that need no window, so they can be used without opening the dialog.
 */
#include "app/AboutWindow.h"

#include "app/TheApp.h"
#include "settings/DeploymentConfig.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace detail
{
const juce::Colour aboutOrange { 255, 143, 19 };
}

AboutWindow::AboutWindow()
{
    logo.setImage (createLogo());
    addAndMakeVisible (logo);

    title.setText (TheApp::applicationName, juce::dontSendNotification);
    title.setFont (juce::Font (46.0f, juce::Font::bold));
    title.setJustificationType (juce::Justification::centred);
    title.setColour (juce::Label::textColourId, detail::aboutOrange);
    addAndMakeVisible (title);

    // The maker's address comes with the deployment; without one there is no link.
    const auto site = DeploymentConfig::loadForInstalledSettings().website;
    // The link shows the host alone: the text after "://" up to the next "/", so a page path does
    // not appear. An address without "://" leaves the text empty.
    website.setButtonText (site.fromFirstOccurrenceOf ("://", false, false).upToFirstOccurrenceOf ("/", false, false));
    website.setURL (juce::URL (site));
    website.setFont (juce::Font (16.0f), true, juce::Justification::centred);
    website.setTooltip ({});
    website.setVisible (site.isNotEmpty());
    // addChildComponent keeps the visibility set above; addAndMakeVisible would show the link even
    // when there is no address.
    addChildComponent (website);

    const auto textColour = ThemeColours::find (*this, ThemeColours::surface2).contrasting (0.9f);

    version.setText (getVersionText(), juce::dontSendNotification);
    version.setJustificationType (juce::Justification::centred);
    version.setColour (juce::Label::textColourId, textColour);
    addAndMakeVisible (version);

    credits.setText (juce::translate ("Developed by Verdanta.") + "\n\n" + TheApp::applicationName +
                         juce::translate (" uses the following 3rd party software: ") +
                         juce::translate ("the Rubber Band Library for time stretching and pitch shifting, "
                                          "TagLib for reading song tags, FFmpeg for decoding audio and video, "
                                          "ONNX Runtime for its neural networks and the JUCE framework."),
                     juce::dontSendNotification);
    credits.setJustificationType (juce::Justification::centredBottom);
    credits.setColour (juce::Label::textColourId, textColour);
    addAndMakeVisible (credits);

    notice.setText (juce::translate ("Copyright Verdanta. All rights reserved."), juce::dontSendNotification);
    notice.setJustificationType (juce::Justification::centred);
    notice.setColour (juce::Label::textColourId, detail::aboutOrange);
    addAndMakeVisible (notice);

    // Comes last because it calls resized, which measures the link's text in its final font.
    setSize (300, 200);
}

AboutWindow::~AboutWindow() = default;

juce::DialogWindow* AboutWindow::launch (juce::Component* centreOver)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = juce::translate ("About");
    options.dialogBackgroundColour = juce::Colour (0xff0e345a);
    options.content.setOwned (new AboutWindow());
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;

    auto* dialog = options.launchAsync();
    if (dialog != nullptr)
    {
        // Replaces the constructor's 300 by 200 with a 550 by 350 window; the content is resized
        // along with it.
        dialog->centreAroundComponent (centreOver, 550, 350);
        dialog->setAlwaysOnTop (true);
    }
    return dialog;
}

// Splits at spaces, drops the empty pieces and reorders the three fields that remain. The two
// spaces in "Nov  9 2026" give "Nov", "", "9" and "2026", so without the dropping a one-digit day
// would count four fields and be returned unchanged.
juce::String AboutWindow::formatBuildDate (const juce::String& compilerDate)
{
    const auto parts = juce::StringArray::fromTokens (compilerDate, " ", {});
    juce::StringArray fields;
    for (const auto& part : parts)
        if (part.isNotEmpty())
            fields.add (part);

    // No field is empty here, which matters because containsOnly accepts empty text.
    if (fields.size() != 3 || fields[0].length() != 3 || !fields[1].containsOnly ("0123456789") ||
        !fields[2].containsOnly ("0123456789"))
        return compilerDate;

    // Going through a number drops a leading zero: "09" becomes 9.
    return juce::String (fields[1].getIntValue()) + " " + fields[0] + " " + fields[2];
}

juce::String AboutWindow::getVersionText()
{
    return "Version " + TheApp::applicationVersion + "    Build date: " + formatBuildDate (TheApp::buildDate);
}

juce::Image AboutWindow::createLogo()
{
    constexpr int size = 128;
    // Cleared to transparent, so the corners outside the disc stay see-through.
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);

    const auto bounds = juce::Rectangle<float> (0.0f, 0.0f, (float) size, (float) size).reduced (4.0f);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff1d5c96), bounds.getCentreX(), bounds.getY(),
                                             juce::Colour (0xff0a2440), bounds.getCentreX(), bounds.getBottom(),
                                             false));
    g.fillEllipse (bounds);
    g.setColour (detail::aboutOrange);
    // The 4-wide stroke is centred on its outline, so pulling the outline in by 2 makes the ring
    // end exactly at the disc's edge.
    g.drawEllipse (bounds.reduced (2.0f), 4.0f);

    // A lyre: two curved arms on a base, a yoke across their tips and strings down to the base.
    const float cx = size * 0.5f;
    // The strokes share one path, so a single call gives them the same width and rounded ends.
    // With cx at 64 the arms rise from x 52 and 76 at the base to 38 and 90 at the tips.
    juce::Path arms;
    arms.startNewSubPath (cx - 12.0f, 96.0f);
    arms.cubicTo (cx - 40.0f, 86.0f, cx - 40.0f, 50.0f, cx - 26.0f, 30.0f);
    arms.startNewSubPath (cx + 12.0f, 96.0f);
    arms.cubicTo (cx + 40.0f, 86.0f, cx + 40.0f, 50.0f, cx + 26.0f, 30.0f);
    arms.startNewSubPath (cx - 30.0f, 40.0f);
    arms.lineTo (cx + 30.0f, 40.0f);
    arms.startNewSubPath (cx - 16.0f, 96.0f);
    arms.lineTo (cx + 16.0f, 96.0f);
    g.strokePath (arms, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (juce::Colours::white.withAlpha (0.85f));
    // Five strings, at x 50, 57, 64, 71 and 78. They run from y 42 to 94 and so end just inside
    // the 6-wide strokes centred on 40 and 96, leaving no gap.
    for (int i = -2; i <= 2; ++i)
    {
        const auto x = cx + (float) i * 7.0f;
        g.drawLine (x, 42.0f, x, 94.0f, 1.5f);
    }
    return image;
}

void AboutWindow::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface1));
    g.setColour (ThemeColours::find (*this, ThemeColours::controlPrimary));
    // The line lies within the 150-high header that resized sets aside; jmax keeps the width from
    // going negative when the window is narrower than 40.
    g.fillRect (20, 145, juce::jmax (0, getWidth() - 40), 1);
}

void AboutWindow::resized()
{
    auto area = getLocalBounds();
    area.removeFromBottom (10);

    auto header = area.removeFromTop (150);
    logo.setBounds (20, 20, 110, 110);
    header.removeFromLeft (110);
    header.removeFromTop (10);
    title.setBounds (header.removeFromTop (60));
    website.setBounds (header.removeFromTop (24));
    // Fitting the width keeps the left edge where it was, so the link has to be centred again
    // afterwards.
    website.changeWidthToFitText();
    website.setCentrePosition (header.getCentreX(), website.getBounds().getCentreY());
    header.removeFromTop (10);
    version.setBounds (header.removeFromTop (30));

    area.removeFromTop (10);
    notice.setBounds (area.removeFromBottom (20));
    // The credits get what is left over: at a height of 200 that is 200 - 10 - 150 - 10 - 20 - 10
    // = 0, so they need the taller window that launch makes.
    auto creditArea = area;
    creditArea.removeFromBottom (10);
    credits.setBounds (creditArea.reduced (20, 0));
}
