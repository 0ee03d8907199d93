#include "ui/ModalShow.h"

#include "ui/WindowManagerHints.h"

#include <memory>

namespace
{
ModalShow::Handler& currentHandler()
{
    static ModalShow::Handler handler;
    return handler;
}

const char* const menuPathSeparator = " > ";

// Runs the chosen item's action and command, as JUCE's own menu does when it
// closes: both asynchronously.
void performMenuItem (const juce::PopupMenu& menu, int itemId)
{
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        auto& item = it.getItem();

        if (item.itemID != itemId || item.subMenu != nullptr)
            continue;

        if (item.action != nullptr)
            juce::MessageManager::callAsync (item.action);

        if (item.commandManager != nullptr)
        {
            juce::ApplicationCommandTarget::InvocationInfo info (itemId);
            info.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::fromMenu;
            item.commandManager->invoke (info, true);
        }

        return;
    }
}

void addMenuItemTexts (const juce::PopupMenu& menu, const juce::String& prefix, juce::StringArray& texts)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        if (item.isSeparator)
            continue;

        texts.add (prefix + item.text);

        if (item.subMenu != nullptr)
            addMenuItemTexts (*item.subMenu, prefix + item.text + menuPathSeparator, texts);
    }
}

juce::Array<juce::TextButton*> alertButtons (const juce::AlertWindow& window)
{
    juce::Array<juce::TextButton*> buttons;

    for (auto* child : window.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button);

    // In the order the user sees them: AlertWindow lays its buttons out
    // from left to right.
    std::stable_sort (buttons.begin(), buttons.end(),
                      [] (const juce::TextButton* a, const juce::TextButton* b) { return a->getX() < b->getX(); });
    return buttons;
}

// The window of the innermost modal state other than the window's own, a
// popup list's left out; null when there is none.
juce::Component* modalWindowBelow (const juce::Component& window)
{
    auto& modal = *juce::ModalComponentManager::getInstance();

    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* c = modal.getModalComponent (i); c != nullptr && c != &window)
            if (auto* peer = c->getPeer(); peer != nullptr && (peer->getStyleFlags() & juce::ComponentPeer::windowIsTemporary) == 0)
                return &peer->getComponent();

    return nullptr;
}

// A modal window is always on top when one of the program's shown windows
// is (the main window, at the user's setting), as the framework makes the
// boxes that it builds itself: the window manager would otherwise keep it
// behind the window that it blocks.
void keepOnTopWithWindowsOnTop (juce::Component& window)
{
    if (window.isAlwaysOnTop())
        return;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
    {
        auto* other = juce::TopLevelWindow::getTopLevelWindow (i);

        if (other != &window && other->isAlwaysOnTop() && other->isShowing())
        {
            window.setAlwaysOnTop (true);
            return;
        }
    }
}

// The dialog window that juce::DialogWindow::LaunchOptions::create makes,
// given the window manager's title bar before it goes on the desktop.
class CreatedDialogWindow : public juce::DialogWindow
{
public:
    explicit CreatedDialogWindow (juce::DialogWindow::LaunchOptions& options)
        : DialogWindow (options.dialogTitle, options.dialogBackgroundColour, options.escapeKeyTriggersCloseButton, false)
    {
        setUsingNativeTitleBar (options.useNativeTitleBar);

        if (options.content.willDeleteObject())
            setContentOwned (options.content.release(), true);
        else
            setContentNonOwned (options.content.release(), true);

        setResizable (options.resizable, options.useBottomRightCornerResizer);
        addToDesktop();
        centreAroundComponent (options.componentToCentreAround, getWidth(), getHeight());

        // Put on top before it is shown: the framework makes a shown
        // window anew to put it on top.
        keepOnTopWithWindowsOnTop (*this);
    }

    void closeButtonPressed() override { setVisible (false); }
};

