#pragma once

#include "model/ExpressionBuffer.h"
#include "panels/CoordinatorBase.h"
#include "ui/TextLayoutCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The painter over the note bars: what belongs to the current track drawn
// on top of them: the pitch curves of the track's expression thread (the
// baseline from the notes and the final curve with the pitch deviation), the
// lyric of every visible note and each note's property hints. It takes no
// mouse clicks. Message thread only; frames are read without waiting (curves
// appear once the expression thread has computed them) and notes as they are
// being edited, never creating a pending-edit copy.
class PianoRollOverlay : public juce::Component,
                         public CoordinatorBase
{
public:
    explicit PianoRollOverlay (Coordinator* coordinator);
    ~PianoRollOverlay() override;

    // The current track and its expression buffer (neither owned); the lyric
    // editor area is cleared.
    void setTrack (Track* currentTrack, ExpressionBuffer* buffer);
    Track* getTrack() const noexcept { return track; }

    // Where the note area's lyric editor is open: lyrics and curves leave it free.
    void setLyricEditorArea (juce::Rectangle<int> area);
    void setLyricEditorArea (int x, int y, int width, int height) { setLyricEditorArea ({ x, y, width, height }); }
    juce::Rectangle<int> getLyricEditorArea() const noexcept { return lyricEditorArea; }

    void setPitchCurvesShown (bool shouldBeShown);
    bool isPitchCurvesShown() const noexcept { return pitchCurvesShown; }

    // Pitch curves are drawn from this many pixels per quarter on.
    static constexpr double minimumPixelsPerQuarterForCurves = 35.0;

    void paint (juce::Graphics&) override;

    // Everything paint may draw for the note as given (its lyric inside the
    // bar, the syllable marks above it, the hint rows below it and the
    // offset bar), in the coordinates of the note area, which the overlay
    // covers. A change of the note is shown by repainting this area for its
    // state before and after. The project converts the offset (null: none).
    static juce::Rectangle<int> getNoteDrawingArea (const Note& note, const Coordinator& coordinator,
                                                    const Project* project);

protected:
    // The frames at the given times, or none unless all are computed; never
    // waits. Tests count the calls.
    virtual std::vector<TimedExpressionFrame> getFramesAt (const std::vector<double>& times) const;

private:
    void paintPitchCurves (juce::Graphics&);
    void paintLyrics (juce::Graphics&);
    void paintHints (juce::Graphics&);

    Track* track = nullptr;
    Project* project = nullptr;
    ExpressionBuffer* expressionBuffer = nullptr;
    juce::Rectangle<int> lyricEditorArea;
    bool pitchCurvesShown = true;
    // The hints repeat a few texts at many places.
    TextLayoutCache hintTexts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollOverlay)
};
