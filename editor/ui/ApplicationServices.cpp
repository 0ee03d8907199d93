/*
 * Holds the editor's process-wide services behind an atomic instance pointer: the settings store,
 * the colour scheme store, the interface typeface, the look-and-feel, the key mappings and the
 * recent files. openSettings loads, sets aside or recreates settings.xml and then reads the recent
 * files. readFontChoice gathers font bytes and applyFontChoice picks the typeface;
 * applyInterfaceSettings turns the scale and language settings into look-and-feel and desktop
 * state. The object listens to the settings, colour scheme and key mapping broadcasters; for a
 * settings change it compares the watched keys with the last snapshot, calls the matching hooks,
 * then takes a new snapshot.
 */
#include "ui/ApplicationServices.h"
#include "ui/InterfaceFont.h"
#include "ui/ModalDialogs.h"
#include "ui/UnreadableFile.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <iostream>

std::atomic<ApplicationServices*> ApplicationServices::instance { nullptr };

namespace
{
constexpr int saveDelayMs = 3000;
// addRecentFile drops the oldest entry beyond this count.
constexpr int maxRecentFiles = 10;
// Larger files are not taken as fonts (the CJK collections are about 20 MB).
constexpr juce::int64 maxFontFileBytes = 256 * 1024 * 1024;

// Every store written here uses these options: XML on disk, a 3000 ms delay before the deferred
// write, and case-sensitive keys.
juce::PropertiesFile::Options propertyFileOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = saveDelayMs;
    options.ignoreCaseOfKeyNames = false;
    // No lock is shared between processes for these files.
    options.processLock = nullptr;
    return options;
}

// The store's and the colour scheme's delayed writes tell of a failure.
std::unique_ptr<SafePropertiesFile> openPropertyFile (const juce::File& file, const char* title, const char* message)
{
    auto store = std::make_unique<SafePropertiesFile> (file, propertyFileOptions());
    // Deferred writes report failure through this callback, which shows the store's title and
    // message later.
    store->onWriteFailure = [title, message] (const juce::Result& failure)
    {
        showWriteFailureLater (title, message, failure);
    };
    return store;
}

std::unique_ptr<SafePropertiesFile> openSettingsFile (const juce::File& file)
{
    return openPropertyFile (file, "Preferences", "The settings could not be saved.");
}

// Whether FreeType reads the bytes as a font face with glyphs and a character
// map. JUCE's own font loading must not see anything else: it dereferences
// the face that FreeType refused to make.
bool isFontData (const juce::MemoryBlock& data)
{
    // Each path frees what it made: the face right after its check, the library before returning.
    FT_Library library;

    if (FT_Init_FreeType (&library) != 0)
        return false;

    FT_Face face;
    bool ok = FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data.getData()),
                                  (FT_Long) data.getSize(), 0, &face) == 0;

    if (ok)
    {
        // A face that loads but has no glyphs or no character map is refused as well.
        ok = face->num_glyphs > 0 && face->num_charmaps > 0;
        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
    return ok;
}

// A typeface that draws: it has a family name and outlines for plain letters
// or kana.
bool isUsableTypeface (const juce::Typeface::Ptr& typeface)
{
    // A null typeface or one without a family name fails before any width is measured.
    if (typeface == nullptr || typeface->getName().isEmpty())
        return false;

    return typeface->getStringWidth ("Aa0") > 0.0f
        || typeface->getStringWidth (juce::String (juce::CharPointer_UTF8 ("\xe3\x81\x82"))) > 0.0f;
}

// Pairs a settings key with the action word used when the key is absent.
struct MouseModeKey
{
    const char* key;
    const char* defaultValue;
};

// Positions 3 to 8 of MouseButtonModes.
const MouseModeKey mouseModeKeys[] = {
    { "pianoRollDefaultLeftButton", "select" },
    { "pianoRollDefaultDoubleClick", "create" },
    { "pianoRollDefaultRightButton", "delete" },
    { "pianoRollNoteCreationLeftButton", "create" },
    { "pianoRollNoteCreationDoubleClick", "delete" },
    { "pianoRollNoteCreationRightButton", "select" }
};

// The word for action code c is at index c - 1, so codes 1 to 3 map to these three words.
const char* const mouseActionNames[] = { "select", "create", "delete" };
}

ApplicationServices::ApplicationServices()
{
    ApplicationServices* none = nullptr;
    // Only the first instance registers; a second one stays unregistered and getInstance keeps
    // returning the first.
    const bool first = instance.compare_exchange_strong (none, this);
    jassertquiet (first);   // one instance at a time
}

