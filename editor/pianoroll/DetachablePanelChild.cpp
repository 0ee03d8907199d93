/*
 * Passes a child's activation request on to its frame, when it has one.
 */
#include "pianoroll/DetachablePanelChild.h"
#include "pianoroll/DetachablePanelComponent.h"

void DetachablePanelChild::requestActivation()
{
    if (container != nullptr)
        container->notifyPanelActivated();
}
