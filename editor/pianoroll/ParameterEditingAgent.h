#pragma once

#include "model/EditingRecord.h"

// Undoes and redoes the parameter edits of every parameter panel and tells
// the piano roll which track to show and which stretch of it changed.
// Message thread only.
class ParameterEditingAgent : public EditingRecord::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // Samples in this range of ticks changed.
        virtual void parameterRangeChanged (TimeRange) {}
        // The track of an undone or redone record should become current.
        virtual void parameterTrackSelected (int /*trackIndex*/) {}
    };

    ParameterEditingAgent() = default;
    explicit ParameterEditingAgent (Project* p) noexcept : project (p) {}

    // A record whose track is no longer in the project is skipped: no track
    // switch, no report.
    void undoEditingRecord (const EditingRecord&) override;
    void redoEditingRecord (const EditingRecord&) override;

    Listener* listener = nullptr;
    Project* project = nullptr;

private:
    void apply (const EditingRecord&, bool redo);
};
