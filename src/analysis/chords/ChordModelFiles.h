#pragma once

#include "analysis/chords/ChordFeatureParams.h"
#include "analysis/chords/GaussianMixtureDiagonal.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

// Readers and writers of the chord model files. All binary layouts are little-endian without
// padding; integers are 16-bit, reals 64-bit, magics include their terminating NUL:
//
//   "ChordModels" file:  magic "ChordModels" (12 bytes), int16 version (1 or 2; written as 2).
//       version 2:       int16 header size h (written as 192), h bytes of ChordFeatureParams,
//                        then as many "GMM Models" blocks as the low 16 bits of numSubBands.
//       version 1:       int16 set count, then that many "GMM Models" blocks.
//   "GMM Models" block:  magic "GMM Models" (11 bytes), int16 version 1, int16 record count,
//                        then the "GMM" records.
//   "GMM" record:        magic "GMM" (4 bytes), a 15-byte name (the bytes before the first NUL),
//                        int16 K, int16 reserved (written as 1), K weights, then K times:
//                        int16 D, D means, D variances. 23 + 202 K bytes when D = 12.
//   ".gmmtext" file:     one model set as text: a first line and one word that are skipped, the
//                        mixture count n, then n times a word "prefix:name" (the name is what
//                        follows the first ':', the whole word without one, "N" when empty) and
//                        the mixture's text form (GaussianMixtureDiagonal::readText).
//
// Model files come from disk, so the readers trust nothing in them: every count and size is
// checked against the bytes left in the stream before anything is allocated, a record that
// runs out of bytes is an error (never a model with zeros in it), and a failed read leaves the
// caller's list and record as they were. Errors are written to standard output as "ERROR: "
// lines, which the application keeps in its log. Readers and writers touch only their arguments,
// so any thread may call them.

/** Reads a "ChordModels" file: the header into `params` (version 2) and the model sets appended
    to `sets`. False, with both untouched, when the file cannot be opened or is not a valid file. */
bool ReadChordModelsFromBinaryFile (const std::string& path, std::vector<GmmModelSet>& sets,
                                    ChordFeatureParams& params);

/** As ReadChordModelsFromBinaryFile, from an image in memory, read in place. */
bool ReadChordModelsFromMemory (const void* data, std::size_t size, std::vector<GmmModelSet>& sets,
                                ChordFeatureParams& params);

/** Reads a "ChordModels" file from a seekable stream: on success the header goes into `params`
    and the sets are appended to `sets`; on failure neither changes. Versions other than 1 and 2,
    header sizes outside 0..192 and more sets than the header can weight are refused. */
bool parseChordModels (std::istream& in, ChordFeatureParams& params, std::vector<GmmModelSet>& sets);

/** Reads one "GMM Models" block from a seekable stream; an empty pointer on failure. */
GmmModelSet LoadBinaryModels (std::istream& in);

/** Reads a file holding a single "GMM Models" block; an empty pointer on failure. */
GmmModelSet ReadGmmModelsFromBinaryFile (const std::string& path);

/** Reads one "GMM" record from a seekable stream into `mixture` and precomputes it. False when the
    magic is wrong, a count is negative, the record ends early, its components differ in
    dimension, a variance is not above 0 or a weight, mean or variance is no number; the mixture
    is then to be discarded. */
bool parseGmm (std::istream& in, GaussianMixtureDiagonal& mixture);

/** Reads a ".gmmtext" file. An empty pointer when the file cannot be opened or its mixtures
    cannot be read; a file without a readable mixture count gives an empty set. */
GmmModelSet readGmmText (const std::string& path);

/** Reads the files prefix + "0.gmmtext", prefix + "1.gmmtext", … (count of them) and appends
    their sets to `sets`; at the first that fails, empties `sets` and returns false. */
bool readGmmTextModelSets (const std::string& prefix, int count, std::vector<GmmModelSet>& sets);

/** Writes a "ChordModels" file of version 2: the header bytes, then one block per set. The
    header's numSubBands must equal the number of sets. False only when the file cannot be
    written. Files are written beside the target and replace it once complete. */
bool WriteChordModelsToBinaryFile (const std::string& path, const std::vector<GmmModelSet>& sets,
                                   const ChordFeatureParams::StoredBytes& header);

/** Writes a file holding one "GMM Models" block. */
bool WriteGmmModelsToBinaryFile (const std::string& path, const GmmModelSet& set);

/** Writes one "GMM Models" block (version 1) with every mixture of the set. */
bool writeGmmModels (std::ostream& out, const GmmModelSet& set);

/** Writes one "GMM" record: at most 15 bytes of the name, NUL-padded, K = numComponents,
    reserved 1, the weights and every component's dimension, means and variances. */
bool writeGmm (std::ostream& out, const GaussianMixtureDiagonal& mixture);

/** Writes a set as a ".gmmtext" file whose names carry `namePrefix` ("band0:min7"), with enough
    digits to read back the same doubles. */
bool writeGmmText (const std::string& path, const GmmModelSet& set, const std::string& namePrefix = "gmm");

/** Writes set i to prefix + i + ".gmmtext" with the name prefix "band" + i, the files that
    readGmmTextModelSets reads. */
bool writeGmmTextModelSets (const std::string& prefix, const std::vector<GmmModelSet>& sets);
