// Fuzz target: standard MIDI files, every row chosen.
#include "score_fuzz_check.h"

#include "model/MidiFormat.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Project p;
    TakeEverything chooser;
    juce::MemoryInputStream in (data, size, false);
    checkImported (p, importMidiStream (p, in, "la", chooser));
    return 0;
}
