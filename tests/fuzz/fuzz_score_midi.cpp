// Fuzz target: standard MIDI files, every row chosen.
#include "score_fuzz_check.h"

#include "model/MidiFormat.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    Project p;
    TakeEverythingAndListen chooser;
    juce::MemoryInputStream in (data, size, false);
    const int result = importMidiStream (p, in, "la", chooser);
    // The reason is what follows the first blank line in the newline-joined warnings; when they
    // hold none it is empty, so that refusal aborts.
    checkRefusalSaysWhy (result, chooser.warnings.joinIntoString ("\n").fromFirstOccurrenceOf ("\n\n", false, false));
    checkImported (p, result);
    return 0;
}
