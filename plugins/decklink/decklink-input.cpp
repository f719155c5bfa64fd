/* The capture source's activation and deactivation, and how it follows its device being
 * unplugged and plugged in again. */
#include "decklink-input.h"
#include "decklink-instance.h"
#include "decklink-strings.h"

#include "util/base.h"
#include "zub-source-object.h"

// Starts, restarts and ends the capture, and keeps it following its device. Activate ends a
// running capture only if the request differs from it, then begins the new one; DevicesChanged
// deactivates when the captured device goes and activates when the saved one appears. It does so
// if activateRefs is nonzero or if awaitingDevice is set, which marks a device that was wanted but
// absent. DevicesChanged calls Activate and Deactivate with deviceMutex already held, so that
// mutex must stay recursive.
DeckLinkInput::DeckLinkInput(zub_source_t *source_, DeckLinkDeviceDiscovery *discovery_)
    : DecklinkBase(discovery_), source(source_)
{
	discovery->AddChangeCallback(DeckLinkInput::DevicesChanged, this);
}

DeckLinkInput::~DeckLinkInput()
{
	// Unregistering takes the discovery's lock, so it comes before this object's own:
	// notifications lock in that order, and the reverse here could deadlock. Once it returns, no
	// notification can reach this object.
	discovery->RemoveChangeCallback(DeckLinkInput::DevicesChanged, this);
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	capturing = false;
	DropInstance();
}

void DeckLinkInput::EndInstance()
{
	instance->EndCapture();
}

void DeckLinkInput::DevicesChanged(void *param, DeckLinkDevice *device, bool added)
{
	auto *input = static_cast<DeckLinkInput *>(param);
	std::lock_guard<std::recursive_mutex> lock(input->deviceMutex);

	// Runs for every device, not just the captured one, because the list of devices on offer has
	// changed.
	zub_source_update_properties(input->source);

	if (added && !input->instance) {
		zub_data_t *settings = zub_source_get_settings(input->source);
		const char *hash = zub_data_get_string(settings, "device_hash");
		const int videoConnection = (int)zub_data_get_int(settings, "video_connection");
		const int audioConnection = (int)zub_data_get_int(settings, "audio_connection");
		const long long modeId = zub_data_get_int(settings, "mode_id");
		// Read before Activate, which clears the flag on success. After an unplugging, the count
		// raised on removal is taken back, as Activate adds its own; an awaited device had no such
		// raise to undo.
		const bool awaited = input->awaitingDevice;
		if (device->DeviceHash() == hash && (input->activateRefs != 0 || awaited)) {
			if (input->Activate(device, modeId, videoConnection, audioConnection) &&
			    !awaited)
				input->activateRefs--;
		}
		zub_data_release(settings);
	} else if (!added && input->instance && input->instance->GetDevice() == device) {
		input->activateRefs++;
		input->Deactivate();
	}
}

bool DeckLinkInput::Activate(DeckLinkDevice *device, long long modeId, int videoConnection_,
			     int audioConnection_)
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	DeckLinkDevice *current = Device();
	const bool same = device == current;

	if (same) {
		if (!instance)
			return false;
		// An update that changes nothing leaves the capture undisturbed; a single difference, such
		// as swap, restarts it on the same instance.
		if (instance->ActiveModeId() == modeId &&
		    instance->GetVideoConnection() == videoConnection_ &&
		    instance->GetAudioConnection() == audioConnection_ &&
		    instance->GetActivePixelFormat() == (dl_code_t)pixelFormat &&
		    instance->GetActiveColorSpace() == colorSpace &&
		    instance->GetActiveColorRange() == colorRange &&
		    instance->GetActiveChannelFormat() == channelFormat &&
		    instance->GetActiveSwapState() == swap)
			return false;
	}

	if (instance)
		instance->EndCapture();
	capturing = false;

	if (!same) {
		ReleaseInstance();
		if (device)
			instance = new DeckLinkDeviceInstance(this, device);
	}

	if (!instance || !instance->GetDevice()) {
		blog(LOG_ERROR, "%s: Tried to activate an input with nullptr device.",
		     DECKLINK_LOG_NAME);
		return false;
	}

	// The former capture has ended by now, so an unknown mode id leaves the source with no capture
	// at all.
	DeckLinkDeviceMode *mode = instance->GetDevice()->InputModeById(modeId);
	if (!mode) {
		ReleaseInstance();
		return false;
	}

	if (!instance->BeginCapture(mode, allow10Bit, videoConnection_, audioConnection_)) {
		ReleaseInstance();
		return false;
	}

	activateRefs++;

	// Saves the names along with the hash and id, so that the properties can still show device and
	// mode while the device is unplugged.
	zub_data_t *settings = zub_source_get_settings(source);
	zub_data_set_string(settings, "device_hash", instance->GetDevice()->DeviceHash().c_str());
	zub_data_set_string(settings, "device_name", instance->GetDevice()->DisplayName().c_str());
	zub_data_set_int(settings, "mode_id", instance->ActiveModeId());
	zub_data_set_string(settings, "mode_name", mode->GetName().c_str());
	zub_data_release(settings);

	id = modeId;
	capturing = true;
	// Reached only on success; the failing returns above leave the flag as it was.
	awaitingDevice = false;
	return true;
}

void DeckLinkInput::AwaitDevice()
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	// With no hash saved there is no device to wait for, and an existing instance means one is
	// already in use.
	if (!instance && !hash.empty())
		awaitingDevice = true;
}

void DeckLinkInput::StopAwaitingDevice()
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	awaitingDevice = false;
}

void DeckLinkInput::Deactivate()
{
	std::lock_guard<std::recursive_mutex> lock(deviceMutex);
	awaitingDevice = false;
	capturing = false;
	DropInstance();
}
