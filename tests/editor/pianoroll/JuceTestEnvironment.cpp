// The framework's message thread and a display for the piano-roll tests.

#include "ui/DisplaySetup.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // Registered as a gtest environment, so the framework is started once for the whole test
    // program rather than once per test.
    class JuceEnvironment : public ::testing::Environment
    {
    public:
        void SetUp() override
        {
            // This runs before the GUI initialiser is created, so its setup is in place when the
            // framework starts.
            lirenta::prepareDisplayForWindows();
            juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        }

        void TearDown() override { juce.reset(); }

    private:
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    };

    // Calling this during static initialisation registers the environment before the tests run;
    // gtest owns it and calls SetUp before the first test and TearDown after the last.
    [[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
}
