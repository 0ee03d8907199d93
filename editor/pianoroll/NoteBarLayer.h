#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class NoteBar;

// The parent of the note area's bars. Each bar stays a component of its own,
// so it takes the mouse, the keyboard and its lyric editor, but the bars are
// painted together: the layer is fully transparent, which makes JUCE skip it
// and all its children when painting, and its painter, a sibling placed just
// below it, paints every visible bar in one pass. That spares the graphics
// state JUCE saves and restores twice for each child and the look each bar
// would work out again, and lets the bars be painted row by row, which keeps
// the pixels being written in the cache. The pixels are those JUCE paints
// for the children one by one: a bar with its lyric editor open is painted
// by JUCE's own call, and the order changes only between bars that do not
// meet.
//
// Layer and painter cover the whole note area; only NoteBars are added to
// the layer. Message thread only.
class NoteBarLayer : public juce::Component
{
public:
    NoteBarLayer();
    ~NoteBarLayer() override;

    // Paints the bars; the note area adds it just below the layer.
    juce::Component& getPainter() noexcept { return painter; }

private:
    class Painter : public juce::Component
    {
    public:
        explicit Painter (NoteBarLayer& l);
        void paint (juce::Graphics&) override;

    private:
        struct Item
        {
            int y, order;
            NoteBar* bar;
        };

        NoteBarLayer& layer;
        std::vector<Item> items, sorted;
        std::vector<int> rowStarts;
    };

    Painter painter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteBarLayer)
};
