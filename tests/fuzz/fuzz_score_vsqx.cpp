// Fuzz target: VSQX scores.
#include "score_fuzz_check.h"

#include "model/VsqxImporter.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Project p;
    TakeEverything chooser;
    checkImported (p, importVsqxData (p, data, size, chooser));
    return 0;
}
