// Fuzz target: CCS scores.
#include "score_fuzz_check.h"

#include "model/CcsImporter.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Project p;
    checkImported (p, importCcsData (p, data, size));
    return 0;
}
