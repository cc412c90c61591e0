#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AppTheme;

/** The application's settings dialog: a modal, resizable window titled "Settings" with the tabs
    "General", "Themes", "Key Commands" and "Audio".

    "Ok" applies every page that keeps edits (whichever tab shows), stores the audio device state and
    saves the recent lists with the key mappings; "Cancel", Escape and the close button apply nothing.
    Key mappings and audio devices are edited live. While the dialog is open the player does not try
    to recover a lost audio device. The window's place and the active tab are remembered under
    "SettingsDlg" and "SettingsDlg.ActiveTab" in "WindowPos". Message thread only.
*/
class SettingsDialog
{
public:
    static constexpr int initialWidth = 500, initialHeight = 600;

    /** Builds and shows the dialog for the application's theme and returns at once; nothing while any
        other modal component is active. The dialog cleans up after itself.
    */
    static void showSettings (AppTheme& theme);

    /** The page of the "Audio" tab: the application's device selector for the device manager. The one
        place the dialog builds it.
    */
    static std::unique_ptr<juce::Component> createAudioPage (juce::AudioDeviceManager& deviceManager);

    /** Deletes the open dialog without applying anything: at shut-down, before the device manager
        and the theme it shows go.
    */
    static void close();

    /** The open dialog's window, or nullptr. */
    static juce::DialogWindow* getOpenWindow();

    /** The open dialog's tabs, or nullptr. */
    static juce::TabbedComponent* getOpenTabs();
};
