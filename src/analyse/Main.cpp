// lyrevale_analyse: the program's song analyses on one audio file, printed as JSON, without a window.
#include "jobs/AudioFileAnalysis.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    juce::File audioFile;
    AudioFileAnalysis::Request request;
    // A command line that cannot be parsed ends with 2, before JUCE is started. Failures of the
    // work itself end with 1.
    if (const auto parsed = AudioFileAnalysis::parseArguments (args, audioFile, request); parsed.failed())
    {
        std::cerr << parsed.getErrorMessage() << std::endl;
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI framework;

    // A stems folder selects separation alone: this branch always returns, so no song analysis
    // runs and no JSON is printed.
    if (request.stemsFolder != juce::File())
    {
        juce::StringArray written;
        const auto separated = AudioFileAnalysis::separateStems (audioFile, request.stemsFolder, request.stemCount,
                                                                 request.stemModelFolder, written);
        // The files are listed before the result is checked, so those reported as written are
        // still named when the separation failed.
        for (const auto& file : written)
            std::cout << file << std::endl;
        if (separated.failed())
        {
            std::cerr << "lyrevale_analyse: " << separated.getErrorMessage() << std::endl;
            return 1;
        }
        return 0;
    }

    AudioFileAnalysis analysis;
    const auto outcome = analysis.analyse (audioFile, request);

    // These notes go to stderr, also ahead of a failure, so that stdout carries nothing but the
    // JSON.
    for (const auto& name : analysis.getNotBuilt())
        std::cerr << "lyrevale_analyse: the " << name << " analysis is not built yet" << std::endl;

    if (outcome.failed())
    {
        std::cerr << "lyrevale_analyse: " << outcome.getErrorMessage() << std::endl;
        return 1;
    }

    // When a network input file was requested, stdout stays empty.
    if (request.networkInputFile == juce::File())
        std::cout << analysis.getJson() << std::endl;
    return 0;
}
