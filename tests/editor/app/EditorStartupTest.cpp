// The editor as it starts: the command line's file, the window caption, the
// settings that shape the window and the timer, the colour scheme and the
// interface font.

#include "RunningEditor.h"

#include "ui/ModalShow.h"
#include "voicedb/VoiceDatabaseList.h"
#include "support/testpaths.h"

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>
#include <string>
#endif

namespace EditorStartupTest_cpp
{

using namespace lirenta::test;

namespace
{
// Records every alert shown and answers it with its first button.
struct AlertRecorder
{
    juce::StringArray shown;    // "title / message"

    ModalShow::ScopedHandler handler { [this] (ModalShow::Request& r)
    {
        if (r.kind == ModalShow::Kind::alert)
            shown.add (r.alert->getName() + " / " + ModalShow::getAlertMessage (*r.alert));
        return 1;
    } };
};

#if defined(__SANITIZE_ADDRESS__)
// Mesa unloads its driver (and LLVM with it) before the leak check, which
// could then not name the library that tools/lsan.supp names: each loaded GL
// library is opened once more and never closed.
void keepGlLibrariesLoaded()
{
    dl_iterate_phdr ([] (dl_phdr_info* info, size_t, void*)
    {
        const std::string name = info->dlpi_name != nullptr ? info->dlpi_name : "";
        if (name.find ("libLLVM") != std::string::npos || name.find ("_dri.so") != std::string::npos)
            dlopen (name.c_str(), RTLD_NOW | RTLD_NOLOAD);
        return 0;
    }, nullptr);
}
#else
void keepGlLibrariesLoaded() {}
#endif

// Restores the working directory.
struct ScopedWorkingDirectory
{
    explicit ScopedWorkingDirectory (const juce::File& dir) { dir.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingDirectory() { previous.setAsCurrentWorkingDirectory(); }
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
};
}

//==============================================================================
// A relative path on the command line counts from the working directory; the
// file opens once the window is up, as a modified project named in the
// caption, and enters the recent files.
TEST (EditorStartup, TheArgumentOpensAsTheWholeProject)
{
    RunningEditor editor;
    auto copy = editor.folder.getChildFile ("songs/demo.l7p");
    copy.getParentDirectory().createDirectory();
    ASSERT_TRUE (demoProject().copyFileTo (copy));

    ScopedWorkingDirectory cwd (editor.folder.getChildFile ("songs"));
    ASSERT_TRUE (editor.start ({ "demo.l7p" }));

    EXPECT_EQ (editor.app->getFileToOpen(), copy.getFullPathName());
    auto& project = editor.main().getProject();
    ASSERT_EQ (project.getNumTracks(), 1);
    EXPECT_EQ (project.getTrack (0)->getDbName(), "Lirenta Demo English");
    EXPECT_EQ (project.filePath, copy.getFullPathName());
    EXPECT_EQ (editor.window().getName(), "Lirenta Editor - demo");
    EXPECT_TRUE (editor.main().isModified());
    EXPECT_EQ (editor.app->getRecentFiles(), juce::StringArray (copy.getFullPathName()));
}

// Without arguments the default project stays: untitled and unmodified.
TEST (EditorStartup, WithoutArgumentsTheDefaultProjectStays)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());

    EXPECT_EQ (editor.window().getName(), "Lirenta Editor");
    EXPECT_EQ (editor.main().getProject().getNumTracks(), 1);
    EXPECT_FALSE (editor.main().isModified());
    EXPECT_TRUE (editor.app->getRecentFiles().isEmpty());
}

