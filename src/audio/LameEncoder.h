#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The external MP3 encoder program and the framework's MP3 format that runs it.

    The program is "lame" in one of the absolute folders of the search path (PATH); relative entries
    are skipped, so the current folder never supplies a program to run. The framework's format writes
    a temporary WAV file and runs the program on it, with its arguments as a list (no shell).
*/

/** The encoder program, or an empty file when the search path has none. Any thread. */
juce::File getLameExecutable();

/** True when the search path holds the encoder program. Any thread. */
bool lameExists();

/** The process-wide MP3 format for the encoder program, created on first use; nullptr while the
    program cannot be found (looked up again on every call, so a program that appears or moves is
    followed). Any thread; the format stays valid until releaseLameEncoderFormat, or until the
    program is found in another folder.
*/
juce::LAMEEncoderAudioFormat* getLameEncoderFormat();

/** Deletes the cached format. The audio engine calls it when it shuts down, after the jobs that
    write with it have stopped.
*/
void releaseLameEncoderFormat();

/** The process-wide list of the MP3 path's diagnostic lines (created on first use); the audio export
    moves them into its failure report and clears it. Message thread.
*/
juce::StringArray& getEncoderLog();

/** A test run of the encoder program: started with the single argument "--version" (an argument list,
    no shell), waited for up to 3000 ms (killed after that), its output read. Adds the line
    "lame spawn test: started=.. ranOk=.. exeExists=.. exe=.. output='..'" to the log; true when it
    started and its output names "lame" (any case).
*/
bool probeLameEncoder (juce::StringArray& log);
