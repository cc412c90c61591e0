#include "analysis/chords/ScoreMatrixFile.h"

#include "analysis/sections/files/BoundedStreamReader.h"
#include "analysis/sections/files/FileReplacement.h"
#include "analysis/sections/files/TaggedBlockBody.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iostream>

void writeScoreMatrix (const std::string& path, const Block2d<double>& matrix)
{
    RecordBytes record;
    record.putRaw ("blok", 4);
    record.put ((uint16_t) 1);
    appendBlockBody (record, TaggedElementType::doubles, matrix.rows, matrix.cols, matrix.data.data());
    replaceFileWithBytes (path, record.bytes);
}

bool readScoreMatrix (const std::string& path, Block2d<double>& matrix)
{
    std::ifstream stream (path, std::ios::binary);
    if (!stream.is_open())
        return false;

    BoundedStreamReader in (stream);
    char tag[4] {};
    if (in.readBytes (tag, 4) && std::memcmp (tag, "blok", 4) != 0)
        return false;

    uint16_t version = 0;
    if (in.read (version) && readBlockBodyOf (in, TaggedElementType::doubles, matrix))
        return true;

    std::cerr << "ERROR: readScoreMatrix found a truncated or corrupt file: " << path << '\n';
    std::cerr.flush();
    return false;
}

Block2d<double> toScoreBlock (const std::vector<std::vector<double>>& rows)
{
    Block2d<double> block ((int) rows.size(), rows.empty() ? 0 : (int) rows.front().size());
    for (int r = 0; r < block.rows; ++r)
    {
        const auto& row = rows[(size_t) r];
        std::copy_n (row.begin(), std::min ((size_t) block.cols, row.size()), block.getRow (r));
    }
    return block;
}

void writeScoreMatFile (const std::string& basePath, const std::vector<std::vector<double>>& rows)
{
    writeScoreMatrix (basePath + ".scoremat", toScoreBlock (rows));
}

std::vector<int> labelChangeIndices (const std::vector<int>& frameLabels)
{
    std::vector<int> indices;
    if (frameLabels.empty())
        return indices;

    indices.push_back (0);
    for (size_t i = 1; i < frameLabels.size(); ++i)
        if (frameLabels[i] != frameLabels[i - 1])
            indices.push_back ((int) i);

    indices.push_back ((int) frameLabels.size() - 1);
    return indices;
}

std::vector<double> frameIndicesToTimes (const std::vector<int>& frameIndices, double period)
{
    std::vector<double> times;
    times.reserve (frameIndices.size());
    for (int index : frameIndices)
        times.push_back (index * period);
    return times;
}
