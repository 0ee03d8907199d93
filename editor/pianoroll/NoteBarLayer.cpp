#include "pianoroll/NoteBarLayer.h"

#include "pianoroll/NoteBar.h"
#include "pixels/RgbPixels.h"
#include "pixels/SoftwareFills.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>

NoteBarLayer::NoteBarLayer()
{
    // Presses beside the bars reach the note area.
    setInterceptsMouseClicks (false, true);
    setAlpha (0.0f);
}

NoteBarLayer::~NoteBarLayer()
{
    cancelPendingUpdate();
}

void NoteBarLayer::setBelow (AreaPaint paint, std::function<bool()> isOpaque, juce::Component* under)
{
    paintArea = std::move (paint);
    isAreaOpaque = std::move (isOpaque);
    underlay = under;
    updateCovering();
}

bool NoteBarLayer::shouldCover() const
{
    return covering != Covering::never && paintArea != nullptr && isAreaOpaque != nullptr && isAreaOpaque();
}

void NoteBarLayer::updateCovering()
{
    if (painter.isOpaque() != shouldCover())
        painter.setOpaque (shouldCover());
}

void NoteBarLayer::setCovering (Covering c)
{
    covering = c;
    updateCovering();
}

void NoteBarLayer::handleAsyncUpdate()
{
    updateCovering();
}

NoteBarLayer::Painter::Painter (NoteBarLayer& l)
    : layer (l)
{
    setInterceptsMouseClicks (false, false);
}

void NoteBarLayer::Painter::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();

    // Catches up with a background that changed since the last update.
    if (isOpaque() != layer.shouldCover())
        layer.triggerAsyncUpdate();

    if (! isOpaque())
    {
        paintBars (g, clip, nullptr);
        return;
    }

    // JUCE skips what this opaque painter covers: it paints it. A scaled
    // context is painted directly (edges inside device pixels blend with
    // their coverage), and so are other renderers than the software one
    // (OpenGL would upload the image each frame) and a view of few small
    // bars.
    auto& context = g.getInternalContext();

    if (context.getPhysicalPixelScaleFactor() != 1.0f || clip.isEmpty()
        || ! paintsWithSoftwareRenderer (g)
        || (layer.covering != Covering::always && ! imageIsCheaper (clip)))
    {
        paintBelow (g, clip, nullptr);
        paintBars (g, clip, nullptr);
        return;
    }

    // The image spans the whole painter, so everything is painted at the
    // same coordinates as on the screen; only the clip is painted and
    // copied. Its pixels are RGB: every pixel of the area is opaque, and an
    // RGB image is copied onto the screen's pixels without blending.
    // (One row more than it shows: the blend reads a byte past a pixel.)
    if (canvas.getWidth() < getWidth() || canvas.getHeight() < getHeight() + 1)
        canvas = juce::Image (juce::Image::RGB, juce::jmax (canvas.getWidth(), getWidth()), juce::jmax (canvas.getHeight(), getHeight() + 1),
                              false, juce::SoftwareImageType());

    const auto area = clip.getIntersection (getLocalBounds());

    {
        juce::Graphics cg (canvas);
        cg.reduceClipRegion (area);
        const juce::Image::BitmapData pixels (canvas, juce::Image::BitmapData::readWrite);
        paintBelow (cg, area, &pixels);
        paintBars (cg, area, &pixels);
    }

    g.setOpacity (1.0f);
    g.drawImageAt (canvas.getClippedImage (area), area.getX(), area.getY());
}

bool NoteBarLayer::Painter::imageIsCheaper (juce::Rectangle<int> area) const
{
    juce::int64 covered = 0;

    for (int i = 0; i < layer.getNumChildComponents(); ++i)
    {
        const auto* bar = layer.getChildComponent (i);

        if (bar->isVisible() && bar->getWidth() <= NoteBar::largestCopiedWidth && bar->getNumChildComponents() == 0
            && bar->getAlpha() == 1.0f)
        {
            const auto r = bar->getBounds().getIntersection (area);
            covered += (juce::int64) r.getWidth() * r.getHeight();
        }
    }

    return 2 * covered >= (juce::int64) area.getWidth() * area.getHeight();
}

