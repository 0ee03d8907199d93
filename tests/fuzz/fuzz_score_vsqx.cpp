// Fuzz target: VSQX scores.
#include "score_fuzz_check.h"

#include "model/VsqxImporter.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Project p;
    // TakeEverything answers the track chooser with true for every row, so every offered track
    // reaches checkImported.
    TakeEverything chooser;
    juce::String reason;
    const int result = importVsqxData (p, data, size, chooser, &reason);
    checkRefusalSaysWhy (result, reason);
    checkImported (p, result);
    return 0;
}
