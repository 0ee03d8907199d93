// A window of the framework widgets that the editor's look-and-feel draws,
// for looking at a colour scheme, a font scaling and a typeface:
//
//   lirenta_gallery [--scheme FILE.xml] [--font-scaling X] [--screenshot OUT.png]
//
// The window is set up as the editor sets itself up, on a temporary
// application folder: --scheme puts the colour-scheme file in its
// "color-schemes" and loads it by name, --font-scaling is the
// "globalFontScaling" setting, and the installed Noto Sans CJK collection is
// the store's external font (face 0 of the file), so that kana and hanzi
// show. With --screenshot
// the window opens its File menu and its call-out box, renders itself and
// every other window on screen into a PNG with the software renderer, and
// quits.

#include "app/MessageLoop.h"
#include "support/tempfolder.h"
#include "ui/ApplicationServices.h"
#include "ui/CentredTextPropertyComponent.h"
#include "ui/DisplaySetup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

#include <stdlib.h>

namespace
{
// Opens one window of framework widgets styled by the editor's look-and-feel, and with
// --screenshot saves it as a PNG. main parses the options, makes a temporary application folder
// through GalleryFolder, runs the settings, font, scheme and interface steps through
// ApplicationServices, installs the look-and-feel and only then builds GalleryWindow around a
// Gallery. Screenshot, a timer, opens the call-out and File menu, waits, composes the screen with
// renderScreen, writes the file and stops the loop. The constant is the collection GalleryFolder
// links in.
const char* const cjkFontFile = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";

struct Options
{
    juce::File scheme;
    double fontScaling = 1.0;
    juce::File screenshot;
};

// Reads the flags in any order, each taking the next argument; an unknown flag or one with no
// following value fails the whole parse, and a repeated flag keeps its last value.
bool parse (const juce::StringArray& args, Options& options)
{
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        if (arg == "--scheme" && hasValue)
            options.scheme = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else if (arg == "--font-scaling" && hasValue)
            options.fontScaling = args[++i].getDoubleValue();
        else if (arg == "--screenshot" && hasValue)
            options.screenshot = juce::File::getCurrentWorkingDirectory().getChildFile (args[++i]);
        else
            return false;
    }
    // A scaling that is not positive is refused, e.g. "--font-scaling abc" reads as 0.0 and fails.
    return options.fontScaling > 0.0;
}

class Menus : public juce::MenuBarModel
{
public:
    juce::StringArray getMenuBarNames() override { return { "File", "Edit", "View" }; }

    // Only index 0, the File menu, gets the full set: a section header, a ticked and an unticked
    // item, a recent-files submenu with a kana name and a disabled item; Edit and View share Undo
    // and a disabled Redo.
    juce::PopupMenu getMenuForIndex (int index, const juce::String&) override
    {
        juce::PopupMenu menu;
        if (index != 0)
        {
            menu.addItem (1, "Undo");
            menu.addItem (2, "Redo", false);
            return menu;
        }

        juce::PopupMenu recent;
        recent.addItem (20, "Lullaby.lrp");
        recent.addItem (21, "らら.lrp");

        menu.addSectionHeader ("Project");
        menu.addItem (juce::PopupMenu::Item ("New").setID (10).setTicked (false));
        menu.addItem (juce::PopupMenu::Item ("Open...").setID (11));
        menu.addSubMenu ("Open Recent", recent);
        menu.addSeparator();
        menu.addItem (juce::PopupMenu::Item ("Autosave").setID (12).setTicked (true));
        menu.addItem (juce::PopupMenu::Item ("Render to File").setID (13).setEnabled (false));
        return menu;
    }

    // Selecting any item does nothing; the menus are only for looking at.
    void menuItemSelected (int, int) override {}
};

class Page : public juce::Component
{
public:
    // The first section holds two centred-text rows, a toggle and a tempo slider from 40 to 240 in
    // steps of 1; the panel deletes the property components it is given.
    Page()
    {
        auto* lyric = new juce::CentredTextPropertyComponent ("Default Lyric");
        lyric->setText ("la");
        auto* path = new juce::CentredTextPropertyComponent ("Path");
        path->setText ("/tmp/a.wav");
        loop = true;
        tempo = 120.0;
        panel.addSection ("Voice database",
                          { lyric, path,
                            new juce::BooleanPropertyComponent (loop, "Loop", "On"),
                            new juce::SliderPropertyComponent (tempo, "Tempo", 40.0, 240.0, 1.0) });
        // The third argument opens this section closed, and its toggle refers to the same loop
        // value as the visible Loop row, so both rows show one state.
        panel.addSection ("Closed section", { new juce::BooleanPropertyComponent (loop, "Hidden", "On") }, false);
        addAndMakeVisible (panel);
    }

