/*
 * Copies the part of the X root window under a component's screen bounds into a JUCE RGB image,
 * pixel by pixel, and saves such a grab as a PNG when an environment variable names a folder. Each
 * grab opens and closes its own display connection, so no X state outlives a call.
 */
#include "support/screengrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lirenta::test
{
juce::Image grabScreen (const juce::Component& component)
{
    auto area = component.getScreenBounds();
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    juce::Image image;

    // An empty area skips the grab and yields an invalid image, but the display is still closed
    // below.
    if (! area.isEmpty())
    {
        if (auto* x = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

            for (int py = 0; py < area.getHeight(); ++py)
                for (int px = 0; px < area.getWidth(); ++px)
                {
                    auto pixel = XGetPixel (x, px, py);
                    image.setPixelAt (px, py, juce::Colour ((juce::uint8) ((pixel & x->red_mask) >> 16),
                                                            (juce::uint8) ((pixel & x->green_mask) >> 8),
                                                            (juce::uint8) (pixel & x->blue_mask)));
                }

            XDestroyImage (x);
        }
    }

    XCloseDisplay (display);
    return image;
}

void saveScreenshot (const juce::Component& component, const juce::String& name)
{
    auto folder = juce::SystemStats::getEnvironmentVariable ("LIRENTA_SCREENSHOT_DIR", {});

    if (folder.isEmpty())
        return;

    auto image = grabScreen (component);
    auto file = juce::File (folder).getChildFile (name + ".png");
    // Deleted first because a JUCE FileOutputStream appends to an existing file instead of
    // replacing it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;

    if (image.isValid() && out.openedOk())
        png.writeImageToStream (image, out);
}
}
