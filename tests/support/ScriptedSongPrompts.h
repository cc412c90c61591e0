#pragma once

#include "document/SongPrompts.h"

#include <deque>

namespace lyrevale::test
{
/** Answers the song document's choosers and questions from scripts set by the test, and records
    what was asked. An unscripted chooser is cancelled and an unscripted question answered "Cancel",
    and both count as unexpected, so a test notices a question it did not plan for.
*/
class ScriptedSongPrompts : public SongPrompts
{
public:
    std::optional<juce::File> chooseSongFileToSave (const juce::File& initialFile, bool warnAboutOverwriting) override
    {
        chooserStarts.add (initialFile);
        chooserWarnings.push_back (warnAboutOverwriting);
        if (chosenFiles.empty())
        {
            ++unexpectedPrompts;
            return std::nullopt;
        }
        auto answer = chosenFiles.front();
        chosenFiles.pop_front();
        return answer;
    }

    bool confirmOverwrite (const juce::File& existingFile) override
    {
        overwriteQuestions.add (existingFile);
        if (overwriteAnswers.empty())
        {
            ++unexpectedPrompts;
            return false;
        }
        const auto answer = overwriteAnswers.front();
        overwriteAnswers.pop_front();
        return answer;
    }

    /** The chooser's next answers: a file, or nothing for "cancelled". */
    std::deque<std::optional<juce::File>> chosenFiles;
    /** The next answers to "File already exists": true for "Overwrite". */
    std::deque<bool> overwriteAnswers;

    juce::Array<juce::File> chooserStarts;
    std::vector<bool> chooserWarnings;
    juce::Array<juce::File> overwriteQuestions;
    int unexpectedPrompts = 0;
};
} // namespace lyrevale::test