ApplicationServices::~ApplicationServices()
{
    // If the default look-and-feel is this object's member, it is cleared so nothing uses it after
    // destruction.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    ApplicationServices* self = this;
    // The pointer is cleared only when it names this object, so destroying an unregistered
    // instance leaves the registered one in place.
    instance.compare_exchange_strong (self, nullptr);

    if (settings != nullptr)
        settings->removeChangeListener (this);

    if (colourSchemeFile != nullptr)
        colourSchemeFile->removeChangeListener (this);

    commandManager.getKeyMappings()->removeChangeListener (this);
}

ApplicationServices* ApplicationServices::getInstance() noexcept
{
    return instance.load();
}

juce::ExtendedLookAndFeel& ApplicationServices::getExtendedLookAndFeel() noexcept
{
    auto* services = getInstance();
    // Callers must only use this while an instance is registered.
    jassert (services != nullptr);
    return services->lookAndFeel;
}

//==============================================================================
void ApplicationServices::openSettings()
{
    // The store always lives in the application folder, which tests can redirect.
    auto file = getApplicationFolder().getChildFile ("settings.xml");
    const bool existed = file.existsAsFile();

    // The listener is removed before the old store is released, so no change message arrives from
    // a freed store.
    if (settings != nullptr)
        settings->removeChangeListener (this);

    settings.reset();
    // An existing file is screened before the reader parses it; a missing file is never
    // unreadable.
    bool unreadable = existed && ! isSafePropertyFile (file);

    if (! unreadable)
    {
        settings = openSettingsFile (file);
        // A file that passes the screen can still fail to parse, which counts as unreadable too.
        unreadable = existed && ! settings->isValidFile();
    }

    if (unreadable)
    {
        // The user's key bindings and recent files are in there: keep the
        // file for them to mend before the defaults replace it.
        settings.reset();
        // The kept copy's path is returned, or an empty File when the move failed.
        auto kept = keepUnreadableFile (file);

        if (kept != juce::File())
        {
            std::cerr << "Lirenta: " << file.getFullPathName() << " could not be read; it was kept as "
                      << kept.getFullPathName() << " and replaced by the default settings.\n";
            settings = openSettingsFile (file);
        }
        else
        {
            // Not even the reader may see the file again: the defaults stay
            // in memory for this run.
            std::cerr << "Lirenta: " << file.getFullPathName() << " could not be read and could not be "
                      << "moved aside; the default settings are used and not saved.\n";
            // A store with an empty File lives only in memory; writePendingSettings skips it and
            // the defaults are not saved.
            settings = openSettingsFile (juce::File());
        }
    }

    // Defaults go only into a new or replaced store; a readable existing file keeps all its
    // values.
    const bool writeDefaults = ! existed || unreadable;

    if (writeDefaults)
    {
        settings->setValue ("externalFont", "NotoSansCJKjp-Regular.otf");
        settings->setValue ("externalFontScaling", 1.3);
        settings->setValue ("externalFontLyricScaling", 1.4);
        settings->setValue ("systemFontName", "Microsoft JhengHei");
        settings->setValue ("systemFontScaling", 1.0);
        settings->setValue ("systemFontLyricScaling", 1.1);
        settings->setValue ("enableOpenGLGUIRenderer", juce::var());
    }

    // The refresh rate is added to any store that lacks it, older files included.
    if (! settings->containsKey ("playheadRefreshRate"))
        settings->setValue ("playheadRefreshRate", 40);

    // A new store is on disk at once, the refresh rate included.
    if (writeDefaults && settings->getFile() != juce::File())
        settings->saveIfNeededAndReport();

    // Recent files are read only after the store is final, so they come from the replaced or
    // default store when that happened.
    readRecentFiles();
}

void ApplicationServices::readRecentFiles()
{
    // The list is cleared first, so a repeated read does not duplicate entries.
    recentFiles.clear();

    if (auto list = juce::parseXML (getSetting ("recentlyOpenedFiles")))
    {
        for (auto* entry : list->getChildWithTagNameIterator ("File"))
        {
            auto path = entry->getStringAttribute ("path");

            // A relative path names nothing for sure; it is dropped like a
            // path that no longer exists.
            if (path.isNotEmpty() && juce::File::isAbsolutePath (path) && juce::File (path).exists())
                recentFiles.add (path);
        }
    }
}

juce::String ApplicationServices::getSetting (const juce::String& key, const juce::String& defaultValue) const
{
    // With no store every key reads as its default.
    return settings != nullptr ? settings->getValue (key, defaultValue) : defaultValue;
}

