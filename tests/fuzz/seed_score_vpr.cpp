// Seeds of fuzz_score_vpr: the vpr fixtures, and sequences (JSON that the
// target zips itself) full of integers at and beyond the limits of 32 and 64
// bits in every numeric member the reader uses.
#include "seed_scores.h"

int main (int argc, char** argv)
{
    // argv[1] below is read only after this returns 0.
    const int r = copyScoreFixtures (argc, argv, "*.vpr");

    if (r != 0)
        return r;

    // Each string is spliced in raw as JSON number text, so the reader parses it itself; the list
    // covers the 32-bit and 64-bit signed bounds and one past them, 2 to the 64, exponent and
    // fraction forms, and negative zero.
    const char* const numbers[] = {
        "2147483647", "2147483648", "-2147483649", "9223372036854775807", "9223372036854775808",
        "-9223372036854775809", "18446744073709551616", "99999999999999999999999", "1e19", "-0", "480.5", "1e308",
    };

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    int k = 0;

    for (const char* n : numbers)
    {
        const juce::String s (n);
        // Apart from s, only a tempo event value of 12000, a denominator of 4, and a second note
        // at 0 with length 480 and pitch 60 stay fixed, so each sequence still holds one ordinary
        // note.
        const auto json = "{\"masterTrack\": {\"tempo\": {\"global\": {\"isEnabled\": true, \"value\": " + s + "},"
                          " \"events\": [{\"pos\": " + s + ", \"value\": 12000}, {\"pos\": 0, \"value\": " + s + "}]},"
                          " \"timeSig\": {\"events\": [{\"bar\": " + s + ", \"numer\": " + s + ", \"denom\": 4}]}},"
                          " \"tracks\": [{\"name\": \"t\", \"volume\": {\"events\": [{\"value\": " + s + "}]},"
                          " \"panpot\": {\"events\": [{\"value\": " + s + "}]},"
                          " \"parts\": [{\"pos\": " + s + ", \"controllers\": [{\"name\": \"pitchBend\","
                          " \"events\": [{\"pos\": " + s + ", \"value\": " + s + "}]}, {\"name\": \"pitchBendSens\","
                          " \"events\": [{\"pos\": 0, \"value\": " + s + "}]}],"
                          " \"notes\": [{\"pos\": " + s + ", \"duration\": " + s + ", \"number\": " + s + ", \"lyric\": \"a\"},"
                          " {\"pos\": 0, \"duration\": 480, \"number\": 60, \"lyric\": \"b\"}]}]}]}";
        // Files are numbered from seed-integers-0 in list order; each text begins with a brace, so
        // the target zips it as the sequence member.
        dir.getChildFile ("seed-integers-" + juce::String (k++) + ".json").replaceWithText (json);
    }

    return 0;
}
