/*
 * Keeps a process-wide list of named presets read from the JSON files of the presets folder, and
 * writes new preset files. The list is a function-local array that owns its entries: rescan and
 * clear rebuild or empty it, while getPreset and getNames only read it. saveAsPreset writes a file
 * without touching the list. Writing goes through writePreset, which rounds every double in the
 * event's object tree before serialising it.
 */
#include "tracks/GlottalPresetRegistry.h"

#include "model/FileReplacement.h"
#include "ui/ApplicationFolder.h"
#include "ui/ModalShow.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
juce::OwnedArray<GlottalPresetRegistry::Entry>& presets()
{
    // Owns the entries, so clearing it deletes them.
    static juce::OwnedArray<GlottalPresetRegistry::Entry> list;
    return list;
}

void showSaveFailure (const juce::String& message)
{
    ModalShow::showMessage (juce::MessageBoxIconType::WarningIcon, TRANS ("Save as Preset"), message);
}
}

void GlottalPresetRegistry::clear()
{
    presets().clear (true);
}

juce::File GlottalPresetRegistry::getPresetsFolder()
{
    auto folder = getApplicationFolder().getChildFile ("presets");
    // Each call creates both levels if they are missing, so a folder removed while running
    // reappears on the next rescan or save.
    folder.createDirectory();
    auto glottal = folder.getChildFile ("glottal");
    glottal.createDirectory();
    return glottal;
}

void GlottalPresetRegistry::rescan()
{
    clear();
    presets().minimiseStorageOverheads();

    // Only files directly in the folder; subfolders are not searched.
    auto files = getPresetsFolder().findChildFiles (juce::File::findFiles, false, "*.json");
    std::vector<juce::File> sorted (files.begin(), files.end());
    std::stable_sort (sorted.begin(), sorted.end(), [] (const juce::File& a, const juce::File& b)
    {
        return a.getFullPathName().compareIgnoreCase (b.getFullPathName()) < 0;
    });

    for (auto& file : sorted)
    {
        auto parsed = juce::JSON::parse (file.loadFileAsString());
        auto name = file.getFileName();
        // Only the last extension is cut off: "a.b.json" becomes the preset "a.b".
        auto dot = name.lastIndexOfChar ('.');

        if (dot >= 0)
            name = name.substring (0, dot);

        presets().add (new Entry { name, GSEvent::fromVar (parsed) });
    }
}

GSEvent GlottalPresetRegistry::getPreset (const juce::String& name)
{
    for (auto* entry : presets())
        if (entry->name == name)
            return entry->preset;

    return {};
}

juce::StringArray GlottalPresetRegistry::getNames()
{
    juce::StringArray names;

    for (auto* entry : presets())
        names.add (entry->name);

    return names;
}

bool GlottalPresetRegistry::isPlainFileName (const juce::String& name)
{
    return name.isNotEmpty() && name != "." && name != ".." && ! name.containsChar ('/')
        && name == juce::File::createLegalFileName (name);
}

juce::File GlottalPresetRegistry::getPresetFile (const juce::String& name)
{
    auto stem = name;
    auto dot = stem.lastIndexOfChar ('.');

    if (dot >= 0)
        stem = stem.substring (0, dot);

    return getPresetsFolder().getChildFile (stem + ".json");
}

namespace
{
// Numbers with at most 3 decimal places: the framework's writer prints
// doubles in full, whatever places it is given.
void roundDoubles (juce::var& v)
{
    // Each double is rounded to three places, so 0.12345 becomes 0.123. Arrays and object
    // properties are walked in place, and other values stay as they are.
    if (v.isDouble())
        v = std::round ((double) v * 1000.0) / 1000.0;
    else if (auto* array = v.getArray())
        for (auto& element : *array)
            roundDoubles (element);
    else if (auto* object = v.getDynamicObject())
        for (int i = 0; i < object->getProperties().size(); ++i)
            roundDoubles (*object->getProperties().getVarPointerAt (i));
}
}

void GlottalPresetRegistry::writePreset (const GSEvent& event, juce::OutputStream& out)
{
    // The event's dynamic object is wrapped in a var so roundDoubles can walk and change it before
    // writing.
    juce::var object (event.toDynamicObject().get());
    roundDoubles (object);
    juce::JSON::writeToStream (out, object, false, 3);
}

bool GlottalPresetRegistry::saveAsPreset (const GSEvent& event, const juce::String& name)
{
    // The name is checked before any file is touched, so a refused name never leads to the
    // overwrite question.
    if (! isPlainFileName (name))
    {
        showSaveFailure (TRANS ("The preset name must be a plain file name."));
        return false;
    }

    auto file = getPresetFile (name);

    if (file.exists())
    {
        auto box = ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, TRANS ("Save as Preset"),
                                           TRANS ("Overwrite existing preset?"),
                                           { { TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                             { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } });
        // Anything but OK, which returns 1, ends the save with the old file kept.
        if (ModalShow::showAlert (*box) != 1)
            return false;
    }

    // The old preset stays until the new one is complete on disk.
    const auto result = replaceFileWith (file, [&event] (juce::OutputStream& out)
    {
        writePreset (event, out);
        return true;
    });

    if (result.failed())
    {
        // The error text of the file replacement is added below the fixed message.
        showSaveFailure (TRANS ("The preset could not be saved.") + "\n\n" + result.getErrorMessage());
        return false;
    }

    return true;
}
