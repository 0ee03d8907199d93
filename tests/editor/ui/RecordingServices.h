#pragma once

// Application services whose program hooks record, in order, which ones the
// change handler calls.

#include "ui/ApplicationServices.h"

namespace lirenta::test
{
struct RecordingServices : ApplicationServices
{
    juce::StringArray calls;

    void alwaysOnTopSettingChanged() override { calls.add ("alwaysOnTop"); }
    void interfaceSettingsApplied() override { calls.add ("interface"); }
    void openGLRendererSettingChanged() override { calls.add ("openGL"); }
    void autosaveIntervalChanged() override { calls.add ("autosave"); }
    void engineSettingsChanged() override { calls.add ("engine"); }
};
}
