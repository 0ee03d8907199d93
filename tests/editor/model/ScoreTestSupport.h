/*
 * Shared helpers for the score tests. They locate fixture files in the scores folder of the test
 * data directory and provide a chooser that answers import and export questions from preset
 * fields. They also flatten tracks and curves into plain vectors that gtest can compare and print.
 */
#pragma once

// Helpers of the score import and export tests: fixtures, a scripted
// chooser (Python reference programs: support/runpython.h).
#include <gtest/gtest.h>

#include "model/ScoreFiles.h"
#include "support/runpython.h"

#include <cstdio>
#include <string>
#include "support/testpaths.h"

namespace scoretest
{
    constexpr juce::int64 Q = ticksPerQuarterNote;

    inline juce::File fixture (const char* name)
    {
        return juce::File (LIRENTA_TEST_DATA_DIR).getChildFile ("scores").getChildFile (name);
    }

    inline juce::MemoryBlock fixtureBytes (const char* name)
    {
        juce::MemoryBlock b;
        // A failed load is recorded as a test failure, but the empty block is still returned, so
        // callers go on with no bytes.
        EXPECT_TRUE (fixture (name).loadFileAsData (b)) << name;
        return b;
    }

    // Answers every question as scripted and records what was asked.
    struct ScriptedChooser : ScoreImportChooser
    {
        VprImportOptions vpr;
        VsqxImportOptions vsqx;
        bool useDefaultTicks = true;
        juce::Array<bool> ticks;
        juce::Array<MidiImportTrackInfo> rowsSeen;
        juce::StringArray warnings;
        // Counts the calls for options and track choices; warnings are only collected, not
        // counted.
        int questions = 0;

        VprImportOptions showVprImportOptions() override { ++questions; return vpr; }
        VsqxImportOptions showVsqxImportOptions() override { ++questions; return vsqx; }

        juce::Array<bool> showMidiExportTrackChooser (const Project& p) override
        {
            ++questions;
            // With useDefaultTicks set, the base class's default selection is returned; otherwise
            // the preset ticks are.
            return useDefaultTicks ? ScoreImportChooser::showMidiExportTrackChooser (p) : ticks;
        }

        juce::Array<bool> showMidiImportTrackChooser (const juce::Array<MidiImportTrackInfo>& rows) override
        {
            ++questions;
            // The rows are kept so a test can check what the import offered.
            rowsSeen = rows;
            return useDefaultTicks ? ScoreImportChooser::showMidiImportTrackChooser (rows) : ticks;
        }

        void showWarning (const juce::String& title, const juce::String& message) override
        {
            warnings.add (title + ": " + message);
        }
    };

    inline std::vector<const Note*> notesOf (const Track& t)
    {
        std::vector<const Note*> v;

        for (int i = 0; i < t.notes.size(); ++i)
            v.push_back (t.notes[i]);

        return v;
    }

    // The curve's samples as a flat list of (index, value) pairs.
    inline std::vector<std::pair<int, float>> samples (const ParameterSet::Curve& c)
    {
        return { c.begin(), c.end() };
    }

    // Runs of equal values: (first index, last index, value).
    struct CurveRun { int first, last; float value; };

    inline std::vector<CurveRun> runsOf (const ParameterSet::Curve& c)
    {
        std::vector<CurveRun> runs;

        for (const auto& [i, v] : c)
        {
            // A sample extends the last run only if its index directly follows it and its value is
            // equal; e.g. samples at 0, 1 and 3, all 1, give [0..1]=1 and [3..3]=1.
            if (! runs.empty() && runs.back().last == i - 1 && runs.back().value == v)
                runs.back().last = i;
            else
                runs.push_back ({ i, i, v });
        }

        return runs;
    }

    // Lets EXPECT_EQ compare vectors of runs; the stream operator below prints them when they
    // differ.
    inline bool operator== (const CurveRun& a, const CurveRun& b) { return a.first == b.first && a.last == b.last && a.value == b.value; }

    inline std::ostream& operator<< (std::ostream& os, const CurveRun& r)
    {
        return os << "[" << r.first << ".." << r.last << "]=" << r.value;
    }
}
