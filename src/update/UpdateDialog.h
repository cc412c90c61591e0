#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The content of the window that offers a newer release: what is offered against what runs, the
    release's message, a link to the release notes and the choices "Download Page" (result 1),
    "Ignore this release" and "Later" (both -1), with the switch that turns the automatic check off.

    Every button first stores that switch; "Ignore this release" also remembers the offered version
    so that automatic checks stop offering it. Message thread only.
*/
class UpdateDialog : public juce::Component
{
public:
    /** `releaseNotesPage` empty: the link is not shown. */
    UpdateDialog (const juce::String& offeredVersion, const juce::String& userMessage,
                  const juce::String& releaseNotesPage);
    ~UpdateDialog() override;

    /** The window the dialog sits in, whose modal state the buttons end; not owned. */
    void setWindow (juce::Component* window) noexcept { dialogWindow = window; }

    /** Stores the switch: ticked sets the settings entry "DontAskIfAutoUpdate" to "1", unticked
        removes it; the settings file is then written if needed. When that write fails a notice says
        so, the switch shows the stored choice again and the result is false.
    */
    bool storeAutoCheckChoice();

    bool hasMessage() const noexcept { return hasUserMessage; }

    juce::Label& getTitleLabel() noexcept { return title; }
    juce::Label& getVersionLabel() noexcept { return versionLine; }
    juce::Label& getMessageLabel() noexcept { return message; }
    juce::HyperlinkButton& getReleaseNotesLink() noexcept { return releaseNotes; }
    juce::TextButton& getDownloadButton() noexcept { return download; }
    juce::TextButton& getIgnoreButton() noexcept { return ignore; }
    juce::TextButton& getLaterButton() noexcept { return later; }
    juce::ToggleButton& getDontCheckToggle() noexcept { return dontCheck; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void finish (int result);
    void reportChoiceNotSaved();

    juce::String offeredVersion, releaseNotesPage;
    juce::Component* dialogWindow = nullptr;
    bool hasUserMessage = false;

    juce::Label title, versionLine, message;
    juce::HyperlinkButton releaseNotes;
    juce::TextButton download, ignore, later;
    juce::ToggleButton dontCheck;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateDialog)
};
