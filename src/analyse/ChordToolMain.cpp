// lyrevale_chord_tool: the chord recogniser on one audio file as the chord job runs it, for training
// and evaluating chord models. Prints the chords and the key from them as JSON, or writes the features.
#include "analysis/chords/ChordAnalysisDriver.h"
#include "jobs/AudioFileAnalysis.h"

#include <juce_events/juce_events.h>

#include <iostream>

namespace chord_tool_detail
{
const char* usage = "usage: lyrevale_chord_tool <audio file> [--models <ChordModels file>] [--templates] [--fit]\n"
                    "       lyrevale_chord_tool <audio file> [--models <ChordModels file>] --features <output file>\n"
                    "Prints {\"chords\": [[start, end, label], ...], \"key\": name} (with --templates also the\n"
                    "template classifier's \"templateChords\" and \"templateKey\", with --fit every frame's\n"
                    "[start, fit] of the no-chord rule as \"frameFit\"), or writes every sub-band's\n"
                    "frame chroma to the output file. Without --models the embedded models are used.";

// Builds one [start, end, label] triple per segment, in the order given. Times are rounded to
// whole microseconds, so a start of 1.23456789 becomes 1.234568. No segments give an empty array.
juce::var toVar (const std::vector<ChordClassifier::LabeledSegment>& segments)
{
    juce::Array<juce::var> list;
    for (const auto& s : segments)
        list.add (juce::Array<juce::var> { std::round (s.start * 1.0e6) / 1.0e6, std::round (s.end * 1.0e6) / 1.0e6,
                                           juce::String (s.label) });
    return list;
}
} // namespace chord_tool_detail

int main (int argc, char* argv[])
{
    using namespace chord_tool_detail;
    juce::File audioFile, modelFile, featureFile;
    bool templates = false, fit = false;
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8 (argv[i]);
        // An option's value is taken only when another argument follows, and ++i steps over it. A
        // trailing "--models" therefore falls through to the unexpected-argument branch and ends
        // with exit code 2. Relative paths are resolved against the working directory, while an
        // absolute path stays as it is.
        if (arg == "--models" && i + 1 < argc)
            modelFile = cwd.getChildFile (juce::String::fromUTF8 (argv[++i]));
        else if (arg == "--features" && i + 1 < argc)
            featureFile = cwd.getChildFile (juce::String::fromUTF8 (argv[++i]));
        else if (arg == "--templates")
            templates = true;
        else if (arg == "--fit")
            fit = true;
        else if (arg.startsWith ("-") || audioFile != juce::File())
        {
            // A second audio file lands here too, because the first one has already filled
            // audioFile.
            std::cerr << "unexpected argument \"" << arg << "\"\n" << usage << std::endl;
            return 2;
        }
        else
            audioFile = cwd.getChildFile (arg);
    }
    if (audioFile == juce::File())
    {
        std::cerr << usage << std::endl;
        return 2;
    }

    // Created only once the command line is accepted, so a usage error returns without starting
    // JUCE, and kept alive until main returns.
    const juce::ScopedJuceInitialiser_GUI framework;
    ChordAnalysisDriver driver;
    // From here on outcome holds the first failure. Each later step runs only while it is still
    // ok, which is why signal can be dereferenced below without a null check of its own.
    auto outcome = driver.loadModels (modelFile);

    std::shared_ptr<std::vector<double>> signal;
    if (outcome.wasOk())
        outcome = AudioFileAnalysis::loadAnalysisSignal (audioFile, signal);

    std::vector<double> beats;
    if (outcome.wasOk() && driver.needsBeats())
    {
        // Only an error text counts as a failure. A null result without one leaves beats empty and
        // the analysis goes on.
        juce::String error;
        if (auto found = AudioFileAnalysis::detectBeats (signal, error))
            beats = *found;
        if (error.isNotEmpty())
            outcome = juce::Result::fail (error);
    }

    if (outcome.wasOk())
        outcome = featureFile != juce::File() ? driver.computeFeatures (*signal, beats) : driver.run (*signal, beats);
    if (outcome.wasOk() && featureFile != juce::File())
        outcome = driver.writeFeatures (featureFile);

    // Processing failures end with 1, which keeps them apart from the 2 of a wrong command line.
    if (outcome.failed())
    {
        std::cerr << "lyrevale_chord_tool: " << outcome.getErrorMessage() << std::endl;
        return 1;
    }
    // In feature mode the output file is the whole result, so nothing is printed as JSON.
    if (featureFile != juce::File())
        return 0;

    juce::DynamicObject::Ptr result = new juce::DynamicObject();
    result->setProperty ("chords", toVar (driver.getChords()));
    result->setProperty ("key", juce::String (ChordAnalysisDriver::keyOf (driver.getChords())));
    if (templates)
    {
        const auto found = driver.classifyWithTemplates();
        result->setProperty ("templateChords", toVar (found));
        result->setProperty ("templateKey", juce::String (ChordAnalysisDriver::keyOf (found)));
    }
    // Without a classifier in the driver, "frameFit" is left out even when --fit was given.
    if (const auto* classifier = driver.getClassifier(); fit && classifier != nullptr)
    {
        juce::Array<juce::var> frames;
        const auto starts = classifier->getFrameStarts();
        const auto& fits = classifier->getFrameFit();
        // Stops at the shorter of the two lists, so neither is read past its end. Fits below
        // -10000 are raised to -10000, since JSON has no number for minus infinity.
        for (size_t f = 0; f < starts.size() && f < fits.size(); ++f)
            frames.add (juce::Array<juce::var> { std::round (starts[f] * 1.0e4) / 1.0e4,
                                                 std::round (juce::jmax (-1.0e4, fits[f]) * 1.0e4) / 1.0e4 });
        result->setProperty ("frameFit", frames);
    }
    std::cout << juce::JSON::toString (juce::var (result.get()), true) << std::endl;
    return 0;
}
