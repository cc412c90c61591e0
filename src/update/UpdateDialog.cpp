/*
 * Builds the content of the update window and turns its buttons into saved settings and a modal
 * result. The constructor sets texts and handlers and finally the size, which triggers the layout.
 * Each of the three choices first saves the auto-check switch and then ends the modal state, with
 * 1 for the download page and -1 otherwise. The owner must pass the window in through setWindow
 * before a button can close it. A failed save is reported but does not keep the dialog open.
 */
#include "update/UpdateDialog.h"

#include "document/UserDialogs.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "update/LatestVersionCheckerAndUpdater.h"

UpdateDialog::UpdateDialog (const juce::String& offered, const juce::String& userMessage, const juce::String& notesPage)
    : offeredVersion (offered)
    , releaseNotesPage (notesPage)
    , releaseNotes (juce::translate ("View release notes"), juce::URL())
    , download (juce::translate ("Download Page"))
    , ignore (juce::translate ("Ignore this release"))
    , later (juce::translate ("Later"))
    , dontCheck (juce::translate ("Don't check for updates automatically"))
{
    const juce::String appName (LatestVersionCheckerAndUpdater::applicationName);

    title.setText ("A new version of " + appName + " is available!", juce::dontSendNotification);
    title.setFont (juce::Font (24.0f, juce::Font::bold));
    title.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (title);

    versionLine.setText ("Version " + offeredVersion + " is available.  You have version " +
                             LatestVersionCheckerAndUpdater::runningVersion,
                         juce::dontSendNotification);
    versionLine.setFont (juce::Font (20.0f));
    versionLine.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (versionLine);

    const auto trimmedMessage = userMessage.trim();
    // A message of nothing but spaces counts as absent. The flag has to be set before setSize,
    // since both the height and resized depend on it.
    hasUserMessage = trimmedMessage.isNotEmpty();
    if (hasUserMessage)
    {
        message.setText (trimmedMessage, juce::dontSendNotification);
        message.setFont (juce::Font (16.0f));
        message.setJustificationType (juce::Justification::centred);
        // A scale of 1 stops the label from squeezing its text horizontally to make it fit.
        message.setMinimumHorizontalScale (1.0f);
        addAndMakeVisible (message);
    }

    // The address stays out of the tooltip; the page opens through the dialogs seam.
    releaseNotes.setTooltip ({});
    releaseNotes.onClick = [this]
    {
        // Without a browser the user is told where the notes are, as for the download page.
        if (!getUserDialogs().openInBrowser (juce::URL (releaseNotesPage)))
            getUserDialogs().showNotice (juce::translate ("App Update"),
                                         juce::translate ("Unable to open the release notes page.") + "\n" +
                                             juce::translate ("Please visit this page in your web browser:") + "\n" +
                                             releaseNotesPage,
                                         juce::translate ("OK"));
    };
    // Without a page the link stays hidden, although resized still reserves its strip.
    if (releaseNotesPage.isNotEmpty())
        addAndMakeVisible (releaseNotes);

    download.onClick = [this] { finish (1); };
    // Does not go through finish, because the two saves are chained: when the switch cannot be
    // saved, that failure has already been reported and the ignored version is not attempted. The
    // dialog closes in either case.
    ignore.onClick = [this]
    {
        // One notice says so when either choice could not be saved.
        if (storeAutoCheckChoice() && !getAppSettings().setIgnoreThisReleaseVersion (offeredVersion))
            reportChoiceNotSaved();
        if (dialogWindow != nullptr)
            dialogWindow->exitModalState (-1);
    };
    later.onClick = [this] { finish (-1); };
    addAndMakeVisible (download);
    addAndMakeVisible (ignore);
    addAndMakeVisible (later);

    // Set without notification, so that showing the stored value does not run the handler and save
    // it again.
    dontCheck.setToggleState (getAppSettings().getDontAskIfAutoUpdate(), juce::dontSendNotification);
    dontCheck.onClick = [this] { storeAutoCheckChoice(); };
    addAndMakeVisible (dontCheck);

    // Called directly so that the "Later" button has its theme colour from the start, not only
    // after the first change of look.
    lookAndFeelChanged();
    setSize (600, hasUserMessage ? 250 : 200);
}

