#pragma once

// The render tests' players: one expression buffer and synthesis source per
// track of a project (on an engine the test loads), and the render run as
// the progress window runs it.
#include "audio/RenderToFileTask.h"

#include <gtest/gtest.h>

#include <functional>

namespace rendertest
{
    class TrackPlayers
    {
    public:
        ~TrackPlayers() { clear(); }

        // A started expression buffer and a source for the track, driving
        // the engine (owned).
        SynthesizerSource& add (Track& track, EngineInstance* engine, double padding)
        {
            engines.add (engine);
            auto* expression = expressions.add (new ExpressionBuffer (&track, 0.005));
            expression->setPitchRange (23, 97);
            expression->start();
            auto* source = sources.add (new SynthesizerSource());
            source->setTrack (&track, expression);
            source->setEngineInstance (engine);
            source->setPitchRange (23, 97);
            source->setSilencePadding (padding);
            return *source;
        }

        void clear()
        {
            for (auto* e : expressions)
                e->stop();

            sources.clear();
            expressions.clear();
            engines.clear();
        }

        // Renders from the start, as the shell does; abortWhen (status,
        // progress reports since the status last changed) answers "Abort".
        RenderResult render (const Project& project, const RenderToFileSettings& s,
                             std::function<bool (const juce::String&, int)> abortWhen = {})
        {
            juce::Array<SynthesizerSource*> list;

            for (auto* source : sources)
            {
                source->setPosition (0.0);
                list.add (source);
            }

            RenderToFileTask task (project, list, s, planRenderTargets (project, s));
            juce::String status;
            int calls = 0;
            RenderToFileTask::Progress progress;
            progress.shouldAbort = [&] { return abortWhen != nullptr && abortWhen (status, calls); };
            progress.setStatus = [&] (const juce::String& text)
            {
                if (text != status)
                    calls = 0;

                status = text;
            };
            progress.setProgress = [&] (double p)
            {
                EXPECT_GE (p, 0.0);
                EXPECT_LE (p, 1.0);
                ++calls;
            };
            return task.run (progress);
        }

        juce::Array<SynthesizerSource*> list() const
        {
            juce::Array<SynthesizerSource*> result;

            for (auto* s : sources)
                result.add (s);

            return result;
        }

        juce::OwnedArray<EngineInstance> engines;
        juce::OwnedArray<ExpressionBuffer> expressions;
        juce::OwnedArray<SynthesizerSource> sources;
    };
}