// A start-up file that cannot be read shows which file and why, and the
// default project stays; a file of no known type changes nothing and says
// nothing.
TEST (EditorStartup, AnUnreadableArgumentShowsInvalidInput)
{
    const auto future = demoProject().loadFileAsString().replace ("\"version\": 7", "\"version\": 10");
    ASSERT_TRUE (future.contains ("\"version\": 10"));

    struct Case { const char* name; juce::String contents; const char* alert; };
    const Case cases[] = {
        { "missing.l7p", {}, "Invalid Input / Failed to load the file.\n\nFILE: there is no such file." },
        { "corrupt.l7p", "{\"version\": 7, \"tracks\": [",
          "Invalid Input / Failed to load the file.\n\nFILE, line 1, column 27: it is no JSON text: invalid value." },
        { "future.l7p", future, "Invalid Input / Version not supported.\n\nFILE: its version is 10; this editor reads versions up to 9." },
        { "broken.json", "{\"version\": 7}", "Invalid Input / Invalid data structure.\n\nFILE: it has no \"meter\"." },
        { "broken.ust", "no sections",
          "Invalid Input / Failed to parse the UST file.\n\nLine 1 holds no section header (such as [#0000]): this is no UST file." },
        { "cut.ust", "[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=a\nNoteNum=6",
          "Invalid Input / Failed to parse the UST file.\n\nLine 6: the last line, \"NoteNum=6\", is cut short." },
        { "empty.mid", "MThd", "Invalid Input / Failed to parse the MIDI file.\n\nByte 4: the file ends inside its header." },
        { "notes.txt", "la la la", "" },
    };

    for (auto& k : cases)
    {
        RunningEditor editor;
        auto file = editor.folder.getChildFile (k.name);
        if (k.contents.isNotEmpty())
            writeFile (file, k.contents);

        AlertRecorder alerts;
        ASSERT_TRUE (editor.start ({ file.getFullPathName() })) << k.name;

        EXPECT_EQ (alerts.shown.joinIntoString ("|"), juce::String (k.alert).replace ("FILE", file.getFullPathName())) << k.name;
        EXPECT_EQ (editor.window().getName(), "Lirenta Editor") << k.name;
        EXPECT_EQ (editor.main().getProject().getNumTracks(), 1) << k.name;
        EXPECT_EQ (editor.main().getProject().getTrack (0)->getDbName(), "") << k.name;
        EXPECT_FALSE (editor.main().isModified()) << k.name;
        EXPECT_TRUE (editor.app->getRecentFiles().isEmpty()) << k.name;
    }
}

// A project file that loads only in part opens with a warning that names
// what was left out; the part that loads is open behind it.
TEST (EditorStartup, AProjectLoadedInPartSaysWhatWasLeftOut)
{
    RunningEditor editor;
    const auto demo = demoProject().loadFileAsString();
    const auto damaged = demo.replaceFirstOccurrenceOf ("\"duration\"", "\"durAtion\"");
    ASSERT_NE (damaged, demo);
    auto file = writeFile (editor.folder.getChildFile ("damaged.l7p"), damaged);

    AlertRecorder alerts;
    ASSERT_TRUE (editor.start ({ file.getFullPathName() }));

    EXPECT_EQ (alerts.shown, juce::StringArray ("Project Loaded in Part / The file was loaded only in part."
                                                " Left out: 1 note that could not be read.\n\n"
                                                "Track 1, note 1: it has no \"duration\"."));
    Project whole;
    ASSERT_EQ (whole.loadFromFile (demoProject(), "la"), Project::loadOk);
    EXPECT_EQ (editor.main().getProject().getTrack (0)->notes.size(), whole.getTrack (0)->notes.size() - 1);

    // Opening the whole file afterwards says nothing.
    alerts.shown.clear();
    editor.main().importFile (demoProject());
    EXPECT_TRUE (alerts.shown.isEmpty());

    // A project that ends early: the part before the end opens, and the
    // warning says where the text that was not read begins.
    const int end = demo.indexOf ("], \"instrumental\"");
    ASSERT_GT (end, 0);
    const auto closed = writeFile (editor.folder.getChildFile ("closed.l7p"), demo.substring (0, end) + "]}" + demo.substring (end));
    alerts.shown.clear();
    editor.main().importFile (closed);
    EXPECT_EQ (alerts.shown, juce::StringArray ("Project Loaded in Part / The file was loaded only in part."
                                                " Left out: the text after the end of the project.\n\n"
                                                "Line 1, column " + juce::String (end + 3) + ": text follows the end of the project; it was not read."));
    EXPECT_EQ (editor.main().getProject().getTrack (0)->notes.size(), whole.getTrack (0)->notes.size());
}

