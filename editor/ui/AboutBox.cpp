/*
 * Builds the about dialog: an alert window titled with the build number, holding a read-only,
 * centred, transparent text box and one OK button, with the Return key pressing OK and Escape
 * cancelling. showAboutBox creates one and hands it to the modal helper.
 */
#include "ui/AboutBox.h"

#include "ui/ModalShow.h"

namespace
{
// The about box owns its text.
class AboutBox : public juce::AlertWindow
{
public:
    AboutBox()
        : AlertWindow (TRANS ("Lirenta (Build _)").replace ("_", editorBuildNumber), {},
                       juce::MessageBoxIconType::InfoIcon)
    {
        text.setMultiLine (true, true);
        text.setReadOnly (true);
        text.setCaretVisible (false);
        text.setJustification (juce::Justification::centred);
        text.setFont (juce::Font (20.0f));
        text.setLineSpacing (1.5f);
        text.setSize (430, 90);

        const juce::Colour clear (0x00ffffffu);
        text.setColour (juce::TextEditor::backgroundColourId, clear);
        text.setColour (juce::TextEditor::outlineColourId, clear);
        text.setColour (juce::TextEditor::focusedOutlineColourId, clear);
        // Clicks go through the text box, so the text cannot be selected or focused.
        text.setInterceptsMouseClicks (false, false);
        text.setText (TRANS ("A singing voice synthesis program") + "\n\n" + "by Brammelt", false);

        addCustomComponent (&text);
        addButton (TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey));
        setEscapeKeyCancels (true);
    }

    // The text member is detached before it is destroyed, so the window no longer points at it.
    ~AboutBox() override { removeCustomComponent (0); }

private:
    juce::TextEditor text;
};
}

std::unique_ptr<juce::AlertWindow> createAboutBox()
{
    return std::make_unique<AboutBox>();
}

void showAboutBox()
{
    auto box = createAboutBox();
    ModalShow::showAlert (*box);
}
