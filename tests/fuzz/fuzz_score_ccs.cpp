// Fuzz target: CCS scores.
#include "score_fuzz_check.h"

#include "model/CcsImporter.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Project p;
    juce::String reason;
    const int result = importCcsData (p, data, size, &reason);
    // Aborts when importFailed comes with a blank reason; the project itself is checked only on
    // importSucceeded.
    checkRefusalSaysWhy (result, reason);
    checkImported (p, result);
    return 0;
}