// Usable without an instance, for example in tests or tools, where it returns the default.
juce::String ApplicationServices::readSetting (const juce::String& key, const juce::String& defaultValue)
{
    auto* services = getInstance();
    return services != nullptr ? services->getSetting (key, defaultValue) : defaultValue;
}

// Writes are dropped while no store is open.
void ApplicationServices::setSetting (const juce::String& key, const juce::var& value)
{
    if (settings != nullptr)
        settings->setValue (key, value);
}

void ApplicationServices::setSetting (const juce::String& key, const juce::XmlElement* xml)
{
    if (settings != nullptr)
        settings->setValue (key, xml);
}

bool ApplicationServices::hasSetting (const juce::String& key) const
{
    return settings != nullptr && settings->containsKey (key);
}

bool ApplicationServices::settingChanged (const juce::String& key) const
{
    // A missing key reads as an empty string on both sides, so adding a key with an empty value
    // counts as unchanged.
    return getSetting (key, {}) != settingsSnapshot.getValue (key, {});
}

void ApplicationServices::takeSettingsSnapshot()
{
    if (settings == nullptr)
        return;

    const juce::ScopedLock sl (settings->getLock());
    // The copy is taken under the store's lock.
    settingsSnapshot = *settings;
}

juce::StringArray ApplicationServices::writePendingSettings()
{
    juce::StringArray failures;

    // Stores without a file are skipped; each failed write adds its message, and an empty result
    // means all writes succeeded.
    for (auto* store : { settings.get(), colourSchemeFile.get() })
        if (store != nullptr && store->getFile() != juce::File())
            if (const auto written = store->saveIfNeeded(); written.failed())
                failures.add (written.getErrorMessage());

    return failures;
}

//==============================================================================
void ApplicationServices::initialiseFonts()
{
    // Fonts are read first and then applied; the font settings must already be loaded.
    applyFontChoice (readFontChoice());
}

ApplicationServices::FontChoice ApplicationServices::readFontChoice() const
{
    FontChoice choice;
    choice.systemFontName = getSetting ("systemFontName", {});

    auto name = getSetting ("externalFont", {});

    if (name.isNotEmpty())
    {
        auto file = getApplicationFolder().getChildFile (name);
        juce::MemoryBlock data;

        // Existence, the size cap, a successful load and non-empty bytes are all checked before
        // FreeType sees the data.
        if (file.existsAsFile() && file.getSize() <= maxFontFileBytes && file.loadFileAsData (data)
             && data.getSize() > 0)
        {
            // JUCE would crash on bytes that are no font: such a file counts as
            // missing.
            if (isFontData (data))
            {
                choice.externalFontData = std::move (data);
                return choice;
            }

            std::cerr << "Lirenta: " << file.getFullPathName() << " holds no usable font; "
                      << "the system font is used instead.\n";
        }
    }

    // The installed family's face, read here as the file is: the framework
    // cannot find faces inside font collections itself.
    choice.systemFontData = readInstalledFamily (choice.systemFontName, (size_t) maxFontFileBytes);

    // The bundled CJK fallback is read only when the named family gave no data.
    if (choice.systemFontData.isEmpty())
        choice.defaultFontData = readInstalledCjkFace ((size_t) maxFontFileBytes);

    // Both installed candidates pass the same FreeType check; bad bytes are emptied so
    // applyFontChoice skips them.
    for (auto* data : { &choice.systemFontData, &choice.defaultFontData })
        if (! data->isEmpty() && ! isFontData (*data))
            data->reset();

    return choice;
}

void ApplicationServices::applyFontChoice (const FontChoice& choice)
{
    // The flag is set only when the external font wins; applyInterfaceSettings uses it to choose
    // the scaling keys.
    usingExternalFont = false;

    const auto typefaceOf = [] (const juce::MemoryBlock& data) -> juce::Typeface::Ptr
    {
        if (data.isEmpty())
            return nullptr;

        // The typeface is built from the bytes in memory, not from an installed font name.
        auto typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
        // A face without outlines would draw every text invisibly.
        return isUsableTypeface (typeface) ? typeface : nullptr;
    };

    // The external font takes priority; if it draws nothing, the system family is tried next.
    if (! choice.externalFontData.isEmpty())
    {
        if (auto typeface = typefaceOf (choice.externalFontData))
        {
            uiTypeface = typeface;
            usingExternalFont = true;
            installUiTypeface();
            return;
        }

        std::cerr << "Lirenta: the external font \"" << getSetting ("externalFont", {})
                  << "\" draws no text; the system font is used instead.\n";
    }

    if (auto typeface = typefaceOf (choice.systemFontData))
    {
        uiTypeface = typeface;
        installUiTypeface();
        return;
    }

    // Neither font is there: the framework's own default face on Linux has
    // no kana or hanzi and would draw every lyric and dictionary word in
    // Japanese or Chinese as boxes, so an installed face that has them
    // stands in.
    if (uiTypeface == nullptr)
    {
        // This is reached only when no typeface was set by an earlier call; otherwise that earlier
        // typeface stays.
        auto typeface = typefaceOf (choice.defaultFontData);

        // The fallback is accepted only if it draws every character of the CJK sample text.
        if (typeface != nullptr && drawsEveryCharacter (*typeface, cjkSampleText()))
            uiTypeface = typeface;
    }

    // This installs whatever is set, possibly a typeface from an earlier call, and does nothing
    // when none is set.
    installUiTypeface();
}

