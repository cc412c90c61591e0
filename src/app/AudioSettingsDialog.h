#pragma once

#include <juce_core/juce_core.h>

class AppContext;

/** The audio device settings dialog of the application: the audio engine's device manager shown
    through the context's dialogs, centred over the main window. Once the dialog is dismissed the
    on-screen piano's notes stop, the device manager's state is kept as "AudioDeviceState" in the
    settings file and the file is saved when it changed. Message thread only.
*/
namespace AudioSettingsDialog
{
/** True while there is a device manager whose settings the dialog can show. */
bool canShow (AppContext& context);

/** Opens the dialog with the title and returns at once; nothing without a device manager. While
    the dialog is open on the screen, brings it to the front instead.
*/
void show (AppContext& context, const juce::String& title);

/** Deletes the dialog when it is open, without what its dismissal does: at shut-down, before the
    device manager it shows goes.
*/
void close();

/** What the dialog's dismissal does, to the installed context (nothing while the application
    shuts down or when no context is installed).
*/
void dismissed();
} // namespace AudioSettingsDialog