// A window shown over another modal window (the colour scheme editor over
// Preferences) is kept in front of it while it is shown.
std::unique_ptr<WindowManagerHints::KeptInFront> keepInFrontOfModalBelow (juce::Component& window)
{
    if (auto* below = modalWindowBelow (window))
        return std::make_unique<WindowManagerHints::KeptInFront> (window, *below);

    return {};
}
}

//==============================================================================
int ModalShow::showAlert (juce::AlertWindow& window)
{
    return showWindow (window, &window);
}

int ModalShow::showDialog (juce::Component& window)
{
    return showWindow (window, nullptr);
}

int ModalShow::showWindow (juce::Component& window, juce::AlertWindow* alert)
{
    JUCE_ASSERT_MESSAGE_THREAD

    keepOnTopWithWindowsOnTop (window);
    const auto inFront = keepInFrontOfModalBelow (window);

    if (auto& handler = currentHandler())
    {
        Request request;
        request.kind = alert != nullptr ? Kind::alert : Kind::dialog;
        request.alert = alert;
        request.dialog = alert != nullptr ? nullptr : &window;
        return handler (request);
    }

    // Shown where it was placed, whatever the window manager would choose.
    if (! window.isVisible())
        WindowManagerHints::keepPlaceWhenShown (window);

    return window.runModalLoop();
}

int ModalShow::showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto& handler = currentHandler())
    {
        Request request;
        request.kind = Kind::menu;
        request.menu = &menu;
        request.menuOptions = options;
        auto result = handler (request);

        if (result != 0)
            performMenuItem (menu, result);

        return result;
    }

    // PopupMenu::showMenu is not const, though it leaves the menu as it is.
    juce::PopupMenu shown (menu);
    return shown.showMenu (options);
}

juce::Array<juce::File> ModalShow::showFileChooser (const FileChoice& chooser, int flags,
                                                    juce::FilePreviewComponent* preview)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto& handler = currentHandler())
    {
        Request request;
        request.kind = Kind::fileChooser;
        request.chooser = &chooser;
        request.chooserFlags = flags;
        return handler (request) != 0 ? request.chosenFiles : juce::Array<juce::File>();
    }

    // The desktop's own file dialog where there is one.
    if (juce::FileChooser::isPlatformDialogAvailable())
    {
        juce::FileChooser native (chooser.title, chooser.start, chooser.patterns);
        return native.showDialog (flags, preview) ? native.getResults() : juce::Array<juce::File>();
    }

    // Else the framework's own, made as the framework makes it but shown as
    // every other window is: centred over the owner, at its place.
    using Browser = juce::FileBrowserComponent;
    const auto patterns = chooser.patterns.containsNonWhitespaceChars() ? chooser.patterns : juce::String ("*");
    juce::WildcardFileFilter filter ((flags & Browser::canSelectFiles) != 0 ? patterns : juce::String(),
                                     (flags & Browser::canSelectDirectories) != 0 ? "*" : juce::String(), {});
    Browser browser (flags, chooser.start, &filter, preview);
    juce::FileChooserDialogBox box (chooser.title, {}, browser, (flags & Browser::warnAboutOverwriting) != 0,
                                    browser.findColour (juce::AlertWindow::backgroundColourId));
    box.centreWithDefaultSize();    // gives it its size
    centreOverOwner (box);

    // The keyboard focus goes back where it was, as after the framework's.
    const juce::Component::SafePointer<juce::Component> focused (juce::Component::getCurrentlyFocusedComponent());
    juce::Array<juce::File> chosen;

    if (showDialog (box) != 0)
        for (int i = 0; i < browser.getNumSelectedFiles(); ++i)
            chosen.add (browser.getSelectedFile (i));

    box.setVisible (false);

    if (focused != nullptr && focused->isShowing() && ! focused->isCurrentlyBlockedByAnotherModalComponent())
        focused->grabKeyboardFocus();

    return chosen;
}

