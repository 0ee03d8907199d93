#include "ui/InterfaceFont.h"

#include "ui/ApplicationServices.h"

juce::Font getInterfaceFontFor (juce::Component& component)
{
    if (ApplicationServices::getInstance() != nullptr)
        return ApplicationServices::getExtendedLookAndFeel().getInterfaceFont();

    if (auto* look = dynamic_cast<juce::ExtendedLookAndFeel*> (&component.getLookAndFeel()))
        return look->getInterfaceFont();

    return juce::Font (14.0f);
}
