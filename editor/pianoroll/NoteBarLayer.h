#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <unordered_map>
#include <utility>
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
// Over an opaque background the painter is opaque too and paints what lies
// below it itself: the note area's own paint (background and grid) and the
// underlay, a sibling below the painter, which JUCE then skips. Where the
// context does not scale it paints them, and the bars, into an image of its
// own (kept between frames), blending the bar bodies there in its own loop
// with the renderer's arithmetic, and copies the repainted part to the
// screen in one go. Otherwise, and whenever the background is translucent,
// each paints itself as before.
//
// Layer and painter cover the whole note area; only NoteBars are added to
// the layer. Message thread only.
class NoteBarLayer : public juce::Component,
                     private juce::AsyncUpdater
{
public:
    NoteBarLayer();
    ~NoteBarLayer() override;

    // Paints the bars; the note area adds it just below the layer.
    juce::Component& getPainter() noexcept { return painter; }

    // What lies below the painter: the note area's own paint (given a
    // context with the area's origin, and the pixels of its RGB image at
    // that origin when it paints into the painter's own image), whether its
    // background is opaque now, and the underlay, a sibling just below the
    // painter (or null).
    using AreaPaint = std::function<void (juce::Graphics&, const juce::Image::BitmapData*)>;
    void setBelow (AreaPaint paintArea, std::function<bool()> isAreaOpaque, juce::Component* underlay);

    // Makes the painter opaque exactly when the area's background is (and
    // covering is allowed). The painter also catches up by itself after a
    // frame painted while the two disagreed. Not from a paint call.
    void updateCovering();

    // When the painter covers the area over an opaque background, and when
    // it paints into its own image: never (every component paints itself,
    // as before), when the image is cheaper (the bars it blends itself
    // cover at least half the repainted area: copying a pixel out costs
    // about half of what blending it by its own loop saves), or always
    // where the context does not scale. The last two differ only in speed.
    enum class Covering { never, whenCheaper, always };
    void setCovering (Covering);

private:
    void handleAsyncUpdate() override;
    bool shouldCover() const;

    AreaPaint paintArea;
    std::function<bool()> isAreaOpaque;
    juce::Component* underlay = nullptr;
    Covering covering = Covering::whenCheaper;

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
            bool meets;
        };

        // Where a bar body has pixels to blend, and its longest stretch of
        // equal rows of opaque pixels as runs of one colour.
        struct BodyRows
        {
            struct Run { int x, width; juce::uint32 argb; };

            juce::Image body;
            int top = 0, bottom = 0, solidTop = 0, solidBottom = 0;
            std::vector<Run> runs;
        };

        const BodyRows& getBodyRows (const juce::Image& body);

        // Whether the bars with body images cover at least half the area.
        bool imageIsCheaper (juce::Rectangle<int> area) const;

        // The note area and the underlay below the painter, into g (whose
        // origin is the painter's), and the pixels of g's image if given.
        void paintBelow (juce::Graphics&, juce::Rectangle<int> clip, const juce::Image::BitmapData* canvasPixels);
        // The bars meeting the clip; with canvas pixels given, the bar bodies
        // are blended into them by our own loop.
        void paintBars (juce::Graphics&, juce::Rectangle<int> clip, const juce::Image::BitmapData* canvasPixels);

        // Marks the items whose bars overlap another's.
        void markBarsThatMeet (bool rowsApart);
        // Blends the bars gathered in the strip (of the row at stripY).
        void flushStrip (juce::Graphics&, juce::Rectangle<int> clip);

        NoteBarLayer& layer;
        std::vector<Item> items, sorted;
        std::vector<int> rowStarts;
        std::vector<size_t> byX;

        // The row being gathered: its bars' bounds and bodies, and the strip
        // they are copied into (transparent between uses).
        int stripY = 0;
        std::vector<juce::Rectangle<int>> stripBars;
        std::vector<juce::Image> stripImages;
        juce::Image strip;
        std::unordered_map<const juce::ImagePixelData*, BodyRows> bodyRows;
        std::vector<std::pair<juce::uint32, juce::RectangleList<float>>> fills;

        // What the painter paints into where the context does not scale
        // (the painter's size, reallocated only to grow).
        juce::Image canvas;
    };

    Painter painter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoteBarLayer)
};
