/* The device instance's life: creation, reference counting and destruction. */
#include "decklink-instance.h"

// The instance keeps its own reference on the device for its whole life. The modes it points at
// are owned by that device, so they stay valid without being counted here.
DeckLinkDeviceInstance::DeckLinkDeviceInstance(DecklinkBase *decklink_, DeckLinkDevice *device_)
    : decklink(decklink_), device(device_)
{
	currentPacket.samples_per_sec = 48000;
	currentPacket.speakers = SPEAKERS_STEREO;
	currentPacket.format = AUDIO_FORMAT_16BIT;
	device->AddRef();
}

DeckLinkDeviceInstance::~DeckLinkDeviceInstance()
{
	// Whatever is still held goes back to the driver before the device reference is dropped.
	if (decklinkOutputFrame)
		decklinkOutputFrame->Release();
	if (output)
		output->Release();
	if (input)
		input->Release();
	device->Release();
}

HRESULT DeckLinkDeviceInstance::QueryInterface(REFIID iid, void **out)
{
	if (!out)
		return E_POINTER;
	// The pointer handed out carries a new reference that the caller must release.
	if (iid == IID_IUnknown || iid == IID_IDeckLinkInputCallback) {
		*out = static_cast<IDeckLinkInputCallback *>(this);
		AddRef();
		return S_OK;
	}
	*out = nullptr;
	return E_NOINTERFACE;
}

ULONG DeckLinkDeviceInstance::AddRef()
{
	return ++refCount;
}

ULONG DeckLinkDeviceInstance::Release()
{
	// The count is kept in a local because no member may be read after delete this.
	const ULONG left = --refCount;
	if (left == 0)
		delete this;
	return left;
}

long long DeckLinkDeviceInstance::ActiveModeId() const
{
	return mode ? mode->GetId() : 0;
}
