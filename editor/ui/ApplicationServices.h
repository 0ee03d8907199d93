#pragma once

#include "model/SafePropertiesFile.h"
#include "ui/ApplicationFolder.h"
#include "ui/ExtendedLookAndFeel.h"
#include "ui/MouseButtonModes.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <atomic>

/** The services that every part of the editor shares: the settings store
    ("settings.xml" in the application folder), the audio device and format
    managers, the thumbnail cache, the command manager with its key mappings,
    the look-and-feel with its colour scheme, the interface fonts and
    translation, the recent-file list and the piano-roll mouse-button modes.

    The program's application object derives from this class and adds its
    windows, start-up thread and renderer through the virtual hooks below;
    every other part reaches the one instance through getInstance(). Tests
    construct one on a temporary application folder (setApplicationFolder)
    and open its store there.

    Settings values are texts: booleans "1" and "0", integers and doubles in
    JUCE's text form, lists as one-line XML. Each reader keeps its own rule
    for reading a boolean. getSetting may be called from any thread (the
    store's own lock guards it); everything else runs on the message thread,
    except openSettings, which the start-up thread runs while the message
    thread handles nothing but start-up messages, and readFontChoice, which
    any thread may run. */
class ApplicationServices : public juce::ChangeListener
{
public:
    ApplicationServices();
    ~ApplicationServices() override;

    // The one instance, or null when none exists.
    static ApplicationServices* getInstance() noexcept;

    // The look-and-feel of the one instance (which must exist); painters read
    // its colourScheme and fonts each time they paint.
    static juce::ExtendedLookAndFeel& getExtendedLookAndFeel() noexcept;

    //==============================================================================
    // The settings store.

    /** Opens "settings.xml" in the application folder. A new file, or one
        that cannot be read (not a property file, or text that is not UTF-8),
        gets the font defaults and is written at once; a file that cannot be
        read is first kept as "settings.xml.unreadable" (said on stderr).
        "playheadRefreshRate" is set to 40 when absent. Then the recent-file
        list is read from the store.

        The store is written through a FileReplacement: a write that fails
        leaves the file as it was. A failed write that nobody asked for (the
        defaults of a new store, the delayed write after a change) is shown
        in a warning box naming the file and the reason, once until a write
        succeeds again. */
    void openSettings();

    // The key's text (exact key match); the default when absent or before
    // the store is open.
    juce::String getSetting (const juce::String& key, const juce::String& defaultValue = {}) const;
    // The running services' setting; the default when there are none.
    static juce::String readSetting (const juce::String& key, const juce::String& defaultValue = {});
    // Stores the value's text. A value equal to the stored text changes
    // nothing; otherwise listeners get a change message and the file is
    // written 3000 ms after the last change. Nothing before the store opens.
    void setSetting (const juce::String& key, const juce::var& value);
    // Stores the element as one-line XML without declaration (null: empty).
    void setSetting (const juce::String& key, const juce::XmlElement* xml);
    // Whether the key's text differs from the snapshot's (both read with the
    // empty string as default).
    bool settingChanged (const juce::String& key) const;
    // The snapshot becomes a copy of the store (taken at GUI launch and after
    // every change has been applied).
    void takeSettingsSnapshot();

    // The store, null before openSettings.
    SafePropertiesFile* getSettings() const noexcept { return settings.get(); }

    // Writes the store and the colour scheme now when they have changes
    // (done at quit, before the windows go); the failures' messages, each
    // naming its file and the reason, none when all went well. Nothing is
    // shown: the caller says it once.
    juce::StringArray writePendingSettings();

    //==============================================================================
    // Interface.

    /** Chooses the interface typeface: the file named by "externalFont" in
        the application folder when it holds a usable font, else the
        installed family named by "systemFontName" (case ignored, font
        collections included), else it leaves the typeface as it was; at
        start-up (no typeface yet) the installed face that fontconfig
        prefers for Japanese and that draws kana and hanzi, so Japanese and
        Chinese text does not draw as boxes. The typeface becomes the look-and-feel's default
        sans-serif typeface, the face of every default font in the editor
        (labels, text fields, tables, lyrics), and the framework's typeface
        cache is cleared. Message thread: the same as
        applyFontChoice (readFontChoice()). */
    void initialiseFonts();

    // What the font step read, each as font bytes that FreeType takes for a
    // font: the external font file; else the face of the installed family
    // the settings name; else the installed face with kana and hanzi.
    struct FontChoice
    {
        juce::MemoryBlock externalFontData;
        juce::String systemFontName;
        juce::MemoryBlock systemFontData;
        juce::MemoryBlock defaultFontData;
    };

