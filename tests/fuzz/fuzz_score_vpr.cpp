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
        builder.addEntry (new juce::MemoryInputStream (data, size, true), 0, "Project/sequence.json", juce::Time());
        juce::MemoryOutputStream out;
        builder.writeToStream (out, nullptr);
        checkImported (p, importVprData (p, out.getData(), out.getDataSize(), chooser));
        return 0;
    }

    checkImported (p, importVprData (p, data, size, chooser));
    return 0;
}