void ApplicationServices::installUiTypeface()
{
    // A null typeface leaves the look-and-feel's current sans-serif face unchanged.
    if (uiTypeface != nullptr)
        lookAndFeel.setDefaultSansSerifTypeface (uiTypeface);
}

void ApplicationServices::installLookAndFeel()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

bool ApplicationServices::loadColourScheme (const juce::String& name)
{
    // Going through getChildInside means a scheme name that leads outside the folder gives an
    // empty File and fails the existence check.
    auto file = getChildInside (getApplicationFolder().getChildFile ("color-schemes"), name + ".xml");

    // A file that the property-file reader cannot take safely is no scheme.
    if (! file.existsAsFile() || ! isSafePropertyFile (file))
        return false;

    if (colourSchemeFile != nullptr)
        colourSchemeFile->removeChangeListener (this);

    // The old scheme's pending edits are written before its store is replaced.
    if (colourSchemeFile != nullptr)
        colourSchemeFile->saveIfNeededAndReport();

    colourSchemeFile = openPropertyFile (file, "Edit Color Scheme", "The color scheme could not be saved.");
    colourSchemeFile->addChangeListener (this);
    // The change message makes changeListenerCallback build and install the new scheme's colours.
    colourSchemeFile->sendChangeMessage();
    colourSchemeName = name;
    return true;
}

double ApplicationServices::getScaleSetting (const juce::String& key, double defaultValue) const
{
    if (! hasSetting (key))
        return defaultValue;

    // A scale of 0 or less (a hand-edited value, a word) would make every
    // text or window vanish, or divide by zero: it reads as the default.
    auto value = settings->getDoubleValue (key, defaultValue);
    return std::isfinite (value) && value > 0.0 ? value : defaultValue;
}

void ApplicationServices::applyInterfaceSettings()
{
    // For example, with the external font and default settings the base is 1.3 times a global 1.0,
    // and the lyric scale is 1.4 times 1.0.
    const auto global = getScaleSetting ("globalFontScaling", 1.0);
    const auto globalLyric = getScaleSetting ("globalFontLyricScaling", 1.0);
    const auto base = getScaleSetting (usingExternalFont ? "externalFontScaling" : "systemFontScaling", 1.0);
    const auto lyricBase = getScaleSetting (usingExternalFont ? "externalFontLyricScaling" : "systemFontLyricScaling", 1.2);
    lookAndFeel.setFontScales (base * global, lyricBase * globalLyric);

    const bool compact = settings != nullptr && settings->getBoolValue ("compactMode", false);
    // compactMode only changes the default, 0.9 instead of 1.0; an explicit globalUIScaling value
    // wins.
    const auto uiScale = (float) getScaleSetting ("globalUIScaling", compact ? 0.9 : 1.0);
    auto& desktop = juce::Desktop::getInstance();

    // The desktop is rescaled only when the factor actually differs.
    if (uiScale != desktop.getGlobalScaleFactor())
        desktop.setGlobalScaleFactor (uiScale);

    if (hasSetting ("interfaceLanguage"))
    {
        auto language = getSetting ("interfaceLanguage");

        // "en-us" clears the mappings so untranslated text shows; a missing translation file
        // leaves the current mappings in place.
        if (language == "en-us")
        {
            juce::LocalisedStrings::setCurrentMappings (nullptr);
        }
        else
        {
            auto file = getChildInside (getApplicationFolder().getChildFile ("translations"), language + ".txt");

            if (file.existsAsFile())
                juce::LocalisedStrings::setCurrentMappings (new juce::LocalisedStrings (file, false));
        }
    }
}

void ApplicationServices::sendLookAndFeelChangeToAllWindows()
{
    auto& desktop = juce::Desktop::getInstance();

    // Counting down visits each top-level component on the desktop once.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* c = desktop.getComponent (i))
            c->sendLookAndFeelChange();
}

