// Synthesis and render threads look words up in the active dictionaries
// while the message thread edits them and switches the active one.
#include "VoiceDbTestSupport.h"

#include <atomic>
#include <thread>
#include <vector>

namespace UserDictionaryThreadTest_cpp
{

using namespace voicedbtest;

namespace
{
    using UserDictionaryThreadTest = AppFolderTest;
}

TEST_F (UserDictionaryThreadTest, LookupsWhileTheMessageThreadEdits)
{
    const juce::String key = UserDictionary::activeKeyFor ("english", "arpabet");
    // Named active before any thread opened it: the first look-ups race to
    // open it.
    services->setSetting (key, "first");

    std::atomic<bool> stop { false };
    std::atomic<int> found { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 8; ++t)
        threads.emplace_back ([&, t]
        {
            const juce::String language = t % 2 == 0 ? "english" : "japanese";
            const juce::String phonemeSet = t % 2 == 0 ? "arpabet" : "romaji";

            while (! stop.load())
            {
                if (auto* d = UserDictionary::activeFor (language, phonemeSet))
                {
                    const auto phonemes = d->lookup (t % 3 == 0 ? "Hello" : "world");

                    if (phonemes.size() > 0)
                        ++found;
                }
            }
        });

    // The message thread edits the open dictionaries and switches the active
    // ones, as the dictionary editor does.
    const char* names[] = { "first", "second", "third" };

    for (int i = 0; i < 300; ++i)
    {
        const juce::String name = names[i % 3];
        auto* d = UserDictionaryList::getOrOpen ("english", "arpabet", name);
        ASSERT_NE (d, nullptr);
        d->setWord ("hello", juce::String ("hh ah l ow ") + juce::String (i));
        d->setWord ("world", juce::StringArray ({ "w", "er", "l", "d" }));

        if (i % 7 == 0)
            d->removeWord ("world");

        if (i % 5 == 0)
            d->setActive();

        services->setSetting (UserDictionary::activeKeyFor ("japanese", "romaji"), i % 2 == 0 ? "kana" : "");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    stop = true;

    for (auto& t : threads)
        t.join();

    EXPECT_GT (found.load(), 0);

    // One list entry per dictionary, however many threads opened it at once.
    EXPECT_EQ (UserDictionaryList::size(), 4);
    juce::StringArray listed;

    for (int i = 0; i < UserDictionaryList::size(); ++i)
        listed.add (UserDictionaryList::get (i)->language + "/" + UserDictionaryList::get (i)->name);

    listed.sort (false);
    EXPECT_EQ (listed, juce::StringArray ({ "english/first", "english/second", "english/third", "japanese/kana" }));
}

} // namespace UserDictionaryThreadTest_cpp
