/*
 * Builds a tip's content, shows it in a modal window and hands the outcome to a callback. The
 * constructor fills the controls and takes its height from getHeightFor, while resized and paint
 * both place things around getCardBounds, so heights, gaps and insets in these methods have to
 * change together. showTip wraps the content in a button panel and returns while the window is
 * still open. The answer is put together later in the modal callback, which also stores the
 * suppression that shouldShowTip reads before a tip is offered.
 */
#include "ui/dialogs/AppTipDialog.h"

#include "document/AppContext.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

namespace app_tip_detail
{
// Null when there is no application context or it has no settings, so callers must check the
// result.
AppSettings* findTipSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

// Allows 24 pixels a point with a floor of 42: one point gets 42, two get 48, three get 72.
int pointsHeight (int numPoints)
{
    return std::max (42, 24 * numPoints);
}

// Adds up the card from its parts: three points alone need 24 * 3 + 58 = 130, and a text above
// them adds 10 + 64 for 204. A single point takes the fixed 100, which matches the 42 pixel floor
// of pointsHeight plus 58. A text without points comes to 36 + 64 = 100.
int cardHeight (const AppTip& tip)
{
    const auto points = tip.details.size();
    const auto hasText = tip.text.isNotEmpty();
    auto height = points == 0 ? 36 : (24 * points <= 40 ? 100 : 24 * points + 58);
    if (hasText && points > 0)
        height += 10;
    if (hasText)
        height += 64;
    return height;
}

// Makes an editor look like a plain wrapped label. A TextEditor applies its font and text colour
// to text inserted afterwards, so this has to run before setText.
void styleReadOnlyEditor (juce::TextEditor& editor, juce::Colour colour, float fontHeight)
{
    editor.setMultiLine (true, true);
    editor.setReadOnly (true);
    editor.setScrollbarsShown (false);
    editor.setCaretVisible (false);
    editor.setPopupMenuEnabled (false);
    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::shadowColourId, juce::Colours::transparentBlack);
    editor.setColour (juce::TextEditor::textColourId, colour);
    editor.setFont (juce::Font (fontHeight));
}

} // namespace app_tip_detail

AppTipDialog::AppTipDialog (const AppTip& tipToShow)
    : tip (tipToShow)
{
    const auto textColour = ThemeColours::find (*this, ThemeColours::surface2).contrasting (0.92f);
    const auto detailsColour = textColour.withAlpha (0.9f);

    titleLabel.setText (tip.title, juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, ThemeColours::find (*this, ThemeColours::controlPrimary));
    titleLabel.setFont (juce::Font (22.0f, juce::Font::bold));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (titleLabel);

    app_tip_detail::styleReadOnlyEditor (textEditor, textColour, 18.0f);
    textEditor.setText (tip.text, false);
    addAndMakeVisible (textEditor);

    // The points share one editor as a single string with a line for each, so "a" and "b" become
    // "- a" and "- b" on two lines.
    juce::StringArray points;
    for (const auto& point : tip.details)
        points.add ("- " + point);
    app_tip_detail::styleReadOnlyEditor (pointsEditor, textColour, 16.0f);
    pointsEditor.setText (points.joinIntoString ("\n"), false);

    headingLabel.setText (tip.getDetailsHeading(), juce::dontSendNotification);
    headingLabel.setColour (juce::Label::textColourId, detailsColour);
    headingLabel.setFont (juce::Font (16.0f, juce::Font::bold));
    headingLabel.setJustificationType (juce::Justification::centredLeft);

    // Both are added hidden and then shown if the tip has points; without any, the heading does
    // not appear over an empty list.
    addChildComponent (headingLabel);
    addChildComponent (pointsEditor);
    headingLabel.setVisible (!tip.details.isEmpty());
    pointsEditor.setVisible (!tip.details.isEmpty());

    if (tip.showDontShowAgain)
    {
        dontShowAgain = std::make_unique<juce::ToggleButton> ("Don't show this tip again");
        addAndMakeVisible (*dontShowAgain);
    }

    // Setting the size calls resized at once, so this stays last: a check box created after it
    // would be left without bounds.
    setSize (width, getHeightFor (tip));
}

// Must leave room for what resized lays out. With a text, three points and the check box it gives
// 164 + 10 + 72 + 52 = 298: the card starts at 56, is 204 high and ends at 260, and the check box
// fills 270 to 294.
int AppTipDialog::getHeightFor (const AppTip& tip)
{
    const auto hasText = tip.text.isNotEmpty();
    const auto points = tip.details.size();
    auto height = (hasText ? 164 : 100) + (hasText && points > 0 ? 10 : 0);
    if (points > 0)
        height += app_tip_detail::pointsHeight (points) + (tip.showDontShowAgain ? 52 : 22);
    else
        height += tip.showDontShowAgain ? 30 : 0;
    return height;
}

// Also false when the settings can't be reached, so a tip is held back when its suppression can't
// be looked up.
bool AppTipDialog::shouldShowTip (const juce::String& key)
{
    const auto* settings = app_tip_detail::findTipSettings();
    return key.isNotEmpty() && settings != nullptr && settings->shouldShowTip (key);
}

