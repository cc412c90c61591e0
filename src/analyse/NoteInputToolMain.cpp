// lyrevale_note_input: what the note extraction job does to the mono 16 kHz samples before the note
// model sees them (the level gate and the scaling to the model's peak), or with --drums what the
// drum transcription does to mono 44.1 kHz samples (the level gate and the loudness normalisation),
// on raw floats, for the networks' training, whose own preparation is checked against it.
#include "analyse/RawFloatFiles.h"
#include "transcription/DrumProcessor.h"
#include "transcription/TranscriptionAudio.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace note_input_tool_detail
{
const char* usage = "usage: lyrevale_note_input [--drums] <samples in> <samples out>\n"
                    "Both files hold mono 16,000 Hz samples as little-endian 32-bit floats, the latency's zeros\n"
                    "already in front; the output is the note model's input. With --drums they hold mono\n"
                    "44,100 Hz samples and the output is the drum model's input.";

constexpr int hopSize = 384;
constexpr double sampleRate = 16000.0;
} // namespace note_input_tool_detail

int main (int argc, char* argv[])
{
    using namespace note_input_tool_detail;
    const auto drums = argc == 4 && std::string (argv[1]) == "--drums";
    if (argc != (drums ? 4 : 3))
    {
        std::cerr << usage << std::endl;
        return 2;
    }
    const char* const inPath = argv[drums ? 2 : 1];
    const char* const outPath = argv[drums ? 3 : 2];

    try
    {
        std::ifstream in (inPath, std::ios::binary);
        if (!in.is_open())
        {
            std::cerr << "lyrevale_note_input: " << inPath << " could not be opened" << std::endl;
            return 1;
        }
        std::vector<float> samples;
        if (!raw_float_files::readAllFloats (in, samples))
        {
            std::cerr << "lyrevale_note_input: " << inPath << " is not a whole number of floats" << std::endl;
            return 1;
        }

        if (drums)
            DrumProcessor::prepareInput (samples);
        else
            prepareNoteSamples (samples, hopSize, 0, sampleRate);

        if (!raw_float_files::writeFloats (outPath, samples))
        {
            std::cerr << "lyrevale_note_input: " << outPath << " could not be written" << std::endl;
            return 1;
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "lyrevale_note_input: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
