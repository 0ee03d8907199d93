#include "tracks/GlottalSourceEditor.h"

GlottalSourceEditor::GlottalSourceEditor()
{
    for (auto* label : { &currentFrameLabel, &previewLabel, &pitchLabel, &lyricsLabel })
    {
        label->setFont (juce::Font (15.0f, juce::Font::plain));
        addAndMakeVisible (label);
    }

    comboBoxCurrentFrame.setEditableText (false);
    comboBoxCurrentFrame.addListener (this);
    addAndMakeVisible (comboBoxCurrentFrame);

    for (auto* box : { &pitchTextBox, &lyricsTextBox })
    {
        box->setMultiLine (false);
        addAndMakeVisible (box);
    }

    pitchTextBox.setText ("C4", false);
    lyricsTextBox.setText ("la", false);

    for (auto* button : { &addButton, &removeButton, &playButton, &okButton, &applyButton, &cancelButton, &presetsButton })
    {
        button->addListener (this);
        addAndMakeVisible (button);
    }

    setTexts();
    currentFrameLabel.setBounds (8, 8, 104, 24);
    comboBoxCurrentFrame.setBounds (120, 8, 176, 24);
    previewLabel.setBounds (304, 8, 296, 24);
    pitchLabel.setBounds (304, 40, 47, 24);
    lyricsLabel.setBounds (304, 72, 47, 24);
    rebuildFrameList();
    setSize (600, 400);
}

GlottalSourceEditor::~GlottalSourceEditor() = default;

void GlottalSourceEditor::setTexts()
{
    currentFrameLabel.setText (TRANS ("Current frame"), juce::dontSendNotification);
    previewLabel.setText (TRANS ("Preview"), juce::dontSendNotification);
    pitchLabel.setText (TRANS ("Pitch"), juce::dontSendNotification);
    lyricsLabel.setText (TRANS ("Lyrics"), juce::dontSendNotification);
    addButton.setButtonText (TRANS ("Add"));
    removeButton.setButtonText (TRANS ("Remove"));
    playButton.setButtonText (TRANS ("Play"));
    okButton.setButtonText (TRANS ("OK"));
    applyButton.setButtonText (TRANS ("Apply"));
    cancelButton.setButtonText (TRANS ("Cancel"));
    presetsButton.setButtonText (TRANS ("Presets..."));
    comboBoxCurrentFrame.setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
}

void GlottalSourceEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    pitchTextBox.setBounds (352, 40, w - 464, 24);
    lyricsTextBox.setBounds (352, 72, w - 464, 24);
    playButton.setBounds (w - 104, 40, 96, 56);
    presetsButton.setBounds (8, h - 32, 80, 24);
    addButton.setBounds (160, h - 32, 64, 24);
    removeButton.setBounds (232, h - 32, 64, 24);
    cancelButton.setBounds (304, h - 32, 64, 24);
    applyButton.setBounds (w - 144, h - 32, 64, 24);
    okButton.setBounds (w - 72, h - 32, 64, 24);
}

void GlottalSourceEditor::setEvent (const GSEvent& e, bool selectFirst)
{
    event = e;
    rebuildFrameList();

    if (selectFirst && event.frames.size() > 0)
        comboBoxCurrentFrame.setSelectedItemIndex (0, juce::dontSendNotification);
}

void GlottalSourceEditor::rebuildFrameList()
{
    const int selected = comboBoxCurrentFrame.getSelectedItemIndex();
    comboBoxCurrentFrame.clear (juce::dontSendNotification);
    int position = 0;

    for (const auto& frame : event.frames)
        comboBoxCurrentFrame.addItem (TRANS ("Frame") + " " + juce::String (frame.index), ++position);

    if (selected >= 0 && selected < comboBoxCurrentFrame.getNumItems())
        comboBoxCurrentFrame.setSelectedItemIndex (selected, juce::dontSendNotification);

    removeButton.setEnabled (event.frames.size() > 1);
    repaint();
}

void GlottalSourceEditor::comboBoxChanged (juce::ComboBox*)
{
    repaint();
}

void GlottalSourceEditor::buttonClicked (juce::Button* b)
{
    if (listener == nullptr)
        return;

    if (b == &okButton || b == &applyButton)
        listener->glottalEventEdited (this);

    if (b == &okButton || b == &cancelButton)
        listener->glottalEditorClosed (this);
}
