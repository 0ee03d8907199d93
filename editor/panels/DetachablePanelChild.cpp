/*
 * Forwards a child's activation request to its frame, doing nothing until it is placed.
 */
#include "panels/DetachablePanelChild.h"
#include "panels/DetachablePanelComponent.h"

void DetachablePanelChild::requestActivation()
{
    if (container != nullptr)
        container->notifyPanelActivated();
}
