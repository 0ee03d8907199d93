// Fuzz target: VPR archives. The input is either a whole archive or, when it
// starts with "{", the JSON of the sequence member, zipped here, so that the
// fuzzer also reaches the document reader.
#include "score_fuzz_check.h"

#include "model/VprImporter.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Project p;
    TakeEverything chooser;

    if (size > 0 && data[0] == '{')
    {
        juce::ZipFile::Builder builder;
        // (a date after 1980: the archive writer cannot store earlier ones)
        builder.addEntry (new juce::MemoryInputStream (data, size, true), 0, "Project/sequence.json", juce::Time (2024, 0, 1, 0, 0));
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        juce::String reason;
        const int result = importVprData (p, out.getData(), out.getDataSize(), chooser, &reason);
        checkRefusalSaysWhy (result, reason);
        checkImported (p, result);
        return 0;
    }

    juce::String reason;
    const int result = importVprData (p, data, size, chooser, &reason);
    checkRefusalSaysWhy (result, reason);
    checkImported (p, result);
    return 0;
}