//==============================================================================
void ApplicationServices::addRecentFile (const juce::String& path)
{
    // Matching is case-sensitive; for example, adding C to [A, B, C] gives [C, A, B].
    auto index = recentFiles.indexOf (path, false);

    if (index >= 0)
    {
        recentFiles.move (index, 0);
        return;
    }

    // A new path goes in front; when that makes 11 entries, the last one is removed.
    recentFiles.insert (0, path);

    if (recentFiles.size() > maxRecentFiles)
        recentFiles.remove (recentFiles.size() - 1);
}

void ApplicationServices::saveRecentFiles()
{
    // This writes the FileList of File path attributes that readRecentFiles parses.
    juce::XmlElement list ("FileList");

    for (auto& path : recentFiles)
        list.createNewChildElement ("File")->setAttribute ("path", path);

    setSetting ("recentlyOpenedFiles", &list);
}

//==============================================================================
MouseButtonModes ApplicationServices::loadMouseButtonModes() const
{
    // Positions 0 to 2 stay 1, 2, 3; positions 3 to 8 start at these presets and take the code of
    // their setting's word, so "delete" for the default right button sets position 5 to 3, and an
    // unknown word keeps the preset.
    MouseButtonModes modes { 1, 2, 3, 1, 2, 3, 1, 2, 3 };

    for (size_t i = 0; i < std::size (mouseModeKeys); ++i)
    {
        auto value = getSetting (mouseModeKeys[i].key, mouseModeKeys[i].defaultValue);

        for (int code = 1; code <= 3; ++code)
            if (value == mouseActionNames[code - 1])
                modes[i + 3] = code;
    }

    return modes;
}

void ApplicationServices::saveMouseButtonModes (const MouseButtonModes& modes)
{
    for (size_t i = 0; i < std::size (mouseModeKeys); ++i)
    {
        auto code = modes[i + 3];

        // Codes outside 1 to 3 are not written, so the stored word stays.
        if (code >= 1 && code <= 3)
            setSetting (mouseModeKeys[i].key, mouseActionNames[code - 1]);
    }
}

//==============================================================================
void ApplicationServices::restoreKeyBindings()
{
    // Without stored bindings the mappings stay as they are.
    if (settings != nullptr)
        if (auto xml = settings->getXmlValue ("keyBindings"))
            commandManager.getKeyMappings()->restoreFromXml (*xml);
}

void ApplicationServices::listenForSettingChanges()
{
    if (settings != nullptr)
        settings->addChangeListener (this);

    commandManager.getKeyMappings()->addChangeListener (this);
}

void ApplicationServices::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // The scheme is copied under its lock, converted, and the look-and-feel is reinstalled as the
    // default.
    if (source == colourSchemeFile.get())
    {
        juce::PropertySet properties;
        {
            const juce::ScopedLock sl (colourSchemeFile->getLock());
            properties = *colourSchemeFile;
        }

        lookAndFeel.colourScheme = ExtendedColourScheme::fromPropertySet (properties);
        lookAndFeel.initialiseColours();
        installLookAndFeel();
        return;
    }

    if (source == commandManager.getKeyMappings())
    {
        // The argument true stores only the differences from the default key mappings.
        if (auto xml = commandManager.getKeyMappings()->createXml (true))
            setSetting ("keyBindings", xml.get());

        return;
    }

    // The keys listed here are exactly the ones that trigger reapplying the interface settings and
    // refreshing every window.
    const bool interfaceChanged = settingChanged ("compactMode") || settingChanged ("globalUIScaling")
                               || settingChanged ("interfaceLanguage") || settingChanged ("globalFontScaling")
                               || settingChanged ("globalFontLyricScaling");

    if (settingChanged ("alwaysOnTop"))
        alwaysOnTopSettingChanged();

    if (interfaceChanged)
    {
        applyInterfaceSettings();
        interfaceSettingsApplied();
        commandManager.commandStatusChanged();
        sendLookAndFeelChangeToAllWindows();
    }

    if (settingChanged ("enableOpenGLGUIRenderer"))
        openGLRendererSettingChanged();

    if (settingChanged ("autosaveInterval"))
        autosaveIntervalChanged();

    if (settingChanged ("engineFrameBufferSize") || settingChanged ("engineSilencePadding")
         || settingChanged ("enginePrerenderedBlocks") || settingChanged ("engineRealtimeNoteBufferSize"))
        engineSettingsChanged();

    // The snapshot is taken last, so the next callback compares against the values handled here.
    takeSettingsSnapshot();
}
