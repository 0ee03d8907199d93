// Seed inputs of fuzz_projectfile: saved projects of every part of the
// format, a version-3 file and a single-track (legacy) file.
#include <cstdio>

#include "model/Project.h"

static void write (const juce::File& dir, const char* name, const juce::String& text)
{
    dir.getChildFile (name).replaceWithText (text);
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: seed_projectfile <corpus folder>\n");
        return 2;
    }

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dir.createDirectory();
    constexpr juce::int64 Q = ticksPerQuarterNote;

    Project p;
    // getTrack (0) is used before any addTrack, so the code relies on a new Project already
    // holding a track.
    Track& t = *p.getTrack (0);

    // Four notes a quarter apart, each with the same UTF-8 lyric and a tF0Left of 0, 0.07, 0.14
    // and 0.21; only the third gets a sublib, so both empty and set sublibs are saved.
    for (int i = 0; i < 4; ++i)
    {
        auto* n = new Note();
        n->onset = i * Q;
        n->lyric = juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82"));
        n->properties.tF0Left = 0.07f * (float) i;
        n->properties.sublib = i == 2 ? "soft" : "";
        t.addNote (n);
    }

    t.addGSEvent (new GSEvent());
    t.dbDefaults.lyric = "na";
    t.dbDefaults.tension = 0.5f;
    t.setParameterPoints (loudness, { { 1, 2.0f }, { 2, 2.0f }, { 5, -1.0f } });
    // A tempo change at two quarters, a second meter, a second empty track and an instrumental
    // entry cover the remaining parts of the saved format.
    p.addTempoMarker (new TempoMarker (2 * Q, 90.0));
    p.addTimeSignature (new TimeSignature (1, 3, 8));
    p.addTrack (new Track());
    p.instrumental = { "a.wav", 0.5 };
    write (dir, "project.l7p", p.toJSONString());

    // Hand-written texts: version 3 with per-track parameters, and version 2 with notes,
    // parameters, instrumental and mixer at the top level instead of under tracks.
    write (dir, "v3.l7p", R"({"version": 3, "meter": [{"measure": 0, "beatPerMeasure": 4}], "tempo": [{"position": 0, "beatPerMinute": 120}], "tracks": [{"notes": [{"onset": 0, "duration": 10, "pitch": 60}], "parameters": {"interval": 5512500, "pitchDelta": [{"t": 1, "v": 2.5}, {"t": 4, "v": 0}]}}]})");
    write (dir, "legacy.l7p", R"({"version": 2, "meter": [{"measure": 0, "beatPerMeasure": 3}], "tempo": [{"position": 0, "beatPerMinute": 100}], "notes": [{"onset": 0, "duration": 10, "pitch": 60, "lyric": "a"}], "parameters": {"interval": 5512500, "gender": [{"t": 0, "v": 1}, {"t": 3, "v": 0}]}, "instrumental": {"filename": "b", "offset": 1}, "mixer": {"gainVocalDecibel": -6, "vocalMuted": true}})");
    return 0;
}
