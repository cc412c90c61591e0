#pragma once

#include "analysis/dsp/Block2d.h"

#include <Eigen/Core>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class NoteEventList;

// Tagged analysis feature files: one record per file, a four-character tag and a 16-bit version
// first, then fixed fields and raw little-endian arrays ("vect", "blok", "pspc", "bchr", "noet").
//
// Record writers create the file's folders (a folder that cannot be made throws
// std::filesystem::filesystem_error for "create_directories"), build the record in memory and
// write it through a temporary file that replaces the old file only when complete; a file that
// cannot be written is reported on std::cerr as "ERROR: <writer> failed to write file: <path>".
//
// Readers read into new values and assign the outputs only once the whole record was read: a
// wrong tag returns false silently; a missing file, or one that ends early or stores sizes that
// its remaining bytes cannot hold, is reported on std::cerr and returns false. A wrong element
// type throws std::runtime_error. Versions are read and accepted whatever they are.

/** Writes the four tag bytes and the 16-bit version. */
void writeFileTag (std::ostream& stream, const char* tag, uint16_t version);

/** Reads four bytes and, when they equal the tag, the 16-bit version; false (and nothing more
    read) on another tag or a stream that ends first.
*/
bool readFileTag (std::istream& stream, const char* expectedTag, uint16_t& version);

/** Reads a float block body (element type, rows, cols, cols again, elements) from the stream's
    position. Throws std::runtime_error "data in file is not same as for block!" for another
    element type; false when the stream ends early or the sizes do not fit in what is left.
*/
bool readBlockBody (std::istream& stream, Block2d<float>& block);

/** A "vect" record of floats. */
void WriteVector (const std::string& path, const std::vector<float>& values);

/** A "blok" record with element type 50 (integers are stored as their bit patterns). These block
    writers create no folders and report nothing; an unwritable path leaves no file.
*/
void writeBlockMatrixFile (const std::string& path, const Block2d<float>& block);
void writeBlockMatrixFile (const std::string& path, const Block2d<int32_t>& block);

using RowMajorMatrixXf = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

/** A "blok" record of a float matrix, row by row. */
void writeEigenMatrixFile (const std::string& path, const RowMajorMatrixXf& matrix);

/** A "pspc" pitch-spectrum record: four header values as given, then the spectrum block. */
void WritePitchSpectrum (const std::string& path, const Block2d<float>& spectrum, float framePeriod,
                         float lowestFrequency, float thirdValue, int32_t binResolution);

bool ReadPitchSpectrum (const std::string& path, Block2d<float>& spectrum, float& framePeriod,
                        float& lowestFrequency, float& thirdValue, int32_t& binResolution);

/** A "pspc" chroma record: seconds per row, then the chroma block. */
void WriteChroma (const std::string& path, const Block2d<float>& chroma, float framePeriod);
bool ReadChroma (const std::string& path, Block2d<float>& chroma, float& framePeriod);

/** A "bchr" record: the start time in seconds of every row, then the feature block. */
void WriteBeatChroma (const std::string& path, const Block2d<float>& chroma, const std::vector<double>& rowTimes);
bool ReadBeatSyncChroma (const std::string& path, Block2d<float>& chroma, std::vector<double>& rowTimes);

/** A "noet" record: frames, pitch, amplitude and the per-event data bytes of every event. */
void WriteNoteEvents (const std::string& path, const NoteEventList& list);

/** Replaces the list's events with the record's; times come from the frames at 256 samples per
    frame and 22050 Hz. Throws std::runtime_error "data in file is not float!" for another element
    type. Files of versions below 2 are sorted afterwards.
*/
bool ReadNoteEvents (const std::string& path, NoteEventList& list);
