/* The playout output's activation and deactivation, and the raw frames and audio it
 * passes to its instance. */
#include "decklink-output.h"
#include "decklink-instance.h"

#include "util/base.h"

DeckLinkOutput::DeckLinkOutput(zub_output_t *output_, DeckLinkDeviceDiscovery *discovery_)
    : DecklinkBase(discovery_), output(output_)
{
	discovery->AddChangeCallback(DeckLinkOutput::DevicesChanged, this);
}

DeckLinkOutput::~DeckLinkOutput()
{
	// Unregistered before the teardown, so that no later device change is reported to a dying
	// object.
	discovery->RemoveChangeCallback(DeckLinkOutput::DevicesChanged, this);
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	// Done here and not left to the base destructor, where virtual calls such as EndInstance would
	// no longer reach this class.
	DropInstance();
}

void DeckLinkOutput::EndInstance()
{
	instance->EndOutput();
}

void DeckLinkOutput::DevicesChanged(void *param, DeckLinkDevice *device, bool)
{
	auto *self = static_cast<DeckLinkOutput *>(param);
	std::lock_guard<std::recursive_mutex> lock(self->deviceMutex);
	blog(LOG_DEBUG, "%s", device->DeviceHash().c_str());
}

// Starts playout of one mode on a device, all under the device lock. It returns false both for a
// failure and when the same device already runs with identical settings, so false does not always
// mean that the output is idle.
bool DeckLinkOutput::Activate(DeckLinkDevice *device, long long modeId)
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	DeckLinkDevice *current = Device();
	const bool same = device == current;

	if (same) {
		if (!instance)
			return false;
		// Nothing has changed, so the running playout is left untouched.
		if (instance->ActiveModeId() == modeId &&
		    instance->GetActivePixelFormat() == (dl_code_t)pixelFormat &&
		    instance->GetActiveColorSpace() == colorSpace &&
		    instance->GetActiveColorRange() == colorRange &&
		    instance->GetActiveChannelFormat() == channelFormat)
			return false;
	}

	if (instance)
		instance->EndOutput();

	// An instance is bound to one device for life, so another device needs a new instance. A null
	// device gets no replacement, and the call then returns false.
	if (!same) {
		ReleaseInstance();
		// A new instance starts with a count of one, and that reference belongs to this object.
		if (device)
			instance = new DeckLinkDeviceInstance(this, device);
	}
	if (!instance)
		return false;

	DeckLinkDeviceMode *mode = instance->GetDevice()->OutputModeById(modeId);
	// The id may be unknown to the device or the card may refuse the mode. The instance is then
	// released instead of being kept half started.
	if (!mode || !instance->BeginOutput(mode)) {
		ReleaseInstance();
		return false;
	}

	activateRefs++;
	return true;
}

void DeckLinkOutput::Deactivate()
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	DropInstance();
}

/* The media threads can still deliver while a stop on another thread ends the instance
 * and frees its card frame: both sides hold the device lock. */
void DeckLinkOutput::DisplayVideoFrame(struct video_data *frame)
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	if (instance)
		instance->PlayVideoFrame(frame);
}

void DeckLinkOutput::WriteAudio(struct audio_data *frames)
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	if (instance)
		instance->PlayAudio(frames);
}