void NoteBarLayer::Painter::paintBelow (juce::Graphics& g, juce::Rectangle<int> clip, const juce::Image::BitmapData* canvasPixels)
{
    // As JUCE paints the note area below its children, then the underlay.
    // (Painter and area share their origin.)
    if (layer.paintArea != nullptr)
    {
        jassert (getPosition().isOrigin());
        const juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (-getPosition());
        layer.paintArea (g, getPosition().isOrigin() ? canvasPixels : nullptr);
    }

    if (auto* under = layer.underlay; under != nullptr && under->isVisible() && clip.intersects (under->getBounds() - getPosition()))
    {
        const juce::Graphics::ScopedSaveState saved (g);

        if (g.reduceClipRegion (under->getBounds() - getPosition()))
        {
            g.setOrigin (under->getPosition() - getPosition());
            under->paintEntireComponent (g, false);
        }
    }
}

void NoteBarLayer::Painter::paintBars (juce::Graphics& g, juce::Rectangle<int> clip, const juce::Image::BitmapData* canvasPixels)
{
    // The bars JUCE would paint (the visible children meeting the clip; the
    // bars are unclipped), in the layer's order: a pressed bar is brought to
    // the front.
    items.clear();
    int tallest = 0;

    for (int i = 0; i < layer.getNumChildComponents(); ++i)
    {
        auto* child = layer.getChildComponent (i);

        if (! child->isVisible() || ! clip.intersects (child->getBounds()))
            continue;

        items.push_back ({ child->getY(), i, static_cast<NoteBar*> (child), false });
        tallest = juce::jmax (tallest, child->getHeight());
    }

    // Row by row, each row in the layer's order (a counting sort by top
    // edge keeps it). Bars of different rows meet only when two top edges
    // lie closer than the tallest bar; then the layer's order is kept
    // throughout.
    const auto [low, high] = std::minmax_element (items.begin(), items.end(), [] (const Item& a, const Item& b) { return a.y < b.y; });
    bool rowsApart = false;

    if (! items.empty() && (juce::int64) high->y - low->y < (1 << 16))
    {
        const int top = low->y;
        rowStarts.assign ((size_t) (high->y - top) + 2, 0);

        for (const auto& item : items)
            ++rowStarts[(size_t) (item.y - top) + 1];

        rowsApart = true;
        int lastRow = -1;

        for (size_t r = 1; r < rowStarts.size(); ++r)
        {
            if (rowStarts[r] == 0)
                continue;

            if (lastRow >= 0 && (int) r - lastRow < tallest)
                rowsApart = false;

            lastRow = (int) r;
        }

        if (rowsApart)
        {
            std::partial_sum (rowStarts.begin(), rowStarts.end(), rowStarts.begin());
            sorted.resize (items.size());

            for (const auto& item : items)
                sorted[(size_t) rowStarts[(size_t) (item.y - top)]++] = item;

            items.swap (sorted);
        }
    }

    const NoteBar::PaintLook look (*this);

    // The narrow bars that meet no other bar are copied row by row into a
    // strip, which is then blended in one go. Blending a transparent pixel
    // leaves the picture as it was, so the strip changes exactly the pixels
    // the bars' own copies would, however it is ordered among the bars that
    // are painted one by one.
    const bool stripsAllowed = canvasPixels == nullptr && rowsApart && ! items.empty()
                            && g.getInternalContext().getPhysicalPixelScaleFactor() == 1.0f;
    markBarsThatMeet (stripsAllowed);

    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& item = items[i];
        NoteBar* bar = item.bar;

        if (bar->getNumChildComponents() == 0 && bar->getAlpha() == 1.0f)
        {
            // Into the painter's own image: the body blended in place, as
            // paintAt's copy would blend it.
            if (canvasPixels != nullptr)
            {
                if (const auto image = bar->getBodyImage (look); image.isValid())
                {
                    // Only the rows with something to blend.
                    const auto& rows = getBodyRows (image);
                    const auto at = bar->getPosition();
                    RgbPixels::blendImage (*canvasPixels, image, at, clip.getIntersection ({ at.x, at.y + rows.top, image.getWidth(), rows.bottom - rows.top }));
                    continue;
                }
            }

            if (stripsAllowed && ! item.meets)
            {
                if (item.y != stripY)
                    flushStrip (g, clip);

                if (const auto image = bar->getBodyImage (look); image.isValid())
                {
                    stripY = item.y;
                    stripBars.push_back (bar->getBounds());
                    stripImages.push_back (image);
                    continue;
                }
            }

            bar->paintAt (g, look, bar->getPosition());
        }
        else
        {
            // As JUCE paints an unclipped child.
            const juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (bar->getPosition());
            bar->paintEntireComponent (g, false);
        }
    }

    flushStrip (g, clip);
}

