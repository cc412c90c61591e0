#pragma once

#include "drummidi/DrumMapping.h"

class AppSettings;

namespace DrumMidi
{
/** The drum mapping selection kept in the application settings; the functions keep a reference
    to `settings`, which must outlive them.
*/
SelectionSettings SettingsFor (AppSettings& settings);
} // namespace DrumMidi
