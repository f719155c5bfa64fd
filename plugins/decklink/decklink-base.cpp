/* The common part of the capture source and the playout output. */
#include "decklink-base.h"
#include "decklink-instance.h"

// Refuses both forms of activation unless a subclass overrides them, and ends an instance in a
// fixed order: stop it, release it, clear the pointer, then lower the activation count.
DecklinkBase::~DecklinkBase() = default;

bool DecklinkBase::Activate(DeckLinkDevice *, long long, int, int)
{
	return false;
}

bool DecklinkBase::Activate(DeckLinkDevice *, long long)
{
	return false;
}

DeckLinkDevice *DecklinkBase::Device() const
{
	return instance ? instance->GetDevice() : nullptr;
}

void DecklinkBase::ReleaseInstance()
{
	if (instance) {
		instance->Release();
		instance = nullptr;
	}
}

void DecklinkBase::DropInstance()
{
	if (instance)
		EndInstance();
	ReleaseInstance();
	activateRefs--;
}
