// The user guide (docs/user-guide.md) against the running editor's menus:
// every menu path it names in bold ("**Project > Voice Database...**") is an
// item of that menu, and a key it gives right after the path
// ("(**Ctrl+Alt+V**)") is the item's key and runs that item.

#include "RunningEditor.h"

#include "app/MainMenuModel.h"

#include <regex>
#include <string>
#include "support/testpaths.h"

namespace UserGuideTest_cpp
{

using namespace lirenta::test;

namespace
{
// "Ctrl+Alt+V" as the framework reads a key description ("ctrl + alt + v").
juce::KeyPress keyOf (const juce::String& text)
{
    auto parts = juce::StringArray::fromTokens (text, "+", {});
    auto key = parts[parts.size() - 1].trim();

    if (key.equalsIgnoreCase ("Space"))
        key = "spacebar";

    parts.set (parts.size() - 1, key);
    return juce::KeyPress::createFromDescription (parts.joinIntoString (" + ").toLowerCase());
}
}

TEST (UserGuide, ItsMenuPathsAndTheirKeysAreTheEditors)
{
    RunningEditor editor;
    ASSERT_TRUE (editor.start());

    const auto guide = juce::File (LIRENTA_SOURCE_DIR).getChildFile ("docs/user-guide.md").loadFileAsString();
    ASSERT_TRUE (guide.isNotEmpty());

    auto& model = *editor.app->getMenuModel();
    auto& commands = editor.app->getCommandManager();
    const auto menuNames = model.getMenuBarNames();

    // The bold spans in order; a path is one holding " > ", its key the
    // bold span right after it in parentheses.
    const std::string text = guide.toStdString();
    const std::regex bold (R"(\*\*([^*]+)\*\*)");
    std::vector<std::smatch> spans (std::sregex_iterator (text.begin(), text.end(), bold), std::sregex_iterator());
    int checked = 0;

    for (size_t i = 0; i < spans.size(); ++i)
    {
        // A bold path may run over a line break.
        const auto path = juce::String (spans[i][1].str()).replace ("\n", " ").replace ("  ", " ").trim();

        if (! path.contains (" > "))
            continue;

        juce::String key;

        if (i + 1 < spans.size())
        {
            const auto gap = (size_t) spans[i + 1].position() - (size_t) (spans[i].position() + spans[i].length());
            const auto after = (size_t) (spans[i + 1].position() + spans[i + 1].length());

            if (text.compare ((size_t) (spans[i].position() + spans[i].length()), gap, " (") == 0
                && text.compare (after, 1, ")") == 0)
                key = spans[i + 1][1].str();
        }

        const int index = menuNames.indexOf (path.upToFirstOccurrenceOf (" > ", false, false));

        // Paths that start elsewhere (a preferences tab) are not the menus'.
        if (index < 0)
            continue;

        SCOPED_TRACE (path.toStdString());
        ++checked;

        const auto menu = model.getMenuForIndex (index, menuNames[index]);
        const auto* item = ModalShow::findMenuItem (menu, path.fromFirstOccurrenceOf (" > ", false, false));
        if (item == nullptr)
        {
            ADD_FAILURE() << "not in the menu; it has: " << ModalShow::getMenuItemTexts (menu).joinIntoString (", ");
            continue;
        }

        if (key.isEmpty())
            continue;

        const auto press = keyOf (key);
        EXPECT_TRUE (commands.getKeyMappings()->containsMapping (item->itemID, press)) << key << " is not its key";
        EXPECT_EQ (commands.getKeyMappings()->findCommandForKeyPress (press), item->itemID)
            << key << " runs another command";
    }

    // The guide names the menus throughout: finding none means the pattern
    // no longer matches its writing.
    EXPECT_GE (checked, 15);
}

} // namespace UserGuideTest_cpp