void NoteBarLayer::Painter::markBarsThatMeet (bool rowsApart)
{
    // With the rows apart only bars of one row can meet: each run of equal
    // top edges is looked at along x. Otherwise every bar counts as meeting.
    for (auto& item : items)
        item.meets = ! rowsApart;

    if (! rowsApart)
        return;

    for (size_t first = 0; first < items.size();)
    {
        size_t end = first + 1;

        while (end < items.size() && items[end].y == items[first].y)
            ++end;

        byX.clear();

        for (size_t i = first; i < end; ++i)
            byX.push_back (i);

        // Usually in order already (the layer follows the note list).
        if (! std::is_sorted (byX.begin(), byX.end(), [this] (size_t a, size_t b) { return items[a].bar->getX() < items[b].bar->getX(); }))
            std::stable_sort (byX.begin(), byX.end(), [this] (size_t a, size_t b) { return items[a].bar->getX() < items[b].bar->getX(); });

        // Runs of bars linked by overlaps all count as meeting.
        for (size_t k = 0; k < byX.size();)
        {
            size_t runEnd = k + 1;
            int right = items[byX[k]].bar->getRight();

            while (runEnd < byX.size() && items[byX[runEnd]].bar->getX() < right)
                right = juce::jmax (right, items[byX[runEnd++]].bar->getRight());

            if (runEnd - k > 1)
                for (size_t m = k; m < runEnd; ++m)
                    items[byX[m]].meets = true;

            k = runEnd;
        }

        first = end;
    }
}

const NoteBarLayer::Painter::BodyRows& NoteBarLayer::Painter::getBodyRows (const juce::Image& body)
{
    if (auto found = bodyRows.find (body.getPixelData()); found != bodyRows.end())
        return found->second;

    // The bodies of one view are few; a long session's many zooms are not kept.
    if (bodyRows.size() >= 4096)
        bodyRows.clear();

    BodyRows rows;
    rows.body = body;
    const juce::Image::BitmapData in (body, juce::Image::BitmapData::readOnly);
    const int w = in.width, h = in.height;

    auto line = [&in] (int y) { return reinterpret_cast<const juce::PixelARGB*> (in.getLinePointer (y)); };
    auto rowIs = [&] (int y, auto&& test)
    {
        for (int x = 0; x < w; ++x)
            if (! test (line (y)[x]))
                return false;
        return true;
    };

    // The rows with something to blend.
    rows.top = h;
    rows.bottom = 0;

    for (int y = 0; y < h; ++y)
    {
        if (! rowIs (y, [] (juce::PixelARGB p) { return p.getAlpha() == 0; }))
        {
            rows.top = juce::jmin (rows.top, y);
            rows.bottom = y + 1;
        }
    }

    // The longest stretch of equal rows of opaque pixels.
    for (int y = 0; y < h;)
    {
        if (! rowIs (y, [] (juce::PixelARGB p) { return p.getAlpha() == 0xff; }))
        {
            ++y;
            continue;
        }

        int end = y + 1;

        while (end < h && std::memcmp (line (end), line (y), (size_t) w * sizeof (juce::PixelARGB)) == 0)
            ++end;

        if (end - y > rows.solidBottom - rows.solidTop)
        {
            rows.solidTop = y;
            rows.solidBottom = end;
        }

        y = end;
    }

    // That stretch as runs of one colour.
    if (rows.solidBottom > rows.solidTop)
    {
        const auto* p = line (rows.solidTop);

        for (int x = 0; x < w;)
        {
            int end = x + 1;

            while (end < w && p[end].getNativeARGB() == p[x].getNativeARGB())
                ++end;

            rows.runs.push_back ({ x, end - x, p[x].getNativeARGB() });
            x = end;
        }
    }

    return bodyRows.emplace (body.getPixelData(), std::move (rows)).first->second;
}

