// Loading an engine instance: its two load steps, the loader thread, and the
// in-use flag that lets one driver at a time feed the session.
#include "VoiceDbTestSupport.h"

#include "voicedb/EngineInstance.h"
#include "voicedb/EngineLoader.h"

#include <atomic>
#include <thread>
#include <vector>

namespace EngineInstanceTest_cpp
{

using namespace voicedbtest;

namespace
{
    class EngineInstanceTest : public AppFolderTest
    {
    protected:
        void SetUp() override
        {
            AppFolderTest::SetUp();
            EXPECT_TRUE (buildLangDataFolder().createSymbolicLink (appFolder.getChildFile ("lang-data"), false));
        }

        // A voice database folder without a voice index.
        VoiceDatabaseInfo voiceWithoutIndex()
        {
            const auto folder = appFolder.getChildFile ("database/No Index");
            writeFile (folder.getChildFile ("settings.xml"),
                       "<Database name=\"No Index\" language=\"english\" phoneset=\"arpabet\" version=\"001\"/>");
            VoiceDatabaseInfo info (folder.getChildFile ("settings.xml"));
            EXPECT_TRUE (info.valid);
            return info;
        }

        VoiceDatabaseInfo demoVoice (int index) const
        {
            return VoiceDatabaseInfo (buildDatabaseFolder().getChildFile (demoVoices[index].name).getChildFile ("settings.xml"));
        }
    };

    // Counts the calls of engineLoaded and remembers what the instance held then.
    struct CountingListener : EngineLoader::Listener
    {
        explicit CountingListener (EngineInstance& e) : engine (e) {}

        void engineLoaded() override
        {
            hadSession = engine.getSession() != nullptr;
            wasLoaded = engine.isLoaded();
            ++calls;
            done.signal();
        }