    void resized() override { panel.setBounds (getLocalBounds().reduced (4)); }

private:
    // Declared before panel, so the values are destroyed after the property components that refer
    // to them.
    juce::Value loop, tempo;
    juce::PropertyPanel panel;
};

class Gallery : public juce::Component
{
public:
    Gallery()
    {
        menuBar.setModel (&menus);
        addAndMakeVisible (menuBar);

        addAndMakeVisible (group);
        render.setButtonText ("Render");
        addAndMakeVisible (render);
        loopButton.setButtonText ("Loop");
        loopButton.setClickingTogglesState (true);
        loopButton.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (loopButton);
        snap.setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (snap);
        addAndMakeVisible (disabledToggle);
        disabledToggle.setEnabled (false);

        // Item ids start at 1, so selecting id 1 shows Japanese.
        language.addItemList ({ "Japanese", "Mandarin", "English" }, 1);
        language.setSelectedId (1);
        addAndMakeVisible (language);

        lyricLabel.setFont (juce::Font (22.0f));
        addAndMakeVisible (lyricLabel);
        plainLabel.setFont (juce::Font (15.0f));
        addAndMakeVisible (plainLabel);

        volume.setRange (-60.0, 6.0, 0.1);
        volume.setValue (-6.0);
        volume.setTextBoxStyle (juce::Slider::TextBoxRight, false, 70, 22);
        addAndMakeVisible (volume);
        pan.setRange (-1.0, 1.0, 0.01);
        pan.setValue (0.3);
        pan.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 60, 20);
        addAndMakeVisible (pan);

        // The page colour is read from the look-and-feel when the gallery is built, which is why
        // main installs the look-and-feel before creating the window; the tabs own their three
        // pages and delete them.
        const auto page = getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        tabs.addTab ("General", page, new Page(), true);
        tabs.addTab ("Behaviors", page, new juce::Component(), true);
        tabs.addTab ("Synthesis Engine", page, new juce::Component(), true);
        addAndMakeVisible (tabs);

        callOutTarget.setButtonText ("Tempo...");
        callOutTarget.onClick = [this] { showCallOut(); };
        addAndMakeVisible (callOutTarget);

        setSize (900, 690);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));
    }

    // With the 900 x 690 content, the menu bar takes the top 24 px, a 10 px margin goes all round,
    // and the left column is 380 px wide.
    void resized() override
    {
        auto r = getLocalBounds();
        menuBar.setBounds (r.removeFromTop (24));
        r.reduce (10, 10);

        auto left = r.removeFromLeft (380);

        // The top left stays clear for the File menu when it is open.
        auto band = left.removeFromTop (200).withTrimmedLeft (170);
        // Trimming 170 px from the left leaves a 210 px band (380 - 170) for the two labels.
        lyricLabel.setBounds (band.removeFromTop (50));
        plainLabel.setBounds (band.removeFromTop (30));
        left.removeFromTop (10);

        group.setBounds (left.removeFromTop (250));
        // The rows are inset 14 px at the sides and 22 px top and bottom so they clear the group's
        // border and title; they take 158 of the 206 px left inside.
        auto inGroup = group.getBounds().reduced (14, 22);
        auto row = inGroup.removeFromTop (30);
        render.setBounds (row.removeFromLeft (110));
        row.removeFromLeft (10);
        loopButton.setBounds (row.removeFromLeft (90));
        inGroup.removeFromTop (8);
        snap.setBounds (inGroup.removeFromTop (24).withWidth (220));
        disabledToggle.setBounds (inGroup.removeFromTop (24).withWidth (220));
        inGroup.removeFromTop (8);
        language.setBounds (inGroup.removeFromTop (26).withWidth (200));
        inGroup.removeFromTop (8);
        volume.setBounds (inGroup.removeFromTop (30));

        left.removeFromTop (10);
        auto bottom = left.removeFromTop (110);
        pan.setBounds (bottom.removeFromLeft (110));
        bottom.removeFromLeft (20);
        callOutTarget.setBounds (bottom.removeFromTop (30).withWidth (110));

        // The tabs get the remaining width: 900 - 20 - 380 - 16 = 484 px.
        r.removeFromLeft (16);
        tabs.setBounds (r);
    }

    // Any open call-out is destroyed before the label it shows is replaced, since the box keeps a
    // reference to that label; the new box points at the button's bounds, which are in the
    // gallery's coordinates because the gallery is its parent.
    void showCallOut()
    {
        callOut.reset();
        auto content = std::make_unique<juce::Label> ("callOutText", "Tempo 120 BPM, 4/4");
        content->setJustificationType (juce::Justification::centred);
        content->setSize (180, 50);
        callOutContent = std::move (content);
        callOut = std::make_unique<juce::CallOutBox> (*callOutContent, callOutTarget.getBounds(), this);
    }

    // Index 0 is the File menu of Menus.
    void openFileMenu() { menuBar.showMenu (0); }

    juce::MenuBarComponent& getMenuBar() noexcept { return menuBar; }

    // The call-out is closed and the bar detached from the model before any member is torn down.
    ~Gallery() override
    {
        callOut.reset();
        menuBar.setModel (nullptr);
    }

