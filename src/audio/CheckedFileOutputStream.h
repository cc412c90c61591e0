#pragma once

#include <juce_core/juce_core.h>

/** A buffered stream to a file that remembers whether any write, seek or flush failed, so that a full
    disk shows even in the writes a format writer makes while it finishes the file, after the writer
    and this stream are gone.

    The framework's file stream takes a write that the system cut short (a disk that fills up in the
    middle of it) for a success when it empties its buffer on a seek, or when nothing is written after
    it; so every flush also checks that the file holds everything that was written to it.

    The failure goes to a flag that the caller owns, which must outlive the stream; it is only ever
    set, never cleared. The stream flushes when it is deleted.
*/
class CheckedFileOutputStream : public juce::OutputStream
{
public:
    CheckedFileOutputStream (const juce::File& file, size_t bufferSize, bool& failedFlag);
    ~CheckedFileOutputStream() override;

    bool openedOk() const { return stream.openedOk(); }

    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool record (bool ok);

    juce::File file;
    juce::FileOutputStream stream;
    juce::int64 end = 0; ///< the end of what was written, in bytes from the file's start
    bool& failed;

    JUCE_DECLARE_NON_COPYABLE (CheckedFileOutputStream)
};