//==============================================================================
std::unique_ptr<juce::AlertWindow> ModalShow::createAlert (juce::MessageBoxIconType icon, const juce::String& title,
                                                           const juce::String& message,
                                                           std::initializer_list<Button> buttons,
                                                           juce::Component* associatedComponent)
{
    auto window = std::make_unique<juce::AlertWindow> (title, message, icon,
                                                       associatedComponent != nullptr ? associatedComponent
                                                                                      : getOwnerWindow());

    for (auto& b : buttons)
        window->addButton (b.text, b.result, b.key);

    window->setEscapeKeyCancels (true);
    return window;
}

void ModalShow::showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                             juce::Component* associatedComponent)
{
    auto window = createAlert (icon, title, message,
                               { { TRANS ("OK"), 1, juce::KeyPress (juce::KeyPress::returnKey) } },
                               associatedComponent);
    showAlert (*window);
}

juce::Component* ModalShow::getOwnerWindow()
{
    if (auto* active = juce::TopLevelWindow::getActiveTopLevelWindow())
        return active;

    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window->isShowing())
            return window;

    return nullptr;
}

std::unique_ptr<juce::DialogWindow> ModalShow::createDialogWindow (juce::DialogWindow::LaunchOptions& options)
{
    return std::make_unique<CreatedDialogWindow> (options);
}

void ModalShow::centreOverOwner (juce::Component& window)
{
    auto* owner = getOwnerWindow();

    if (owner == &window)
        owner = nullptr;

    if (auto* topLevel = dynamic_cast<juce::TopLevelWindow*> (&window))
        topLevel->centreAroundComponent (owner, window.getWidth(), window.getHeight());
    else
        window.centreWithSize (window.getWidth(), window.getHeight());

    // The framework keeps the window within the screen less a margin; the
    // frame that the window manager puts around it, its title bar above
    // it, is kept there too (a window centred over an editor that reached
    // past the screen's foot ran past it by its frame).
    constexpr int margin = 12;    // the framework's
    const auto frameSize = WindowManagerHints::getFrameSize (window);
    const auto frame = frameSize.addedTo (window.getScreenBounds());
    const auto* screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (
        owner != nullptr ? owner->getScreenBounds() : frame);

    if (screen != nullptr)
        window.setTopLeftPosition (frameSize.subtractedFrom (frame.constrainedWithin (screen->userArea.reduced (margin)))
                                       .getPosition());
}

//==============================================================================
ModalShow::ScopedHandler::ScopedHandler (Handler handler)
    : previous (std::exchange (currentHandler(), std::move (handler)))
{
}

ModalShow::ScopedHandler::~ScopedHandler()
{
    currentHandler() = std::move (previous);
}

//==============================================================================
juce::String ModalShow::getAlertMessage (const juce::AlertWindow& window)
{
    // The alert's accessible description is its title, ". " and its message.
    return window.getDescription().fromFirstOccurrenceOf (window.getName() + ". ", false, false);
}

juce::StringArray ModalShow::getButtonTexts (const juce::AlertWindow& window)
{
    juce::StringArray texts;

    for (auto* button : alertButtons (window))
        texts.add (button->getButtonText());

    return texts;
}

int ModalShow::getButtonResult (const juce::AlertWindow& window, const juce::String& text)
{
    for (auto* button : alertButtons (window))
        if (button->getButtonText() == text)
            return button->getCommandID();

    return -1;
}

juce::StringArray ModalShow::getMenuItemTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    addMenuItemTexts (menu, {}, texts);
    return texts;
}

const juce::PopupMenu::Item* ModalShow::findMenuItem (const juce::PopupMenu& menu, const juce::String& path)
{
    auto head = path.upToFirstOccurrenceOf (menuPathSeparator, false, false);
    auto rest = path.fromFirstOccurrenceOf (menuPathSeparator, false, false);

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        auto& item = it.getItem();

        if (item.isSeparator || item.text != head)
            continue;

        if (rest.isEmpty())
            return &item;

        if (item.subMenu != nullptr)
            if (auto* found = findMenuItem (*item.subMenu, rest))
                return found;
    }

    return nullptr;
}