private:
    Menus menus;
    juce::MenuBarComponent menuBar;
    juce::GroupComponent group { "group", "Voice" };
    juce::TextButton render, loopButton, callOutTarget;
    juce::ToggleButton snap { "Snap to grid" }, disabledToggle { "Disabled option" };
    juce::ComboBox language;
    juce::Label lyricLabel { "lyric", juce::String::fromUTF8 ("らら 啦啦 la") };
    juce::Label plainLabel { "plain", "Label at 15 px" };
    juce::Slider volume { juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight };
    juce::Slider pan { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow };
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    std::unique_ptr<juce::Component> callOutContent;
    std::unique_ptr<juce::CallOutBox> callOut;
};

class GalleryWindow : public juce::DocumentWindow
{
public:
    // The framework's own title bar is used so the look-and-feel draws it too; the window owns its
    // Gallery, resizes to fit it and appears at (20, 20).
    GalleryWindow()
        : DocumentWindow ("Lirenta widget gallery", juce::Colours::black, DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (false);
        setContentOwned (new Gallery(), true);
        setResizable (true, false);
        setTopLeftPosition (20, 20);
        setVisible (true);
    }

    // Valid because the constructor always sets a Gallery as the content.
    Gallery& gallery() { return *static_cast<Gallery*> (getContentComponent()); }

    // Closing stops the dispatch loop instead of deleting the window, which main owns on its
    // stack.
    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};

// Renders the window and every window in front of it (popup menus) into one
// image at their places on screen.
juce::Image renderScreen (juce::Component& window)
{
    // Desktop components listed before the window are skipped; the window and each visible one
    // after it are drawn in list order, later ones over earlier, at their offset from the window's
    // top-left. E.g. window at (20, 20) and a menu at (120, 80): the menu lands at (100, 60).
    // Whatever falls outside the window's size is clipped.
    const auto origin = window.getScreenPosition();
    juce::Image image (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
    juce::Graphics g (image);

    auto& desktop = juce::Desktop::getInstance();
    bool reached = false;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        reached = reached || c == &window;
        if (! reached || ! c->isVisible())
            continue;

        const auto at = c->getScreenPosition() - origin;
        g.drawImageAt (c->createComponentSnapshot (c->getLocalBounds(), true, 1.0f), at.x, at.y);
    }
    return image;
}

class Screenshot : public juce::Timer
{
public:
    Screenshot (GalleryWindow& w, juce::File out) : window (w), file (std::move (out)) {}

    // Ticks come every 250 ms: the first opens the call-out and the File menu, the second and
    // third only give them time to appear, and the fourth, about a second after the start,
    // captures the screen and quits.
    void timerCallback() override
    {
        ++ticks;
        if (ticks == 1)
        {
            window.gallery().showCallOut();
            window.gallery().openFileMenu();
            return;
        }
        if (ticks < 4)
            return;

        stopTimer();
        const auto image = renderScreen (window);
        // FileOutputStream appends to an existing file, so any old file is deleted first.
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        // ok stays false unless the stream opened and the PNG was written; main turns a false into
        // exit status 1.
        ok = out.openedOk() && png.writeImageToStream (image, out);
        out.flush();
        juce::PopupMenu::dismissAllActiveMenus();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    bool ok = false;

private:
    GalleryWindow& window;
    juce::File file;
    int ticks = 0;
};

// A temporary application folder for the gallery's settings store, with the
// colour-scheme file and the installed CJK collection (as the store's default
// external font) in their places; deleted at the end.
class GalleryFolder
{
public:
    // If no folder could be made nothing is set up, and main sees it through exists(). The scheme
    // is copied under its own file name so main can load it by that name without extension, and
    // the collection is linked under the external font's name, replacing an older link; when the
    // font is not in use, main warns after the fonts are initialised.
    explicit GalleryFolder (const Options& options)
        : folder (makeFolder())
    {
        if (! exists())
            return;

        setApplicationFolder (folder);

        if (options.scheme != juce::File())
        {
            auto schemes = folder.getChildFile ("color-schemes");
            schemes.createDirectory();
            options.scheme.copyFileTo (schemes.getChildFile (options.scheme.getFileName()));
        }

        juce::File (cjkFontFile).createSymbolicLink (folder.getChildFile ("NotoSansCJKjp-Regular.otf"), true);
    }

