#include "app/MainWindow.h"

#include "app/CommandTable.h"
#include "app/MainComponent.h"
#include "ui/ApplicationServices.h"

MainWindow::MainWindow (const juce::String& name)
    : juce::DocumentWindow (name, juce::Colours::white, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainComponent(), true);
    centreWithSize (getWidth(), getHeight());

    auto* services = ApplicationServices::getInstance();
    setAlwaysOnTop (services != nullptr && services->getSetting ("alwaysOnTop", "0") == "1");
    setVisible (true);
    setResizable (true, true);
}

MainWindow::~MainWindow()
{
    clearContentComponent();
}

MainComponent* MainWindow::getMainComponent() const
{
    return dynamic_cast<MainComponent*> (getContentComponent());
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void MainWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();

    // The framework tells a component that a modal box blocks nothing of
    // the pointer leaving it: a menu title lit under the pointer when a
    // shortcut opened a box stayed lit once the pointer had gone to the box
    // and the box had closed. Back in front, the bar looks where the pointer
    // is now, as it does when one of its menus has closed.
    if (isActiveWindow())
        if (auto* bar = getMenuBarComponent())
            bar->postCommandMessage (0);
}

void MainWindow::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (int id : CommandTable::getAllCommands())
        commands.add (id);
}

void MainWindow::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (auto* main = getMainComponent())
        CommandTable::getCommandInfo (commandID, main->getCommandState(), result);
}

bool MainWindow::perform (const InvocationInfo& info)
{
    if (auto* main = getMainComponent())
        main->perform (info.commandID, info.invocationMethod == InvocationInfo::fromKeyPress);

    return true;
}
