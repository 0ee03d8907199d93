#include "EngineInstance.h"

#include "EngineLoader.h"
#include "ui/ApplicationServices.h"

EngineInstance::EngineInstance()
    : langDataPath (getApplicationFolder().getChildFile ("lang-data").getFullPathName()),
      loader (std::make_unique<EngineLoader> (*this))
{
}

EngineInstance::~EngineInstance()
{
    // The loader may be inside a load step on this instance: wait for it
    // before anything it uses goes.
    loader.reset();
    syllables.clear();
    heldNote.reset();
    previousNote.reset();
    pendingNote.reset();
    databaseLoaded = false;
    session.reset();
}

void EngineInstance::setVoiceDatabase (const VoiceDatabaseInfo& info)
{
    voice.assign (info);
}

void EngineInstance::setLanguage (const juce::String& language, const juce::String& phonemeSet)
{
    voice.language = language;
    voice.phoneset = phonemeSet;
}

bool EngineInstance::loadStep (int step)
{
    if (step == 0)
    {
        databaseLoaded = false;
        session.reset();
        session.reset (eng_create (voice.language.toRawUTF8(), voice.phoneset.toRawUTF8(),
                                   langDataPath.toRawUTF8(), 1));
        return session != nullptr;
    }

    if (step == 1)
    {
        const auto folder = voice.folder.getFullPathName();

        if (folder.isEmpty())
            return true;

        if (session == nullptr || eng_load_voice_db (session.get(), folder.toRawUTF8()) != ENG_OK)
            return false;

        databaseLoaded = true;
        return true;
    }

    return true;
}

bool EngineInstance::tryAcquire() noexcept
{
    bool expected = false;
    return inUse.compare_exchange_strong (expected, true);
}

void EngineInstance::release() noexcept
{
    inUse = false;
}
