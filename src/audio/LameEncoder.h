#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** The external MP3 encoder program and the framework's MP3 format that runs it.

    The program is "lame" in one of the absolute folders of the search path (PATH); relative entries
    are skipped, so the current folder never supplies a program to run. The framework's format writes
    a temporary WAV file and runs the program on it, with its arguments as a list (no shell).
*/

/** The encoder program, or an empty file when the search path has none. Any thread. */
juce::File getLameExecutable();

/** True when the search path holds the encoder program. Any thread. */
bool lameExists();

/** The process-wide MP3 format for the encoder program (LameEncoderAudioFormat), created on first
    use; empty while the program cannot be found (looked up again on every call, so a program that
    appears or moves is followed). Any thread. Whoever holds the pointer keeps the format alive,
    also past releaseLameEncoderFormat or a replacement for a program found in another folder.
*/
std::shared_ptr<juce::LAMEEncoderAudioFormat> getLameEncoderFormat();

/** Forgets the cached format (holders keep theirs). The audio engine calls it when it shuts down. */
void releaseLameEncoderFormat();

/** Appends a line to the process-wide list of the MP3 path's diagnostic lines. Any thread. */
void addEncoderLogLine (const juce::String& line);

/** The encoder's diagnostic lines collected so far; the list is emptied. Any thread. */
juce::StringArray takeEncoderLog();

/** Empties the encoder's diagnostic lines. Any thread. */
void clearEncoderLog();

/** A test run of the encoder program: started with the single argument "--version" (an argument list,
    no shell), waited for up to 3000 ms (killed after that), its output read. Adds the line
    "lame spawn test: started=.. ranOk=.. exeExists=.. exe=.. output='..'" to the log; true when it
    started and its output names "lame" (any case).
*/
bool probeLameEncoder (juce::StringArray& log);
