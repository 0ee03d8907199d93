// Small builders shared by the expression tests: notes placed in seconds on
// a project's tempo map, and a buffer whose computation a test can run on
// its own thread.
#pragma once

#include "model/ExpressionBuffer.h"

#include <functional>

namespace expression_fixtures
{
    // A note from start to end seconds (on the track's project tempo map),
    // given properties by edit; the track takes it.
    inline Note* addNoteSeconds (Track& track, double start, double end, int pitch,
                                 const std::function<void (NoteProperties&)>& edit = {})
    {
        const Project* p = track.getProject();
        auto* n = new Note();
        n->onset = p->secondsToTicks (start);
        n->duration = p->secondsToTicks (end) - n->onset;
        n->pitch = pitch;
        n->lyric = "la";

        if (edit)
            edit (n->properties);

        track.addNote (n);
        return n;
    }

    // A buffer that lets the test run the frame computation directly.
    struct DirectBuffer : ExpressionBuffer
    {
        using ExpressionBuffer::ExpressionBuffer;
        using ExpressionBuffer::computeFrames;

        std::vector<ExpressionFrame> all()
        {
            std::vector<ExpressionFrame> out;

            for (const auto& f : copyFrames (0.0, 1.0e6))
                out.push_back (f.frame);

            return out;
        }
    };
}
