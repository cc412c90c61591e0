// lyrevale_note_input: what the note extraction job does to the mono 16 kHz samples before the note
// model sees them (the level gate and the scaling to the model's peak), on raw floats, for the note
// network's training, whose own preparation is checked against it.
#include "analyse/RawFloatFiles.h"
#include "transcription/TranscriptionAudio.h"

#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace note_input_tool_detail
{
const char* usage = "usage: lyrevale_note_input <samples in> <samples out>\n"
                    "Both files hold mono 16,000 Hz samples as little-endian 32-bit floats, the latency's zeros\n"
                    "already in front; the output is the note model's input.";

constexpr int hopSize = 384;
constexpr double sampleRate = 16000.0;
} // namespace note_input_tool_detail

int main (int argc, char* argv[])
{
    using namespace note_input_tool_detail;
    if (argc != 3)
    {
        std::cerr << usage << std::endl;
        return 2;
    }

    try
    {
        std::ifstream in (argv[1], std::ios::binary);
        if (!in.is_open())
        {
            std::cerr << "lyrevale_note_input: " << argv[1] << " could not be opened" << std::endl;
            return 1;
        }
        std::vector<float> samples;
        if (!raw_float_files::readAllFloats (in, samples))
        {
            std::cerr << "lyrevale_note_input: " << argv[1] << " is not a whole number of floats" << std::endl;
            return 1;
        }

        prepareNoteSamples (samples, hopSize, 0, sampleRate);

        if (!raw_float_files::writeFloats (argv[2], samples))
        {
            std::cerr << "lyrevale_note_input: " << argv[2] << " could not be written" << std::endl;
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
