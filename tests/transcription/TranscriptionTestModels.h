#pragma once

#include "support/TestEnvironment.h"
#include "transcription/TranscriptionModels.h"

#include <memory>
#include <string>
#include <vector>

/** A test model made by tools/make_transcription_test_models.py. */
inline juce::File transcriptionTestModel (const char* fileName)
{
    return lyrevale::test::getGeneratedDataDir().getChildFile ("transcription").getChildFile (fileName);
}

/** A model source that answers every resource name with the bytes of one test model and records
    the names it was asked for.
*/
struct TestModelSource
{
    explicit TestModelSource (const char* fileName)
    {
        transcriptionTestModel (fileName).loadFileAsData (*bytes);
    }

    ModelBytesSource source()
    {
        return [bytes = bytes, names = askedNames] (const char* name) {
            names->push_back (name);
            return ModelBytes { bytes->getData(), bytes->getSize() };
        };
    }

    std::shared_ptr<juce::MemoryBlock> bytes = std::make_shared<juce::MemoryBlock>();
    std::shared_ptr<std::vector<std::string>> askedNames = std::make_shared<std::vector<std::string>>();
};
