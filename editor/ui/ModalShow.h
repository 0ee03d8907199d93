#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <initializer_list>

/** The one place where the editor shows something modal: alert and question
    boxes, dialogs, popup and context menus, and file choosers.

    Every modal thing is built by a function that returns it and is then
    shown here; nothing calls runModalLoop, PopupMenu::show or
    FileChooser::browseFor... itself. By default each show runs JUCE's modal
    loop on the message thread; a test installs a handler instead, which
    receives what would be shown, looks at it and answers at once, so no
    modal loop ever runs.

    A dialog-building function returns its window, and the caller shows it:

        std::unique_ptr<juce::AlertWindow> createSaveChangesBox (const juce::String& title)
        {
            return ModalShow::createAlert (juce::MessageBoxIconType::QuestionIcon, title,
                                           TRANS ("Do you want to save the changes?"),
                                           { { TRANS ("Save"), 1, juce::KeyPress (juce::KeyPress::returnKey) },
                                             { TRANS ("Don't Save"), 2, {} },
                                             { TRANS ("Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey) } });
        }

        int showSaveChangesDialog (const juce::String& title)
        {
            auto box = createSaveChangesBox (title);
            return ModalShow::showAlert (*box);
        }

    The same goes for a juce::DialogWindow or any other component that runs
    a modal loop (showDialog) and a juce::PopupMenu (showMenu); a file
    chooser is described by a FileChoice (showFileChooser, whose result is
    the chosen files).

    A test answers through a ScopedHandler; the handler's result is what the
    show returns (the alert button's or dialog's result, the menu item id,
    1 or 0 for a file chooser):

        ModalShow::ScopedHandler answer ([] (ModalShow::Request& r)
        {
            EXPECT_EQ (r.kind, ModalShow::Kind::alert);
            EXPECT_EQ (ModalShow::getAlertMessage (*r.alert), "Do you want to save the changes?");
            return ModalShow::getButtonResult (*r.alert, "Don't Save");
        });
        EXPECT_EQ (showSaveChangesDialog ("Quit"), 2);

    A handler can fill the alert's text editors before answering, pick a
    menu item by its text (getMenuItemTexts, findMenuItem), or put the files
    that the user would have chosen into Request::chosenFiles. A chosen menu
    item runs its action and invokes its command as JUCE's own menus do.
    All of it runs on the message thread. */
class ModalShow
{
public:
    enum class Kind
    {
        alert,
        dialog,
        menu,
        fileChooser
    };

    // What a file chooser offers: its title, the file or folder it starts
    // at, and the patterns of the files it lists ("*.wav;*.flac").
    struct FileChoice
    {
        juce::String title;
        juce::File start;
        juce::String patterns;
    };

    // What is being shown; only the members of its kind are set.
    struct Request
    {
        Kind kind = Kind::alert;
        juce::AlertWindow* alert = nullptr;                 // alert
        juce::Component* dialog = nullptr;                  // dialog
        const juce::PopupMenu* menu = nullptr;              // menu
        juce::PopupMenu::Options menuOptions;               // menu
        const FileChoice* chooser = nullptr;                // file chooser
        int chooserFlags = 0;                               // FileBrowserComponent flags
        juce::Array<juce::File> chosenFiles;                // file chooser: the answer
    };

    using Handler = std::function<int (Request&)>;

    // The button's result (0 when closed with Escape).
    static int showAlert (juce::AlertWindow& window);
    // The window's modal result.
    static int showDialog (juce::Component& window);
    // The chosen item's id, 0 when dismissed.
    static int showMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options = {});
    // The chosen files, empty when cancelled. flags: FileBrowserComponent
    // flags. The desktop's own file dialog where there is one, else the
    // framework's, centred over getOwnerWindow.
    static juce::Array<juce::File> showFileChooser (const FileChoice& chooser, int flags,
                                                    juce::FilePreviewComponent* preview = nullptr);

    //==============================================================================
    struct Button
    {
        juce::String text;
        int result;
        juce::KeyPress key;
    };

    // An alert or question box with the buttons in order; Escape closes it
    // with result 0. It is centred over the associated component, or over
    // getOwnerWindow when there is none.
    static std::unique_ptr<juce::AlertWindow> createAlert (juce::MessageBoxIconType icon, const juce::String& title,
                                                           const juce::String& message,
                                                           std::initializer_list<Button> buttons,
                                                           juce::Component* associatedComponent = nullptr);
    // A message box with one "OK" button (Return), shown at once.
    static void showMessage (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message,
                             juce::Component* associatedComponent = nullptr);

    /** The window a box without a component of its own belongs over: the
        program's active window, else its first window on the screen (the
        main window, made before any other). A question that comes from
        outside, such as the window manager's close request while another
        program is in front, finds no active window; left to the framework
        it would sit in the middle of the screen, wherever the window is.
        Null when the program shows no window. */
    static juce::Component* getOwnerWindow();

    /** A dialog window made as juce::DialogWindow::LaunchOptions::create
        makes it, but not yet shown. The framework shows a window on the
        spot when it gives it the window manager's title bar, as create
        does: such a window came up where it was made, and the window
        manager framed it there while the editor was still placing it. */
    static std::unique_ptr<juce::DialogWindow> createDialogWindow (juce::DialogWindow::LaunchOptions& options);

    /** Places a new dialog or tool window at its present size as the
        framework places dialogs: centred over getOwnerWindow (the screen's
        centre without one), kept within that window's screen with the
        frame the window manager puts around it. Call once the
        window has its final size: centred earlier, a window that then grows
        runs off the owner's lower edge. */
    static void centreOverOwner (juce::Component& window);

    //==============================================================================
    // Replaces the handler for its lifetime (nesting restores the previous).
    class ScopedHandler
    {
    public:
        explicit ScopedHandler (Handler handler);
        ~ScopedHandler();

    private:
        Handler previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedHandler)
    };

    //==============================================================================
    // For handlers: what an alert shows and what its buttons answer.
    static juce::String getAlertMessage (const juce::AlertWindow& window);
    static juce::StringArray getButtonTexts (const juce::AlertWindow& window);
    // The result of the button with this text; -1 when there is none.
    static int getButtonResult (const juce::AlertWindow& window, const juce::String& text);

    // The texts of a menu's items in order (separators left out); items of a
    // submenu follow it as "Submenu > Item".
    static juce::StringArray getMenuItemTexts (const juce::PopupMenu& menu);
    // The item at a path of texts ("Submenu > Item"), or null.
    static const juce::PopupMenu::Item* findMenuItem (const juce::PopupMenu& menu, const juce::String& path);

private:
    // Shows an alert (alert set) or a dialog window.
    static int showWindow (juce::Component& window, juce::AlertWindow* alert);
};
