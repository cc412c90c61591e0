#pragma once

#include "document/MarkerLabelSet.h"
#include "ui/workspace/ContextMenuButton.h"
#include "ui/workspace/EnableSendingMessagesButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** The header at the left edge of a timeline lane: the lane's name, a button that opens the lane's
    context menu (a right click opens it too while the lane is enabled) and, on the controller lane,
    the toggle that switches the sending of controller messages off and on. The work area fills the
    menu through menuBuilder and receives the chosen item (0 when dismissed) in menuResultHandler.
    Message thread only.
*/
class TrackHeader : public juce::Component
{
public:
    /** `track` is the lane (not owned, may be null); `labelSetName` names the label-colour scheme
        that the editor shows ("Chords" for the chord lane, else empty).
    */
    TrackHeader (const juce::String& name, juce::Component* track, bool withMenuButton, bool withSendingButton,
                 const juce::String& labelSetName);
    ~TrackHeader() override;

    /** Fills the header's context menu; empty means the header has no menu. */
    std::function<void (juce::PopupMenu&)> menuBuilder;

    /** Receives the chosen item's id, 0 when the menu was dismissed or another song was shown by the
        time an item was chosen.
    */
    std::function<void (int)> menuResultHandler;

    /** Called when the sending toggle is clicked while the lane exists and is enabled; the owner
        inverts the controller model's "sendingMessagesEnabled" and keeps the toggle in step.
    */
    std::function<void()> onSendingToggled;

    /** Re-applies the lane's label-colour scheme to its markers. */
    virtual void refreshColors();

    /** Opens the editor of the lane's label-colour scheme through editLabelSetHandler, when one is set. */
    virtual void editLabelSet();

    /** Opens the label-colour scheme editor for a header; the work area installs it. Empty: no editor. */
    std::function<void (TrackHeader&)> editLabelSetHandler;

    /** Builds and shows the context menu asynchronously (nothing without a menu builder). */
    void showMenu();

    juce::Component* getTrack() const noexcept { return track; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }
    ContextMenuButton& getMenuButton() noexcept { return menuButton; }
    EnableSendingMessagesButton* getSendingButton() const noexcept { return sendingButton.get(); }
    const juce::String& getLabelSetName() const noexcept { return labelSetName; }

    /** The lane's label-colour scheme, which refreshColors applies to a marker lane. */
    void setLabelSet (MarkerLabelSet::Ptr set) { labelSet = std::move (set); }
    MarkerLabelSet::Ptr getLabelSet() const { return labelSet; }

    /** Whether the header shows stems (only the audio lane's header does, while the stems play). */
    virtual bool hasStemsToShow() const { return false; }

    void mouseDown (const juce::MouseEvent& event) override;
    void lookAndFeelChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

protected:
    juce::Label nameLabel;
    juce::Component* track = nullptr;
    ContextMenuButton menuButton;
    std::unique_ptr<EnableSendingMessagesButton> sendingButton;
    juce::String labelSetName;
    MarkerLabelSet::Ptr labelSet;

private:
    void applyLabelColours();

    JUCE_DECLARE_WEAK_REFERENCEABLE (TrackHeader)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackHeader)
};
