// The note layer's section commands: copying the notes of a song section and pasting them into
// another, or into every section with the same label, carried bar by bar onto the target's beats.

#include "ui/pitchviewer/NoteLayer.h"

namespace
{
// Both tags differ from 0, the clipboardKind that stands for no usable copy.
int wantedKind (bool isSection) noexcept
{
    return isSection ? 1 : 2;
}
} // namespace

// Fills the host's note clipboard and remembers the range and kind it came from, which a later
// paste compares with its own.
void NoteLayer::copyNotesInRange (NoteSections::TimeRange range, bool isSection)
{
    // Cleared first so that an early return leaves a kind matching neither sort of section;
    // copyNotesToAllNamed uses this to tell that the copy failed.
    clipboardKind = 0;
    if (notes == nullptr || host == nullptr)
        return;

    std::vector<NoteEvent> copies;
    {
        // Held only while the notes are read; the clipboard is changed after it is released.
        const juce::SpinLock::ScopedLockType lock (notes->lock);
        copies = NoteSections::copyNotesInRange (*notes, noteTimeOffset, range, drumLayer, snapTolerance);
    }

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
    host->getNoteClipboard() = std::move (copies);
    clipboardKind = wantedKind (isSection);
    copiedRange = range;
    refreshCommandState();
}

// Replaces the target's notes with the clipboard's. An empty clipboard does nothing unless
// allowEmpty is set and the last copy was of the same kind, in which case the target is just
// cleared. With ownTransaction false the caller opens and closes the undo step.
void NoteLayer::pasteNotesToRange (NoteSections::TimeRange range, const juce::String& transactionName,
                                   bool allowEmpty, bool ownTransaction, bool isSection)
{
    if (notes == nullptr || host == nullptr)
        return;
    const auto kind = wantedKind (isSection);
    const auto& clipboard = host->getNoteClipboard();
    if (clipboard.empty() && !(allowEmpty && clipboardKind == kind))
        return;

    const auto grid = host->getBarGrid();
    // The selection holds plain pointers to notes, and some of those may be removed below.
    deselectAll();
    if (ownTransaction && undoManager != nullptr)
    {
        undoManager->beginNewTransaction();
        if (transactionName.isNotEmpty())
            nameTransaction (transactionName);
    }

    NoteSections::PastePlan plan;
    {
        const juce::SpinLock::ScopedLockType lock (notes->lock);
        // Only plans; the list is changed after the lock is released. The source range is passed
        // on only if it was copied from the same kind of section.
        plan = NoteSections::planPaste (*notes, clipboard, noteTimeOffset, range,
                                        clipboardKind == kind ? &copiedRange : nullptr, grid, drumLayer, snapTolerance);
    }

    // The target's notes leave the list in one action and the pasted ones enter it in another,
    // each in one pass and one hold of its lock.
    removeNotes (std::move (plan.toRemove), false);
    // The pasted notes become the selection.
    selectNotes (addNotes (plan.toAdd), false);

    if (ownTransaction && undoManager != nullptr)
        undoManager->beginNewTransaction();
    repaint();
    notifyIfEdited();
}

// Copies a section and pastes it into its namesakes as one undo step.
void NoteLayer::copyNotesToAllNamed (NoteSections::TimeRange range, const juce::String& label, bool isSection)
{
    // Fetched before copying, so a failure here leaves the clipboard as it was.
    std::vector<NoteSections::NamedRange> sections;
    if (host == nullptr || !host->getSectionRanges (isSection, sections))
        return;

    copyNotesInRange (range, isSection);
    if (clipboardKind != wantedKind (isSection))
        return;

    // Opened after the copy, which begins a transaction of its own. The pastes join this one, so a
    // single undo reverts them together.
    if (undoManager != nullptr)
        undoManager->beginNewTransaction (isSection ? "Copy MIDI Notes to All Named Sections"
                                                    : "Copy MIDI Notes to All Named Sub-Sections");
    // An empty source clears its namesakes.
    for (const auto& target : NoteSections::rangesNamedLike (sections, label, range))
        pasteNotesToRange (target, {}, true, false, isSection);
    if (undoManager != nullptr)
        undoManager->beginNewTransaction();
}

void NoteLayer::copyNotesToAllNamedSections (NoteSections::TimeRange range, const juce::String& label)
{
    copyNotesToAllNamed (range, label, true);
}

void NoteLayer::copyNotesToAllNamedSubSections (NoteSections::TimeRange range, const juce::String& label)
{
    copyNotesToAllNamed (range, label, false);
}

void NoteLayer::pasteNotesToSection (NoteSections::TimeRange range)
{
    pasteNotesToRange (range, "Paste MIDI Notes to Section", false, true, true);
}

void NoteLayer::pasteNotesToSubSection (NoteSections::TimeRange range)
{
    pasteNotesToRange (range, "Paste MIDI Notes to Sub-Section", false, true, false);
}

// A section includes its start but not its end: with 0 to 8 and 8 to 16, time 8 finds the second.
// The first match wins, and the result is left untouched when none is found.
bool NoteLayer::findSectionAt (double songTime, bool isSection, NoteSections::NamedRange& section) const
{
    std::vector<NoteSections::NamedRange> sections;
    if (host == nullptr || !host->getSectionRanges (isSection, sections))
        return false;
    for (const auto& candidate : sections)
        if (songTime >= candidate.range.start && songTime < candidate.range.end)
        {
            section = candidate;
            return true;
        }
    return false;
}

bool NoteLayer::performSectionCommand (juce::CommandID id)
{
    // The kind follows from the command, so the paired cases below can share one call.
    const auto isSection = id == copySectionNotesCommand || id == copyNotesToNamedSectionsCommand
                           || id == pasteSectionNotesCommand;
    NoteSections::NamedRange section;
    if (!findSectionAt (timeAtX (lastMouse.x), isSection, section))
        return true; // no section under the mouse: nothing to do

    switch (id)
    {
        case copySectionNotesCommand:
        case copySubSectionNotesCommand: copyNotesInRange (section.range, isSection); break;
        case copyNotesToNamedSectionsCommand:
        case copyNotesToNamedSubSectionsCommand: copyNotesToAllNamed (section.range, section.label, isSection); break;
        case pasteSectionNotesCommand: pasteNotesToSection (section.range); break;
        case pasteSubSectionNotesCommand: pasteNotesToSubSection (section.range); break;
        default: return false;
    }
    return true;
}
