/*
 * Picks at most one file to open at the start, working only from the inputs passed in and from
 * what exists on disk. A named file or the arguments come first, then the recent list, and only
 * the last step settles whether the result may be opened.
 */
#include "app/StartupFileChoice.h"

#include "document/SongFolderRules.h"

bool StartupFileChoice::canOpen (const juce::File& file)
{
    return file.existsAsFile() ||
           (file.isDirectory() && file.hasFileExtension (SongFolderRules::songFolderExtension));
}

juce::File StartupFileChoice::findFirstExistingFile (const juce::StringArray& arguments,
                                                     const juce::File& workingDirectory)
{
    for (const auto& argument : arguments)
    {
        // Options are never files, even where a file of that name lies in the working folder.
        if (argument.isEmpty() || argument.startsWithChar ('-'))
            continue;
        // An absolute argument replaces the working folder: from /a, the argument b.txt gives
        // /a/b.txt, while /c/b.txt stays as it is.
        const auto file = workingDirectory.getChildFile (argument);
        if (canOpen (file))
            return file;
    }
    return {};
}

StartupFileChoice StartupFileChoice::choose (const Inputs& inputs)
{
    StartupFileChoice choice;

    if (inputs.commandLineFile.isNotEmpty())
        choice.file = inputs.workingDirectory.getChildFile (inputs.commandLineFile);
    else
        choice.file = findFirstExistingFile (inputs.parameters, inputs.workingDirectory);

    // A file recorded from another start that has since vanished falls through to the recent list;
    // the parameters are not searched in that case.
    if (!canOpen (choice.file) && !inputs.previousStartFailed && !inputs.shiftHeld &&
        inputs.firstRecentFile != juce::File())
    {
        choice.file = inputs.firstRecentFile;
        choice.fromRecentList = choice.file.existsAsFile();
    }

    choice.shouldOpen = inputs.loadLastSong && canOpen (choice.file);
    return choice;
}
