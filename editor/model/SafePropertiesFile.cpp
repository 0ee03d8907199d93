#include "SafePropertiesFile.h"

#include "FileReplacement.h"

namespace
{
    // The framework reads the file; it never writes it.
    juce::PropertiesFile::Options readOnly (juce::PropertiesFile::Options options)
    {
        jassert (options.storageFormat == juce::PropertiesFile::storeAsXML);
        options.doNotSave = true;
        options.millisecondsBeforeSaving = -1;
        return options;
    }
}

class SafePropertiesFile::DelayedWrite : public juce::Timer
{
public:
    explicit DelayedWrite (SafePropertiesFile& f) : owner (f) {}
    ~DelayedWrite() override { stopTimer(); }

    void timerCallback() override
    {
        stopTimer();
        owner.saveIfNeededAndReport();
    }

private:
    SafePropertiesFile& owner;
};

//==============================================================================
SafePropertiesFile::SafePropertiesFile (const juce::File& f, const Options& options)
    : juce::PropertiesFile (f, readOnly (options)),
      delayMs (options.millisecondsBeforeSaving),
      delayedWrite (std::make_unique<DelayedWrite> (*this))
{
}

SafePropertiesFile::~SafePropertiesFile()
{
    delayedWrite->stopTimer();

    if (getFile() != juce::File())
        saveIfNeeded();

    // The framework's own write, which its destructor still asks for, is off.
}

void SafePropertiesFile::propertyChanged()
{
    // Called with the set's lock held.
    ++changes;
    setNeedsToBeSaved (true);
    sendChangeMessage();

    if (delayMs > 0 && getFile() != juce::File())
        delayedWrite->startTimer (delayMs);
}

juce::String SafePropertiesFile::createText()
{
    // The framework's XML form: a VALUE per key, a value that reads as XML
    // stored as its element.
    juce::XmlElement doc ("PROPERTIES");
    {
        const juce::ScopedLock sl (getLock());
        const auto& props = getAllProperties();

        for (int i = 0; i < props.size(); ++i)
        {
            auto* e = doc.createNewChildElement ("VALUE");
            e->setAttribute ("name", props.getAllKeys()[i]);

            if (auto child = juce::parseXML (props.getAllValues()[i]))
                e->addChildElement (child.release());
            else
                e->setAttribute ("val", props.getAllValues()[i]);
        }
    }

    return doc.toString();
}

juce::Result SafePropertiesFile::save()
{
    // One write at a time, the latest values last.
    const juce::ScopedLock wl (writeLock);
    delayedWrite->stopTimer();

    juce::uint64 written;
    juce::String text;
    {
        const juce::ScopedLock sl (getLock());
        written = changes;
        text = createText();
    }

    const auto result = replaceFileWith (getFile(), [&text] (juce::OutputStream& out)
    {
        return out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    });

    if (result.wasOk())
    {
        failureReported = false;
        const juce::ScopedLock sl (getLock());

        // A change made while the file was written is still pending.
        if (changes == written)
            setNeedsToBeSaved (false);
    }

    return result;
}

juce::Result SafePropertiesFile::saveIfNeeded()
{
    return needsToBeSaved() ? save() : juce::Result::ok();
}

bool SafePropertiesFile::saveIfNeededAndReport()
{
    const auto result = saveIfNeeded();

    if (result.failed() && ! failureReported.exchange (true) && onWriteFailure != nullptr)
        onWriteFailure (result);

    return result.wasOk();
}