// Sits below a 16 pixel margin, the title of up to 30 and a gap of 10, so normally at y = 56. Each
// step is clamped to the space left, which shortens the card in a low window and never gives it a
// negative height.
juce::Rectangle<int> AppTipDialog::getCardBounds() const
{
    const auto bounds = getLocalBounds();
    const auto titleHeight = std::min (std::max (0, bounds.getHeight() - 32), 30);
    auto top = bounds.getY() + 16 + titleHeight;
    top += std::min (10, std::max (0, bounds.getBottom() - top));
    const auto height = std::min (std::max (0, bounds.getBottom() - top), app_tip_detail::cardHeight (tip));
    return { bounds.getX() + 18, top, std::max (0, bounds.getWidth() - 36), height };
}

void AppTipDialog::resized()
{
    const auto bounds = getLocalBounds();
    titleLabel.setBounds (bounds.getX() + 18, bounds.getY() + 16, std::max (0, bounds.getWidth() - 36),
                          std::min (std::max (0, bounds.getHeight() - 32), 30));

    const auto card = getCardBounds();
    // Insets the content 16 pixels from the card's sides and 14 from its top and bottom; at a
    // width of 500 that leaves 500 - 36 - 32 = 432.
    auto inner = juce::Rectangle<int> (bounds.getX() + 34, card.getY() + 14, std::max (0, bounds.getWidth() - 36 - 32),
                                       std::max (0, card.getHeight() - 28));

    // removeFromTop shrinks inner as it goes, so the order of these calls is the order on screen.
    // An empty text takes no space and the heading moves up.
    textEditor.setBounds (tip.text.isNotEmpty() ? inner.removeFromTop (54) : juce::Rectangle<int>());
    if (!tip.details.isEmpty())
    {
        inner.removeFromTop (std::min (10, inner.getHeight()));
        headingLabel.setBounds (inner.removeFromTop (18));
        inner.removeFromTop (std::min (4, inner.getHeight()));
        pointsEditor.setBounds (inner.removeFromTop (app_tip_detail::pointsHeight (tip.details.size())));
    }
    else
    {
        headingLabel.setBounds ({});
        pointsEditor.setBounds ({});
    }

    if (dontShowAgain != nullptr)
    {
        auto below = bounds.withTop (card.getBottom());
        below.removeFromTop (std::min (10, below.getHeight()));
        dontShowAgain->setBounds (bounds.getX() + 18, below.getY(), std::max (0, bounds.getWidth() - 36),
                                  std::min (24, below.getHeight()));
    }
}

void AppTipDialog::paint (juce::Graphics& g)
{
    const auto primary = ThemeColours::find (*this, ThemeColours::controlPrimary);
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface1));

    const auto bounds = getLocalBounds();
    // The rule under the title lands at y = 18 + 32 = 50, between the title's bottom edge at 46
    // and the card at 56.
    g.setColour (primary.withAlpha (0.55f));
    g.fillRect (bounds.getX() + 18, bounds.getY() + 18 + std::min (std::max (0, bounds.getHeight() - 32), 32),
                std::max (0, bounds.getWidth() - 36), 1);

    const auto card = getCardBounds();
    g.setColour (ThemeColours::find (*this, ThemeColours::surface2));
    g.fillRect (card);
    g.setColour (primary.withAlpha (0.16f));
    g.drawRect (card, 1);
}

void AppTipDialog::showTip (const AppTip& tip, juce::Component* parent, UserDialogs::TipCallback onClose)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto hasAction = tip.actionButtonText.isNotEmpty();
    auto tipContent = std::make_unique<AppTipDialog> (tip);
    // The window owns the content, so the callback watches it through a SafePointer; if the
    // content is already gone, the check box counts as not ticked.
    juce::Component::SafePointer<AppTipDialog> content (tipContent.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (tipContent), 12, ThemeColours::surface1,
                                                          hasAction ? tip.actionButtonText : tip.closeButtonText,
                                                          tip.closeButtonText, hasAction);

    if (parent == nullptr)
        if (auto* context = AppContext::getInstance())
            parent = context->getMainWindowComponent();

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = tip.windowTitle.isNotEmpty() ? tip.windowTitle : juce::String ("Lyrevale");
    // Ownership passes to the launch options here, and so to the window they create; body is empty
    // from now on.
    options.content.setOwned (body.release());
    options.componentToCentreAround = parent;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = false;
    options.resizable = false;
    options.dialogBackgroundColour = ThemeColours::findCurrent (ThemeColours::surface1);

    auto* window = options.create();
    window->setAlwaysOnTop (true);

    // The key is copied and the callback moved into the lambda because this call returns before
    // the user answers, when the caller's tip may no longer exist. The last argument makes JUCE
    // delete the window once it is dismissed.
    window->enterModalState (
        true, juce::ModalCallbackFunction::create (
                  [content, key = tip.key, hasAction, onClose = std::move (onClose)] (int result)
                  {
                      AppTipResult answer;
                      // A nonzero result counts as the action only if the tip has an action
                      // button; for a plain tip it is just a way of closing.
                      answer.actionChosen = hasAction && result != 0;
                      answer.dontShowAgain = content != nullptr && content->isDontShowAgainTicked();

                      // Stored before onClose runs, whichever button closed the dialog. A tip
                      // without a key has nothing to be remembered under, though its tick still
                      // reaches the callback.
                      if (key.isNotEmpty() && answer.dontShowAgain)
                          if (auto* settings = app_tip_detail::findTipSettings())
                              settings->setTipSuppressed (key, true);

                      if (onClose != nullptr)
                          onClose (answer);
                  }),
        true);
}
