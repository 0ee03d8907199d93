// Fuzz target: UST scores (any bytes, any text encoding).
#include "score_fuzz_check.h"

#include "model/UstFormat.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Project p;
    juce::String reason;
    const int result = importUstData (p, juce::MemoryBlock (data, size), &reason);
    checkRefusalSaysWhy (result, reason);
    checkImported (p, result);
    return 0;
}
