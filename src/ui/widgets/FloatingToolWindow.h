#pragma once

#include "ui/widgets/KeyListenerForwarder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

/** A free-floating top-level window for a tool or an editor beside the main window (keyboard help,
    karaoke lyrics, metronome options, the bar-region and marker editors).

    Built, it places itself (from the state remembered under its settings key in the settings tree
    "WindowPos", else at the given position, else centred over the main window), shows itself and
    puts itself into its owner's slot, deleting the window that the slot held before. The slot owns
    it from then on: the close button and Escape (always, whatever the escape flag) run the close
    callback and then delete the window through the slot. Its window state is remembered when it is
    deleted. With key forwarding, keys it does not use go on to the main window.

    Message thread only.
*/
class FloatingToolWindow : public juce::DialogWindow
{
public:
    /** The owner's holder of its one window of a kind. */
    using OwnerSlot = std::unique_ptr<FloatingToolWindow>;

    /** Builds, places and shows the window and hands it to `ownerSlot`.

        `settingsKey` empty: the window's state is not remembered. `content` is owned by the window
        and keeps its size. The escape and desktop flags are those of juce::DialogWindow. Without
        `initialPosition` (screen coordinates of the top-left corner) and without a remembered
        state, the window is centred over the main window's content (over the screen when there
        is no main window).
    */
    FloatingToolWindow (const juce::String& title, const juce::String& settingsKey,
                        std::unique_ptr<juce::Component> content, OwnerSlot& ownerSlot, bool resizable,
                        int initialWidth, int initialHeight, int minimumWidth, int minimumHeight, int maximumWidth,
                        int maximumHeight, bool useNativeTitleBar, std::function<void()> onClose, bool alwaysOnTop,
                        bool escapeKeyTriggersCloseButton, bool addToDesktop, bool forwardKeysToMainWindow,
                        std::optional<juce::Point<int>> initialPosition);

    /** Stores the window state under the settings key (when there is one). */
    ~FloatingToolWindow() override;

    const juce::String& getSettingsKey() const noexcept { return settingsKey; }
    bool isForwardingKeys() const noexcept { return forwarder.getTarget() != nullptr; }

    void paint (juce::Graphics& g) override;

    /** Runs the close callback, then deletes the window through its owner slot. */
    void closeButtonPressed() override;

    /** Closes as the close button does and reports the key as used. */
    bool escapeKeyPressed() override;

    /** Places a window from the state remembered under `settingsKey` in "WindowPos" (when there is
        a readable one), else at the given position, else centred over the main window's content
        (over the screen without a main window). Also used by the modal dialogs that remember their
        place.
    */
    static void placeWindow (juce::ResizableWindow& window, const juce::String& settingsKey, int initialWidth,
                             int initialHeight, std::optional<juce::Point<int>> initialPosition);

    /** Stores the window's state text under `settingsKey` in "WindowPos" (nothing for an empty key). */
    static void rememberWindowState (juce::ResizableWindow& window, const juce::String& settingsKey);

private:
    static juce::Component* findMainWindow();

    juce::String settingsKey;
    OwnerSlot& ownerSlot;
    std::function<void()> onClose;
    KeyListenerForwarder forwarder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingToolWindow)
};