UpdateDialog::~UpdateDialog() = default;

// Saves before closing, so the switch is stored even if the user never clicked it. The result
// reaches the owner through its modal callback.
void UpdateDialog::finish (int result)
{
    storeAutoCheckChoice();
    if (dialogWindow != nullptr)
        dialogWindow->exitModalState (result);
}

// Returns false only after reverting the switch and telling the user, so callers need no notice of
// their own for this failure.
bool UpdateDialog::storeAutoCheckChoice()
{
    auto& settings = getAppSettings();
    if (settings.setDontAskIfAutoUpdate (dontCheck.getToggleState()))
        return true;

    // The switch shows what the next start will do.
    dontCheck.setToggleState (settings.getDontAskIfAutoUpdate(), juce::dontSendNotification);
    reportChoiceNotSaved();
    return false;
}

void UpdateDialog::reportChoiceNotSaved()
{
    getUserDialogs().showNotice (juce::translate ("App Update"),
                                 juce::translate ("Your choice could not be saved in the settings file."),
                                 juce::translate ("OK"));
}

void UpdateDialog::lookAndFeelChanged()
{
    // A colour set on a component stays fixed, so it has to be looked up again whenever the theme
    // changes.
    later.setColour (juce::TextButton::buttonColourId, ThemeColours::find (*this, ThemeColours::controlSurface));
}

void UpdateDialog::paint (juce::Graphics& g)
{
    const auto background = findColour (juce::AlertWindow::backgroundColourId);
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    // Runs from slightly lighter at the top to slightly darker at the bottom, leaning a little: at
    // a width of 600 from x = 300 to x = 330.
    g.setGradientFill (juce::ColourGradient (background.brighter (0.1f), w * 0.5f, 0.0f, background.darker (0.05f),
                                             w * 0.55f, h, false));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 4.0f);
}

void UpdateDialog::resized()
{
    // The heights fit closely. Of 200 pixels 180 remain inside the margin; the top strips use 115
    // and the bottom ones 63, leaving 2. With a message it is 230, 164 and 63, leaving 3. Any
    // taller strip needs a larger setSize in the constructor.
    auto area = getLocalBounds().reduced (10);

    // Strips are taken only as far as height remains.
    auto fromTop = [&area] (int height) { return area.removeFromTop (juce::jmin (height, area.getHeight())); };
    auto fromBottom = [&area] (int height) { return area.removeFromBottom (juce::jmin (height, area.getHeight())); };

    title.setBounds (fromTop (45));
    fromTop (5);
    versionLine.setBounds (fromTop (25));
    fromTop (10);
    if (hasUserMessage)
    {
        message.setBounds (fromTop (44));
        fromTop (5);
    }
    releaseNotes.setBounds (fromTop (25));
    // Fitting the text changes the width but keeps the left edge, so the link must be centred
    // again afterwards.
    releaseNotes.changeWidthToFitText();
    releaseNotes.setCentrePosition (getWidth() / 2, releaseNotes.getBounds().getCentreY());
    fromTop (5);

    // Taken from the bottom up: the switch lies lowest and the buttons above it. As the top strips
    // are served first, a shortage of height shrinks these rows.
    auto toggleRow = fromBottom (20);
    fromBottom (15);
    auto buttonRow = fromBottom (28);

    dontCheck.setBounds (toggleRow);
    dontCheck.changeWidthToFitText();
    dontCheck.setCentrePosition (toggleRow.getCentreX(), toggleRow.getCentreY());

    const auto third = buttonRow.getWidth() / 3;
    juce::TextButton* buttons[] = { &download, &ignore, &later };
    for (int i = 0; i < 3; ++i)
    {
        // The last cell takes what the division leaves over: 580 pixels give cells of 193, 193 and
        // 194. An 8-pixel inset on each side separates the buttons.
        const auto cell = i < 2 ? buttonRow.removeFromLeft (third) : buttonRow;
        buttons[i]->setBounds (cell.getX() + 8, cell.getY(), juce::jmax (0, cell.getWidth() - 16), cell.getHeight());
    }
}
