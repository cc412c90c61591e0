#pragma once

#include "drummidi/MappingStore.h"

namespace DrumMidi
{
/** The mapping a drum MIDI export writes with: the selected one, or General MIDI when it cannot be
    found. A problem met while resolving it is shown once in a "Drum Mapping" notice (again when it
    changes, or after an export without problems); the export does not wait for the notice.
    Message thread only.
*/
Mapping describeExportMapping (MappingStore& store, SelectionSettings selection);
} // namespace DrumMidi