    /** The slow half of the font step, for the start-up thread: reads the
        external font file, or the installed face (readInstalledFamily,
        readInstalledCjkFace), and checks it with a FreeType instance of its
        own. Makes no typeface: JUCE's typeface list is one FreeType library
        that only the message thread may use. */
    FontChoice readFontChoice() const;
    // The other half, on the message thread: makes the typeface and
    // installs it in the look-and-feel.
    void applyFontChoice (const FontChoice& choice);
    juce::Typeface::Ptr getUiTypeface() const { return uiTypeface; }
    bool isUsingExternalFont() const noexcept { return usingExternalFont; }

    // Makes the look-and-feel JUCE's default; every window is told.
    void installLookAndFeel();

    /** Opens "color-schemes"/name + ".xml" of the application folder as the
        current colour-scheme file and asks for its colours to be applied
        (asynchronously, and again after every change of the file); false,
        with nothing changed, when there is no such file (or it is neither
        text nor JUCE's binary form). The file is written as the store is
        (a failed write shown once); the scheme it replaces first writes
        its changes. */
    bool loadColourScheme (const juce::String& name);
    SafePropertiesFile* getColourSchemeFile() const noexcept { return colourSchemeFile.get(); }
    juce::String getColourSchemeName() const { return colourSchemeName; }

    /** Applies the interface settings: the look-and-feel's font scale
        factors (the external or system font's base times "globalFontScaling",
        the lyric base times "globalFontLyricScaling"), the interface scale
        ("globalUIScaling", "compactMode") and, when "interfaceLanguage" is
        present, the translation: "en-us" drops the current one, any other
        name loads "translations"/name + ".txt" when it exists. Windows are
        not told; changeListenerCallback does that. */
    void applyInterfaceSettings();

    // Tells every window on the desktop that its look-and-feel changed.
    static void sendLookAndFeelChangeToAllWindows();

    //==============================================================================
    // Recent files, newest first.

    // Moves an equal entry (case-sensitive) to the front, or inserts the
    // path there and drops the eleventh entry.
    void addRecentFile (const juce::String& path);
    const juce::StringArray& getRecentFiles() const noexcept { return recentFiles; }
    // Writes the list to "recentlyOpenedFiles" (done at quit).
    void saveRecentFiles();

    //==============================================================================
    // Mouse-button modes of the piano roll.

    MouseButtonModes loadMouseButtonModes() const;
    // Writes the six stored positions; a code outside 1..3 leaves its key.
    void saveMouseButtonModes (const MouseButtonModes& modes);

    //==============================================================================
    // Commands and key mappings.

    // Applies the key mappings saved in "keyBindings" over the registered
    // commands' defaults (after the commands are registered).
    void restoreKeyBindings();
    // From now on, changes of the store and of the key mappings are applied
    // through changeListenerCallback.
    void listenForSettingChanges();

    //==============================================================================
    juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
    juce::AudioFormatManager& getFormatManager() noexcept { return formatManager; }
    juce::AudioThumbnailCache& getThumbnailCache() noexcept { return thumbnailCache; }
    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }

    /** Applies a change: the colour-scheme file's colours, the key mappings
        as "keyBindings", or the changed settings keys (interface, then the
        program's hooks), after which the snapshot is taken again. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

protected:
    // Hooks of the program, called by changeListenerCallback in this order
    // when their keys changed. The interface hook runs after
    // applyInterfaceSettings and before the command states are refreshed
    // and the windows are told of the look-and-feel change.
    virtual void alwaysOnTopSettingChanged() {}
    virtual void interfaceSettingsApplied() {}
    virtual void openGLRendererSettingChanged() {}
    virtual void autosaveIntervalChanged() {}
    virtual void engineSettingsChanged() {}

private:
    bool hasSetting (const juce::String& key) const;
    double getScaleSetting (const juce::String& key, double defaultValue) const;
    void readRecentFiles();
    // Makes the chosen typeface (when there is one) the look-and-feel's
    // default sans-serif typeface, which clears JUCE's typeface cache.
    void installUiTypeface();

    juce::AudioDeviceManager deviceManager;
    juce::AudioFormatManager formatManager;
    juce::AudioThumbnailCache thumbnailCache { 5 };
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<SafePropertiesFile> settings;
    std::unique_ptr<SafePropertiesFile> colourSchemeFile;
    juce::PropertySet settingsSnapshot;
    juce::String colourSchemeName;
    juce::StringArray recentFiles;
    juce::ExtendedLookAndFeel lookAndFeel;
    juce::Typeface::Ptr uiTypeface;
    bool usingExternalFont = false;

    static std::atomic<ApplicationServices*> instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApplicationServices)
};
