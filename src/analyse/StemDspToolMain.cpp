// lyrevale_stem_dsp: the stem engine's processor DSP on one chunk given as raw floats, for the stem
// network's training, whose own features and resynthesis are checked against these.
#include "analyse/RawFloatFiles.h"
#include "stems/QuillonCpuDsp.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace stem_dsp_tool_detail
{
const char* usage =
    "usage: lyrevale_stem_dsp <p1|p2> <3|6> <waveform> <features out> <spectrum out> [<masks> <stems out>]\n"
    "The waveform is one chunk of 2 x 352800 little-endian 32-bit floats (channel 0, then channel 1).\n"
    "Writes the network features [690, 8196] and the mixture spectrum [690, 4100]; with masks\n"
    "[stems, 690, 4100] also the resynthesised stems [stems, 2, 352800], all as raw floats.";
} // namespace stem_dsp_tool_detail

int main (int argc, char* argv[])
{
    using namespace stem_dsp_tool_detail;
    using namespace raw_float_files;
    // The program name is dropped, so args[0] is the profile and args[1] the stem count. Five
    // arguments mean analysis only, seven add the masks and the stems file.
    const std::vector<std::string> args (argv + 1, argv + argc);
    if (args.size() != 5 && args.size() != 7)
    {
        std::cerr << usage << std::endl;
        return 2;
    }

    try
    {
        // std::stoi throws on text that does not start with a number. The handler at the end turns
        // that into a message and exit code 1.
        const int stems = std::stoi (args[1]);
        const std::string metadata = "{\"version\": 2, \"profile\": \"" + args[0] +
                                     "\", \"input_name\": \"features\", \"output_name\": \"masks\", \"stems\": " +
                                     std::to_string (stems) + "}";
        // The metadata and the tensor shapes are given together and name the same tensors and stem
        // count, as a model file would describe itself.
        QuillonCpuDsp dsp (metadata, "features", { 1, QuillonCpuDsp::frameCount, QuillonCpuDsp::featureRowLength },
                           "masks", { 1, stems, QuillonCpuDsp::frameCount, QuillonCpuDsp::maskRowLength });

        std::vector<float> waveform;
        // The file must match exactly: 2 x 352800 floats are 2,822,400 bytes, and a shorter or
        // longer file is refused.
        if (!readFloats (args[2], (size_t) 2 * QuillonCpuDsp::chunkLength, waveform))
        {
            std::cerr << "lyrevale_stem_dsp: the waveform must hold 2 x 352800 floats" << std::endl;
            return 1;
        }
        // The order matters: features() and mixtureSpectrum() are read only after Analyze has
        // succeeded, because || stops at the first failure.
        if (!dsp.Analyze (waveform, {}) || !writeFloats (args[3], dsp.features()) ||
            !writeFloats (args[4], dsp.mixtureSpectrum()))
        {
            std::cerr << "lyrevale_stem_dsp: the features could not be written" << std::endl;
            return 1;
        }

        if (args.size() == 7)
        {
            // The cast comes first so that the product is computed as size_t. Three stems give 3 x
            // 690 x 4100 = 8,487,000 floats.
            const auto count = (size_t) stems * QuillonCpuDsp::frameCount * QuillonCpuDsp::maskRowLength;
            std::vector<float> masks;
            if (!readFloats (args[5], count, masks))
            {
                std::cerr << "lyrevale_stem_dsp: the masks must hold stems x 690 x 4100 floats" << std::endl;
                return 1;
            }
            const int64_t shape[] = { 1, stems, QuillonCpuDsp::frameCount, QuillonCpuDsp::maskRowLength };
            // Runs on the same dsp object that analysed the waveform above, and the shape repeats
            // the mask shape given to its constructor.
            if (!dsp.Synthesize (masks.data(), masks.size(), shape, 4, {}) || !writeFloats (args[6], dsp.output()))
            {
                std::cerr << "lyrevale_stem_dsp: the stems could not be written" << std::endl;
                return 1;
            }
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "lyrevale_stem_dsp: " << e.what() << std::endl;
        return 1;
    }
    return 0;
}