// The caption names the project file without its last extension.
TEST (EditorStartup, TheCaptionNamesTheProjectFile)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());

    struct Case { const char* path; const char* caption; };
    for (auto k : { Case { "/songs/my.song.l7p", "Lirenta Editor - my.song" },
                    Case { "/songs/song", "Lirenta Editor - song" },
                    Case { "/my.songs/song", "Lirenta Editor - song" },
                    Case { "relative.l7p", "Lirenta Editor - relative" },
                    Case { "", "Lirenta Editor" } })
    {
        editor.main().getProject().filePath = k.path;
        editor.app->updateWindowCaption();
        EXPECT_EQ (editor.window().getName(), k.caption) << k.path;
    }

    // Through the import of a real file as well.
    auto file = editor.folder.getChildFile ("my.song.l7p");
    ASSERT_TRUE (demoProject().copyFileTo (file));
    editor.main().importFile (file);
    EXPECT_EQ (editor.window().getName(), "Lirenta Editor - my.song");
}

// A project read in replace mode counts as modified even when it came from
// a project file, and a foreign score arrives untitled.
TEST (EditorStartup, ImportReplacesTheProjectAsModified)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());

    auto ust = writeFile (editor.folder.getChildFile ("take.ust"),
                          "[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=la\nNoteNum=60\n[#TRACKEND]\n");
    editor.main().importFile (ust);
    EXPECT_EQ (editor.main().getProject().filePath, "");
    EXPECT_EQ (editor.window().getName(), "Lirenta Editor");
    EXPECT_TRUE (editor.main().isModified());
    EXPECT_TRUE (editor.app->getRecentFiles().isEmpty());
    ASSERT_EQ (editor.main().getProject().getNumTracks(), 1);
    EXPECT_EQ (editor.main().getProject().getTrack (0)->notes.size(), 1);

    // A failed read afterwards keeps what is open.
    AlertRecorder alerts;
    const auto bad = writeFile (editor.folder.getChildFile ("bad.l7p"), "not json");
    editor.main().importFile (bad);
    EXPECT_EQ (alerts.shown, juce::StringArray ("Invalid Input / Failed to load the file.\n\n" + bad.getFullPathName()
                                                + ", line 1, column 2: it is no JSON text: invalid value."));
    EXPECT_EQ (editor.main().getProject().getTrack (0)->notes.size(), 1);
    EXPECT_TRUE (editor.main().isModified());
}

// The piano roll fills the main window and holds the document: the start-up
// request hands it its panels; an import rebuilds its tracks' state and
// shows the new notes.
TEST (EditorStartup, ThePianoRollHoldsAndShowsTheDocument)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());
    auto& roll = editor.main().getPianoRoll();
    EXPECT_EQ (roll.getBounds(), editor.main().getLocalBounds());
    EXPECT_EQ (&roll.getProject(), &editor.main().getProject());
    EXPECT_NE (roll.getMixerComponent(), nullptr);
    EXPECT_NE (roll.getNotePropertyPanel(), nullptr);

    auto ust = writeFile (editor.folder.getChildFile ("two.ust"),
                          "[#SETTING]\nTempo=120\n[#0000]\nLength=480\nLyric=la\nNoteNum=60\n"
                          "[#0001]\nLength=480\nLyric=li\nNoteNum=62\n[#TRACKEND]\n");
    editor.main().importFile (ust);
    EXPECT_EQ (roll.getNoteArea().getNumNoteBars(), 2);
    EXPECT_EQ (roll.getNumExpressionBuffers(), editor.main().getProject().getNumTracks());
    EXPECT_EQ (editor.main().getExpressionBuffer (0)->getTrack(), editor.main().getProject().getTrack (0));
    EXPECT_TRUE (roll.isModified());
}

//==============================================================================
// The playhead timer runs at "playheadRefreshRate" held within 12..60 Hz.
TEST (EditorSettings, ThePlayheadRateIsHeldWithin12To60)
{
    struct Case { const char* stored; int hz; };
    for (auto k : { Case { "5", 12 }, Case { "100", 60 }, Case { "40", 40 }, Case { "", 12 }, Case { "fast", 12 },
                    Case { "-30", 12 } })
    {
        RunningEditor editor;
        editor.writeSettings ({ { "playheadRefreshRate", k.stored } });
        ASSERT_TRUE (editor.start()) << k.stored;
        EXPECT_EQ (editor.main().getPlayheadRefreshRate(), k.hz) << k.stored;
    }
}