    // The application folder is reset before the folder is removed, so the settings never point at
    // a deleted folder.
    ~GalleryFolder()
    {
        if (! exists())
            return;

        setApplicationFolder ({});
        lirenta::test::removeTemporaryFolder (folder);
    }

    bool exists() const { return folder != juce::File(); }

private:
    // An empty File marks failure: the exception's message is printed and exists() then returns
    // false.
    static juce::File makeFolder()
    {
        try
        {
            return lirenta::test::createTemporaryFolder ("lirenta-gallery-");
        }
        catch (const std::exception& e)
        {
            std::cerr << e.what() << "\n";
            return {};
        }
    }

    juce::File folder;
};
}

int main (int argc, char* argv[])
{
    // Only the arguments after the program name are parsed, decoded as UTF-8.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    Options options;
    if (! parse (args, options))
    {
        std::cerr << "usage: lirenta_gallery [--scheme FILE.xml] [--font-scaling X] [--screenshot OUT.png]\n";
        return 2;
    }

    lirenta::prepareDisplayForWindows();
    juce::ScopedJuceInitialiser_GUI juceRunning;

    // Checked before any folder is made, so a missing scheme file leaves nothing to clean up.
    if (options.scheme != juce::File() && ! options.scheme.existsAsFile())
    {
        std::cerr << "lirenta_gallery: no colour-scheme file " << options.scheme.getFullPathName() << "\n";
        return 1;
    }

    int status = 0;
    {
        // The editor's own start-up path: the store, the font step, the
        // scheme file and the interface settings.
        GalleryFolder folder (options);
        // folder is declared first in this block, so it is destroyed after the services and the
        // window that use it, on the early returns below as well.
        if (! folder.exists())
        {
            std::cerr << "lirenta_gallery: cannot create a temporary folder\n";
            return 1;
        }
        ApplicationServices services;
        services.openSettings();

        // The gallery's --font-scaling is the whole interface factor: the
        // font's own base stays 1 (the lyric base keeps the default 1.2).
        services.setSetting ("externalFontScaling", 1.0);
        services.setSetting ("externalFontLyricScaling", 1.2);
        services.setSetting ("systemFontScaling", 1.0);
        services.setSetting ("systemFontLyricScaling", 1.2);
        services.setSetting ("globalFontScaling", options.fontScaling);

        services.initialiseFonts();
        if (! services.isUsingExternalFont())
            std::cerr << "lirenta_gallery: no " << cjkFontFile << ": the interface font is an installed family\n";

        if (options.scheme != juce::File())
        {
            if (! services.loadColourScheme (options.scheme.getFileNameWithoutExtension()))
            {
                std::cerr << "lirenta_gallery: the colour scheme was not loaded\n";
                return 1;
            }
            // The scheme file's colours arrive with its change message.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }

        // The look-and-feel must be in place before the window is built, since Gallery reads
        // colours from it in its constructor.
        services.applyInterfaceSettings();
        services.installLookAndFeel();

        {
            GalleryWindow window;
            std::unique_ptr<Screenshot> screenshot;
            if (options.screenshot != juce::File())
            {
                screenshot = std::make_unique<Screenshot> (window, options.screenshot);
                // A 250 ms period gives the four-tick timing of Screenshot.
                screenshot->startTimer (250);
            }

            MessageLoop::run();

            // If the window is closed before the fourth tick, ok is still false and the run fails.
            if (screenshot != nullptr && ! screenshot->ok)
            {
                std::cerr << "lirenta_gallery: could not write " << options.screenshot.getFullPathName() << "\n";
                status = 1;
            }
            // Let the menu windows close before the look-and-feel goes.
            juce::PopupMenu::dismissAllActiveMenus();
            // The window is destroyed at the end of this block, before the services and the
            // folder.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        }
    }
    return status;
}