void NoteBarLayer::Painter::flushStrip (juce::Graphics& g, juce::Rectangle<int> clip)
{
    if (stripBars.empty())
        return;

    // The strip spans the bars within the clip's columns and the rows where
    // they have pixels to blend. The rows where every bar is a stretch of
    // opaque runs are filled with the runs' colours instead: a fill puts
    // exactly the colour there that blending an opaque pixel gives.
    int left = std::numeric_limits<int>::max(), right = std::numeric_limits<int>::min();
    int top = std::numeric_limits<int>::max(), bottom = 0, solidTop = 0, solidBottom = std::numeric_limits<int>::max();

    for (size_t i = 0; i < stripBars.size(); ++i)
    {
        const auto& r = stripBars[i];
        const auto& rows = getBodyRows (stripImages[i]);
        left = juce::jmin (left, r.getX());
        right = juce::jmax (right, r.getRight());
        top = juce::jmin (top, rows.top);
        bottom = juce::jmax (bottom, rows.bottom);
        solidTop = juce::jmax (solidTop, rows.solidTop);
        solidBottom = juce::jmin (solidBottom, rows.solidBottom);
    }

    left = juce::jmax (left, clip.getX());
    right = juce::jmin (right, clip.getRight());

    if (solidBottom <= solidTop)
        solidTop = solidBottom = bottom;

    // Each band [from, to) of the strip's rows is copied, blended and cleared.
    const juce::Range<int> bands[] = { { top, juce::jmax (top, solidTop) }, { juce::jmax (top, solidBottom), juce::jmax (top, bottom) } };

    if (right > left && bottom > top)
    {
        const int width = right - left, height = bottom;

        if (strip.getWidth() < width || strip.getHeight() < height)
            strip = juce::Image (juce::Image::ARGB, juce::jmax (width, strip.getWidth()), juce::jmax (height, strip.getHeight()), true,
                                 juce::SoftwareImageType());

        {
            const juce::Image::BitmapData out (strip, 0, 0, width, height, juce::Image::BitmapData::readWrite);

            for (size_t i = 0; i < stripBars.size(); ++i)
            {
                const auto r = stripBars[i];
                const int x0 = juce::jmax (r.getX(), left), x1 = juce::jmin (r.getRight(), right);

                if (x1 <= x0)
                    continue;

                const juce::Image::BitmapData in (stripImages[i], juce::Image::BitmapData::readOnly);
                jassert (in.pixelFormat == juce::Image::ARGB && in.width == r.getWidth() && in.height == r.getHeight() && r.getY() == stripY);

                for (const auto& band : bands)
                    for (int y = band.getStart(); y < juce::jmin (band.getEnd(), r.getHeight()); ++y)
                        std::memcpy (out.getPixelPointer (x0 - left, y), in.getPixelPointer (x0 - r.getX(), y),
                                     (size_t) (x1 - x0) * sizeof (juce::PixelARGB));
            }
        }

        g.setOpacity (1.0f);

        for (const auto& band : bands)
            if (! band.isEmpty())
                g.drawImageAt (strip.getClippedImage ({ 0, band.getStart(), width, band.getLength() }), left, stripY + band.getStart());

        // Cleared again for the next row.
        const juce::Image::BitmapData out (strip, 0, 0, width, height, juce::Image::BitmapData::writeOnly);

        for (const auto& band : bands)
            for (int y = band.getStart(); y < band.getEnd(); ++y)
                std::memset (out.getLinePointer (y), 0, (size_t) width * sizeof (juce::PixelARGB));
    }

    if (solidBottom > solidTop && right > left)
    {
        for (auto& fill : fills)
            fill.second.clear();

        for (size_t i = 0; i < stripBars.size(); ++i)
        {
            const auto& r = stripBars[i];

            for (const auto& run : getBodyRows (stripImages[i]).runs)
            {
                auto fill = std::find_if (fills.begin(), fills.end(), [&run] (const auto& f) { return f.first == run.argb; });

                if (fill == fills.end())
                    fill = fills.insert (fills.end(), { run.argb, {} });

                fill->second.addWithoutMerging ({ (float) (r.getX() + run.x), (float) (stripY + solidTop), (float) run.width,
                                                  (float) (solidBottom - solidTop) });
            }
        }

        for (const auto& [argb, list] : fills)
        {
            if (! list.isEmpty())
            {
                g.setColour (juce::Colour (argb));
                g.fillRectList (list);
            }
        }
    }

    stripBars.clear();
    stripImages.clear();
}