// Only "1" puts the window on top, at the start as at a change.
TEST (EditorSettings, OnlyOneMakesTheWindowAlwaysOnTop)
{
    struct Case { const char* stored; bool onTop; };
    for (auto k : { Case { "1", true }, Case { "true", false }, Case { "0", false }, Case { "yes", false } })
    {
        RunningEditor editor;
        editor.writeSettings ({ { "alwaysOnTop", k.stored } });
        ASSERT_TRUE (editor.start()) << k.stored;
        EXPECT_EQ (editor.window().isAlwaysOnTop(), k.onTop) << k.stored;
    }

    RunningEditor editor;
    ASSERT_TRUE (editor.start());
    for (auto k : { Case { "1", true }, Case { "true", false }, Case { "1", true }, Case { "", false } })
    {
        editor.app->setSetting ("alwaysOnTop", juce::String (k.stored));
        runMessageLoop (50);
        EXPECT_EQ (editor.window().isAlwaysOnTop(), k.onTop) << k.stored;
    }
}

// "enableOpenGLGUIRenderer" "1" renders the window through OpenGL (Mesa's
// software renderer under a virtual X server); a change detaches it.
TEST (EditorSettings, OpenGLRendererAttachesWhenEnabled)
{
    {
        RunningEditor editor;
        editor.writeSettings ({ { "enableOpenGLGUIRenderer", "1" } });
        ASSERT_TRUE (editor.start());

        auto* context = editor.app->getOpenGLContext();
        ASSERT_NE (context, nullptr);
        EXPECT_TRUE (context->isAttached());
        EXPECT_EQ (context->getTargetComponent(), &editor.window());

        // The context works: its render thread runs GL calls.
        std::atomic<bool> ran { false };
        juce::String renderer;
        context->executeOnGLThread ([&] (juce::OpenGLContext&)
        {
            using namespace juce::gl;
            if (auto* name = glGetString (GL_RENDERER))
                renderer = reinterpret_cast<const char*> (name);
            ran = true;
        }, false);
        ASSERT_TRUE (runMessageLoopUntil ([&] { return ran.load(); }, 10000)) << "no OpenGL context came up";
        EXPECT_TRUE (renderer.isNotEmpty());
        keepGlLibrariesLoaded();

        editor.app->setSetting ("enableOpenGLGUIRenderer", "0");
        runMessageLoop (50);
        EXPECT_FALSE (context->isAttached());
    }

    for (auto* stored : { "", "0" })
    {
        RunningEditor editor;
        editor.writeSettings ({ { "enableOpenGLGUIRenderer", stored } });
        ASSERT_TRUE (editor.start()) << stored;
        EXPECT_EQ (editor.app->getOpenGLContext(), nullptr) << stored;
    }
}

//==============================================================================
namespace
{
// The main component's own painting (the piano roll covers it on screen).
juce::Colour centreColour (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paint (g);
    return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
}
}

// The main component is painted in the scheme's window background: the
// built-in one, or that of color-schemes/default.xml once it has arrived.
TEST (EditorLook, TheWindowTakesTheColourScheme)
{
    {
        RunningEditor editor;
        ASSERT_TRUE (editor.start());
        runMessageLoop (100);
        EXPECT_EQ (centreColour (editor.main()).getARGB(), 0xff303030u);
    }

    RunningEditor editor;
    writeFile (editor.folder.getChildFile ("color-schemes/default.xml"),
               "<PROPERTIES><VALUE name=\"windowBackground\" val=\"ff204060\"/></PROPERTIES>");
    ASSERT_TRUE (editor.start());
    ASSERT_TRUE (runMessageLoopUntil ([&] { return centreColour (editor.main()).getARGB() == 0xff204060u; }, 60000))
        << juce::String::toHexString ((int) centreColour (editor.main()).getARGB());
    EXPECT_EQ (editor.app->getColourSchemeName(), "default");
}

