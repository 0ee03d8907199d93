// Seeds of fuzz_score_midi: files written by the exporter (tempo changes,
// lyrics, several tracks) and the VPR archive (no MIDI file at all).
#include <cstdio>

#include "model/MidiFormat.h"

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: seed_score_midi <corpus folder>\n");
        return 2;
    }

    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    dir.createDirectory();
    constexpr juce::int64 Q = ticksPerQuarterNote;

    Project p;
    p.addTempoMarker (new TempoMarker (2 * Q, 150.0));

    for (int i = 0; i < 6; ++i)
    {
        auto* n = new Note();
        n->onset = i * Q / 2;
        n->duration = Q / 2;
        n->pitch = 60 + i;
        n->lyric = i % 2 == 0 ? "la" : "ri";
        p.getTrack (0)->addNote (n);
    }

    auto* second = new Track();
    auto* n = new Note();
    n->onset = Q / 3;
    second->addNote (n);
    p.insertTrack (second, -1);

    ScoreImportChooser chooser;
    exportMidiFile (p, dir.getChildFile ("seed-two-tracks.mid"), chooser);
    return 0;
}
