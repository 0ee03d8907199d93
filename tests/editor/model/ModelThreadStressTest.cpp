#include <gtest/gtest.h>

#include "model/Project.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <random>
#include <thread>

namespace ModelThreadStressTest_cpp
{

// One thread edits a live project the way the message thread does (notes,
// pending edits, curves, tempo, meter, track fields, the track list) while
// two workers take private single-track copies, extract stretches of notes
// and read ranges under the read locks. Every note the editor writes keeps
// lyric == its pitch as text, so a worker that sees a torn or half-changed
// note notices. Run under ThreadSanitizer in CI.

namespace
{
    constexpr juce::int64 Q = ticksPerQuarterNote;

    void setPitch (Note& n, int pitch)
    {
        n.pitch = pitch;
        n.lyric = juce::String (pitch);
    }

    // Checks a private track: order, index and the editor's invariant.
    void checkPrivateTrack (const Track& t, std::atomic<int>& failures)
    {
        for (int i = 0; i < t.notes.size(); ++i)
        {
            const Note* n = t.notes[i];

            if (n->lyric != juce::String (n->pitch) || n->getPendingEditIfAny() != nullptr)
                ++failures;

            if (i > 0 && t.notes[i - 1]->onset > n->onset)
                ++failures;

            if (! t.notes.findIndicesAt (n->onset).contains (i))
                ++failures;
        }
    }

    struct Editor
    {
        Project& project;
        std::mt19937 rng { 1234 };

        int pick (int n) { return (int) (rng() % (unsigned) n); }

