// Fuzz target: SK scores.
#include "score_fuzz_check.h"

#include "model/SkImporter.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Project p;
    // No reason is taken here, so only successful imports are checked.
    checkImported (p, importSkData (p, data, size));
    return 0;
}
