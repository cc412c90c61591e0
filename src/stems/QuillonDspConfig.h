#pragma once

#include <string>

/** The processor DSP's settings as a stem model's metadata "verdanta.cpu_dsp.config" declares them. */
struct QuillonDspConfig
{
    bool profile2 = false; // "p2"; false for "p1"
    int stems = 0;         // 3 or 6
};

/** Reads the metadata text (a JSON object with "version" 2, "profile" "p1" or "p2", "input_name" and
    "output_name" equal to the model's only input and output, "stems" 3 or 6). Throws
    std::runtime_error with "Quillon DSP: " and the first thing wrong.
*/
QuillonDspConfig parseQuillonDspConfig (const std::string& metadata, const std::string& inputName,
                                        const std::string& outputName);