        void step (int s)
        {
            Track* t = project.getTrack (0);
            TimeRange range;

            switch (s % 10)
            {
                case 0: case 1:
                {
                    auto* n = new Note();
                    n->onset = (juce::int64) pick (400) * Q / 4;
                    n->duration = Q / 2 + pick (3) * Q / 8;
                    setPitch (*n, 40 + pick (40));
                    t->addNoteWithRange (n, range);
                    break;
                }
                case 2:
                {
                    // A gesture: change the pending edit under the write lock.
                    const juce::ScopedWriteLock w (t->getNotesLock());

                    if (auto* n = t->notes[pick (juce::jmax (1, t->notes.size()))])
                    {
                        Note* pending = n->getPendingEdit();
                        setPitch (*pending, 40 + pick (40));
                        pending->onset += Q / 8;
                    }

                    break;
                }
                case 3:
                {
                    // End of the gesture: commit and re-sort.
                    const juce::ScopedWriteLock w (t->getNotesLock());

                    if (auto* n = t->notes[pick (juce::jmax (1, t->notes.size()))])
                    {
                        n->commitPendingEdit();
                        t->updateNotePosition (n, range);
                    }

                    break;
                }
                case 4:
                {
                    if (t->notes.size() > 30)
                        t->removeNote (t->notes[pick (t->notes.size())], range);
                    else if (t->notes.size() > 0)
                        t->removeNoteAt (pick (t->notes.size()));

                    break;
                }
                case 5:
                {
                    // Notes and curves changed together (as when curves follow
                    // moved notes): the notes write lock, then the parameters'.
                    const juce::ScopedWriteLock w (t->getNotesLock());

                    if (auto* n = t->notes[0])
                    {
                        n->onset += 1;
                        t->updateNotePosition (n, range);
                    }

                    const juce::int64 a = (juce::int64) pick (2000) * defaultParameterInterval;
                    t->drawParameterLine (pick (numParameterKinds), a, (float) pick (100),
                                          a + pick (200) * defaultParameterInterval, (float) pick (100));
                    break;
                }
                case 6:
                {
                    t->setParameterPoints (pick (numParameterKinds), { { pick (500), 0.0f }, { pick (500), 3.0f } });
                    t->addGSEvent (new GSEvent());

                    if (t->gsEvents.size() > 5)
                        t->removeGSEventAt (0);

                    break;
                }
                case 7:
                {
                    if (project.getNumTempoMarkers() > 4)
                        project.removeTempoMarker (project.getTempoMarker (1 + pick (project.getNumTempoMarkers() - 1)));

                    project.addTempoMarker (new TempoMarker ((juce::int64) (1 + pick (100)) * Q, 40.0 + pick (200)));
                    project.setTempo (project.getTempoMarker (0), 60.0 + pick (120));
                    break;
                }
                case 8:
                {
                    if (project.getNumTimeSignatures() > 3)
                        project.removeTimeSignature (project.getTimeSignature (1));

                    project.addTimeSignature (new TimeSignature (1 + pick (20), 1 + pick (7), 4));
                    project.setMeter (project.getTimeSignature (0), 1 + pick (7), 8);
                    t->setName ("Track " + juce::String (s));
                    TrackMixer m;
                    m.pan = pick (3) - 1;
                    t->setMixer (m);
                    break;
                }
                case 9:
                {
                    if (project.getNumTracks() > 2)
                    {
                        project.removeTrack (2);
                    }
                    else
                    {
                        auto* extra = new Track();
                        extra->addNote (new Note());
                        project.addTrack (extra);
                    }

                    break;
                }
            }
        }
    };
}

TEST (ModelThreadStress, EditsWhileWorkersCopyAndRead)
{
    Project project;
    project.addTrack (new Track());
    Track* live = project.getTrack (0);
    std::atomic<bool> done { false };
    std::atomic<int> failures { 0 };
    std::atomic<int> copies { 0 }, reads { 0 };

    auto copier = [&]
    {
        while (! done.load())
        {
            const auto single = live->createSingleTrackProject();
            const Track* t = single->getTrack (0);
            checkPrivateTrack (*t, failures);

            // The copy is private: its clean-up passes need no other thread.
            single->getTrack (0)->removeConflictingNotes();
            single->getTrack (0)->fillGapsWithRests();

            for (int i = 1; i < single->getNumTempoMarkers(); ++i)
                if (single->getTempoMarker (i - 1)->position >= single->getTempoMarker (i)->position)
                    ++failures;

            if (single->ticksToSeconds (50 * Q) <= single->ticksToSeconds (10 * Q))
                ++failures;

            ++copies;
        }
    };

    auto reader = [&] (unsigned seed)
    {
        std::mt19937 rng (seed);

        while (! done.load())
        {
            const juce::int64 tick = (juce::int64) (rng() % 400) * Q / 4;
            std::unique_ptr<Project> sub;
            double curveSum = 0.0;

            {
                // As the expression thread does: all read locks, lookups,
                // then the extraction (which takes them again, re-entrantly).
                const Track::ScopedReadAll lock (*live);
                const int first = live->findNoteIndexAt (tick);
                const int last = live->findLastNoteIndexAt (tick + Q);
                const TimeRange r = live->notes.getOverlapRange (first);

                if (r.end < r.begin)
                    ++failures;

                sub = live->extractNotesAsProject (first, last + 1);

                for (const auto& kv : live->getParameterCurve (loudness))
                    curveSum += kv.second;
            }

            checkPrivateTrack (*sub->getTrack (0), failures);
            sub->getTrack (0)->removeNotesOutsidePitchRange (23, 97);

            if (curveSum < 0.0)                                        // the editor writes no negative value
                ++failures;

            // The map may change between two calls; each call is consistent.
            (void) project.secondsToTicks (project.ticksToSeconds (tick));

            if (project.getEndTicks() < 0)
                ++failures;

            bool onBar = false;
            int measure = 0;
            project.findMeasureAt (tick, &onBar, &measure);
            (void) live->getName();
            (void) live->getMixer();
            ++reads;
        }
    };

    auto run = std::async (std::launch::async, [&]
    {
        std::thread a (copier), b (reader, 1u), c (reader, 2u);
        Editor editor { project };

        for (int s = 0; s < 4000; ++s)
        {
            editor.step (s);

            if (s % 64 == 0)
                std::this_thread::yield();
        }

        // Let the workers see the final state at least once more.
        const int copiesBefore = copies.load(), readsBefore = reads.load();

        while (copies.load() < copiesBefore + 2 || reads.load() < readsBefore + 2)
            std::this_thread::yield();

        done = true;
        a.join();
        b.join();
        c.join();
    });

    if (run.wait_for (std::chrono::seconds (120)) != std::future_status::ready)
    {
        ADD_FAILURE() << "deadlock: the editor and the workers did not finish";
        std::_Exit (1);
    }

    EXPECT_EQ (failures.load(), 0);
    EXPECT_GT (copies.load(), 0);
    EXPECT_GT (reads.load(), 0);

    // The editor's last state is intact too.
    for (int i = 0; i < live->notes.size(); ++i)
        EXPECT_EQ (live->notes[i]->getEditedState().lyric, juce::String (live->notes[i]->getEditedState().pitch));
}

} // namespace ModelThreadStressTest_cpp