// The external font file read by the start-up thread becomes the default
// typeface of the look-and-feel.
TEST (EditorLook, TheExternalFontBecomesTheDefaultTypeface)
{
    juce::File dejaVu ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    if (! dejaVu.existsAsFile())
        GTEST_SKIP() << "no DejaVu Sans on this system";

    RunningEditor editor;
    ASSERT_TRUE (dejaVu.copyFileTo (editor.folder.getChildFile ("NotoSansCJKjp-Regular.otf")));
    ASSERT_TRUE (editor.start());

    EXPECT_TRUE (editor.app->isUsingExternalFont());
    auto typeface = editor.main().getLookAndFeel().getTypefaceForFont (juce::Font (14.0f));
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (typeface->getName(), "DejaVu Sans");
    // The store's external scalings: 1.3 for the interface, 1.4 for lyrics.
    EXPECT_FLOAT_EQ (ApplicationServices::getExtendedLookAndFeel().interfaceFontScale, 1.3f);
    EXPECT_FLOAT_EQ (ApplicationServices::getExtendedLookAndFeel().lyricFontScale, 1.4f);
}

//==============================================================================
// The demo song of the README as the project reader sees it: one track per
// demo voice, the tempo change, the deeper vibrato, the glottal effect, the
// pitch-curve edit and the instrumental named beside the project. (Written
// by tools/make_demo_song.py, whose table the end-to-end test measures.)
TEST (DemoProject, HoldsTheDemoSongOnTheThreeDemoVoices)
{
    Project project;
    ASSERT_EQ (project.loadFromFile (demoSong(), "la"), Project::loadOk);

    const char* const voices[] = { "Lirenta Demo English", "Lirenta Demo Japanese", "Lirenta Demo Mandarin" };
    const int noteCounts[] = { 4, 7, 6 };
    ASSERT_EQ (project.getNumTracks(), 3);

    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (project.getTrack (k)->getDbName(), voices[k]);
        EXPECT_EQ (project.getTrack (k)->notes.size(), noteCounts[k]);
    }

    const juce::int64 quarter = 705600000;
    ASSERT_EQ (project.getNumTempoMarkers(), 2);
    EXPECT_EQ (project.getTempoMarker (1)->beatPerMinute, 90.0);
    EXPECT_DOUBLE_EQ (project.ticksToSeconds (12 * quarter), 6.0);
    EXPECT_DOUBLE_EQ (project.ticksToSeconds (30 * quarter), 18.0);
    EXPECT_EQ (project.instrumental.filename, "demo-instrumental.wav");

    auto* longNote = project.getTrack (0)->notes[3];
    EXPECT_FLOAT_EQ (longNote->properties.dF0Vbr, 0.04f);
    EXPECT_FLOAT_EQ (longNote->properties.fF0Vbr, 4.5f);

    auto& events = project.getTrack (1)->gsEvents;
    ASSERT_EQ (events.size(), 1);
    EXPECT_EQ (events[0]->onset, 18 * quarter);
    EXPECT_EQ (events[0]->frames.size(), 1);

    // The edit lifts the Mandarin "好" (quarters 27 to 29) by 100 cents.
    const auto& bend = project.getTrack (2)->parameters.getCurve (pitchDelta);
    const int perQuarter = (int) (quarter / project.getTrack (2)->parameters.getInterval());
    ASSERT_NE (bend.find (27 * perQuarter), bend.end());
    EXPECT_FLOAT_EQ (bend.at (28 * perQuarter), 100.0f);
    EXPECT_EQ (bend.find (29 * perQuarter), bend.end());
    EXPECT_EQ (bend.find (26 * perQuarter), bend.end());

#ifdef LIRENTA_HAS_DEMO_VOICES
    // The voice is one that the build installs.
    VoiceDatabaseList databases;
    databases.scanFolder (juce::File (LIRENTA_DATABASE_DIR));
    for (auto* voice : voices)
        EXPECT_GE (databases.indexOfName (voice), 0) << voice;
#endif
}

} // namespace EditorStartupTest_cpp