        EngineInstance& engine;
        std::atomic<int> calls { 0 };
        std::atomic<bool> hadSession { false }, wasLoaded { false };
        juce::WaitableEvent done;
    };
}

TEST_F (EngineInstanceTest, StartsWithoutASession)
{
    EngineInstance engine;
    EXPECT_EQ (engine.getSession(), nullptr);
    EXPECT_FALSE (engine.isLoaded());
    EXPECT_FALSE (engine.isInUse());
    EXPECT_FALSE (engine.getVoiceDatabase().valid);
    EXPECT_EQ (engine.getLangDataPath(), appFolder.getChildFile ("lang-data").getFullPathName());
    EXPECT_EQ (engine.getLoader().getThreadName(), "EngineLoader");
}

TEST_F (EngineInstanceTest, LoadStepsWithoutADatabase)
{
    EngineInstance engine;
    engine.setLanguage ("english", "arpabet");

    ASSERT_TRUE (engine.loadStep (0));
    ASSERT_NE (engine.getSession(), nullptr);
    EXPECT_EQ (engine.getSession()->status, ENG_OK);     // the language data was found
    EXPECT_TRUE (engine.loadStep (1));                    // no folder: nothing to load
    EXPECT_FALSE (engine.isLoaded());
    EXPECT_TRUE (engine.loadStep (2));
    EXPECT_TRUE (engine.loadStep (-1));

    // A database folder without a voice index keeps the new session, unloaded.
    engine.setVoiceDatabase (voiceWithoutIndex());
    ASSERT_TRUE (engine.loadStep (0));
    auto* session = engine.getSession();
    EXPECT_FALSE (engine.loadStep (1));
    EXPECT_EQ (session->status, ENG_ERR_INDEX);
    EXPECT_EQ (engine.getSession(), session);
    EXPECT_FALSE (engine.isLoaded());

    // setLanguage changes only the language and the phoneme set.
    engine.setLanguage ("japanese", "romaji");
    EXPECT_EQ (engine.getVoiceDatabase().name, "No Index");
    EXPECT_EQ (engine.getVoiceDatabase().phoneset, "romaji");
}

TEST_F (EngineInstanceTest, LoadStepsWithADemoVoice)
{
    if (! haveDemoVoices())
        GTEST_SKIP() << "the build made no demo voices";

    EngineInstance engine;
    engine.setVoiceDatabase (demoVoice (0));
    ASSERT_TRUE (engine.loadStep (0));
    ASSERT_TRUE (engine.loadStep (1));
    EXPECT_TRUE (engine.isLoaded());

    // Step 0 ends the loaded session before it makes the next.
    eng_set_batch_notes (engine.getSession(), 7);
    ASSERT_TRUE (engine.loadStep (0));
    EXPECT_FALSE (engine.isLoaded());
    EXPECT_NE (engine.getSession()->batch_notes, 7);
}

TEST_F (EngineInstanceTest, OneDriverAtATime)
{
    EngineInstance engine;
    EXPECT_TRUE (engine.tryAcquire());
    EXPECT_FALSE (engine.tryAcquire());
    EXPECT_TRUE (engine.isInUse());
    engine.release();
    EXPECT_FALSE (engine.isInUse());
    EXPECT_TRUE (engine.tryAcquire());
}

TEST_F (EngineInstanceTest, ThreadsRacingForTheInstanceOneWins)
{
    EngineInstance engine;

    for (int round = 0; round < 50; ++round)
    {
        std::atomic<int> winners { 0 };
        std::atomic<bool> go { false };
        std::vector<std::thread> threads;

        for (int t = 0; t < 8; ++t)
            threads.emplace_back ([&]
            {
                while (! go.load())
                    std::this_thread::yield();

                if (engine.tryAcquire())
                    ++winners;
            });

        go = true;

        for (auto& t : threads)
            t.join();

        EXPECT_EQ (winners.load(), 1);
        engine.release();
    }
}

TEST_F (EngineInstanceTest, CreateOnlyLoaderThread)
{
    EngineInstance engine;
    engine.setVoiceDatabase (voiceWithoutIndex());
    ASSERT_TRUE (engine.tryAcquire());

    CountingListener listener (engine);
    auto& loader = engine.getLoader();
    loader.createOnly = true;
    loader.listener = &listener;
    loader.launch();
    ASSERT_TRUE (listener.done.wait (60000));
    EXPECT_TRUE (loader.waitForThreadToExit (60000));

    EXPECT_EQ (listener.calls.load(), 1);
    EXPECT_TRUE (listener.hadSession.load());
    EXPECT_FALSE (engine.isLoaded());      // no database loaded...
    EXPECT_TRUE (engine.isInUse());        // ...and the in-use flag left alone
}

TEST_F (EngineInstanceTest, LoaderThreadReleasesTheInstance)
{
    const bool withDemo = haveDemoVoices();

    EngineInstance engine;
    engine.setVoiceDatabase (withDemo ? demoVoice (0) : voiceWithoutIndex());
    ASSERT_TRUE (engine.tryAcquire());

    CountingListener listener (engine);
    EngineLoader loader (engine);
    loader.listener = &listener;
    loader.launch();
    ASSERT_TRUE (listener.done.wait (60000));
    EXPECT_TRUE (loader.waitForThreadToExit (60000));

    EXPECT_EQ (listener.calls.load(), 1);
    EXPECT_EQ (listener.wasLoaded.load(), withDemo);
    EXPECT_EQ (engine.isLoaded(), withDemo);
    EXPECT_FALSE (engine.isInUse());
}

TEST_F (EngineInstanceTest, DeletingAnInstanceWhileItsLoaderThreadRuns)
{
    for (int i = 0; i < 3; ++i)
    {
        auto engine = std::make_unique<EngineInstance>();
        engine->setVoiceDatabase (haveDemoVoices() ? demoVoice (i) : voiceWithoutIndex());
        CountingListener listener (*engine);
        engine->getLoader().listener = &listener;
        engine->getLoader().launch();

        // Gone at once (the loader is inside a load step), after a while, or
        // after the end.
        if (i == 1)
            juce::Thread::sleep (20);
        else if (i == 2)
            listener.done.wait (60000);

        engine.reset();
        EXPECT_LE (listener.calls.load(), 1);
    }
}

// The glottal-source editor's plots of an event frame, from the engine's
// curves: the plain frame is the Rd 1 pulse, and the frame's offset moves
// the flow in time without touching its spectrum.
TEST (EngineInstanceGlottalPlots, PulseShapeAndFlowOfAFrame)
{
    const GSEventFrame plain;
    const auto shape = EngineInstance::computeGlottalPulseShape (plain, 1.0f, 200.0f);
    EXPECT_NEAR (shape.te, 0.650015 * 0.005, 2e-5);
    EXPECT_NEAR (shape.tp, 0.484363 * 0.005, 2e-5);
    EXPECT_NEAR (shape.ta, 0.038, 1e-3);

    // One period fills the 1024 points at this f0; an offset of a quarter
    // period moves the flow by 256 points.
    const float f0 = 44100.0f / 1024.0f;
    const auto flow = EngineInstance::computeGlottalFlowSpectrum (plain, 1.0f, f0, 44100.0f);
    GSEventFrame shifted;
    shifted.offset = 0.25;
    const auto moved = EngineInstance::computeGlottalFlowSpectrum (shifted, 1.0f, f0, 44100.0f);
    ASSERT_EQ (flow.size(), 512u);
    ASSERT_EQ (moved.size(), 512u);

    float peak = 0.0f;

    for (const auto& p : flow)
        peak = std::max (peak, std::abs (p.first));

    EXPECT_GT (peak, 0.0f);

    for (size_t i = 0; i < 512; ++i)
        ASSERT_NEAR (moved[i].second, flow[i].second, 1e-3f) << i;

    // Both curves are given relative to their sample 513: the moved one
    // minus the plain one, 256 points back, is one constant.
    const float constant = moved[256].first - flow[0].first;

    for (size_t i = 256; i < 512; ++i)
        ASSERT_NEAR (moved[i].first - flow[i - 256].first, constant, 1e-3f * peak) << i;

    // The opening is negated on its way to the engine: a frame that opens
    // more moves the flow's maximum.
    GSEventFrame open;
    open.shapeOpen = 0.3;
    EXPECT_NE (EngineInstance::computeGlottalPulseShape (open, 1.0f, 200.0f).tp, shape.tp);
}

} // namespace EngineInstanceTest_cpp
