#pragma once

// Measuring rendered audio in the audio tests: shell commands, Praat's
// measuring script of the singing tests (tests/engine/voice/measure.praat)
// and sox's channel levels.
#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include "support/testpaths.h"

namespace audiomeasure
{
    inline std::string run (const std::string& command)
    {
        std::string out;
        FILE* p = popen ((command + " 2>&1").c_str(), "r");

        if (p == nullptr)
            return out;

        char buf[512];

        while (fgets (buf, sizeof (buf), p) != nullptr)
            out += buf;

        pclose (p);
        return out;
    }

    struct Interval
    {
        double f0 = 0.0;
        int voiced = 0, total = 0;
    };

    struct Measured
    {
        std::vector<Interval> intervals;
        std::vector<std::pair<double, double>> track;   // time, F0 (0: unvoiced)
    };

    // The singing tests' measuring script on a mono WAV file and the query intervals.
    inline Measured measure (const juce::File& wav, const std::vector<std::pair<double, double>>& queries)
    {
        const auto queryFile = wav.withFileExtension ("queries");
        juce::String text;

        for (const auto& q : queries)
            text << juce::String (q.first, 6) << " " << juce::String (q.second, 6) << "\n";

        queryFile.replaceWithText (text);
        const auto out = run ("praat --run '" + std::string (LIRENTA_SOURCE_DIR) + "/tests/engine/voice/measure.praat' '"
                              + wav.getFullPathName().toStdString() + "' '" + queryFile.getFullPathName().toStdString()
                              + "' 5500");
        Measured m;

        for (const auto& line : juce::StringArray::fromLines (out))
        {
            Interval iv;
            double t0, t1, f1, f2, t, f;

            if (std::sscanf (line.toRawUTF8(), "T %lf %lf", &t, &f) == 2)
                m.track.push_back ({ t, f });
            else if (std::sscanf (line.toRawUTF8(), "%lf %lf %lf %d %d %lf %lf", &t0, &t1, &iv.f0, &iv.voiced,
                                  &iv.total, &f1, &f2) == 7)
                m.intervals.push_back (iv);
            else if (line.isNotEmpty())
                ADD_FAILURE() << "praat: " << line;
        }

        EXPECT_EQ (m.intervals.size(), queries.size()) << out;
        return m;
    }

    // sox's RMS amplitude of one channel of a WAV file.
    inline double rmsOfChannel (const juce::File& wav, int channel)
    {
        const auto out = run ("sox '" + wav.getFullPathName().toStdString() + "' -n remix " + std::to_string (channel)
                              + " stat");
        const auto line = juce::StringArray::fromLines (out).joinIntoString ("\n")
                              .fromFirstOccurrenceOf ("RMS     amplitude:", false, false);
        EXPECT_TRUE (line.isNotEmpty()) << out;
        return line.trim().getDoubleValue();
    }

    // soxi's answer for one option (-r rate, -c channels, -b bits, -s
    // samples, -D seconds, -t type).
    inline juce::String soxi (const juce::File& f, const char* option)
    {
        return juce::String (run (std::string ("soxi ") + option + " '" + f.getFullPathName().toStdString() + "'")).trim();
    }
}
