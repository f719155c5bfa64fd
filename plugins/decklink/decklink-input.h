/* The private data of a "decklink-input" source: which device, mode and connections it
 * captures, and how it follows its device being unplugged and plugged in again. */
#pragma once

#include "decklink-base.h"

#include "zub.h"

#include <atomic>
#include <string>

class DeckLinkInput : public DecklinkBase
{
      public:
	/* Registers the device-change callback with discovery. */
	DeckLinkInput(zub_source_t *source, DeckLinkDeviceDiscovery *discovery);
	~DeckLinkInput() override;

	bool Activate(DeckLinkDevice *device, long long modeId, int videoConnection,
		      int audioConnection) override;
	void Deactivate() override;

	zub_source_t *GetSource() const { return source; }
	bool GetBuffering() const { return buffering; }
	void SetBuffering(bool on) { buffering = on; }
	bool GetDeactivateWhenNotShowing() const { return dwns; }
	void SetDeactivateWhenNotShowing(bool on) { dwns = on; }
	bool GetSwap() const { return swap; }
	void SetSwap(bool on) { swap = on; }
	bool GetAllow10Bit() const { return allow10Bit; }
	void SetAllow10Bit(bool on) { allow10Bit = on; }
	long long GetModeId() const { return id; }
	bool IsCapturing() const { return capturing; }
	/* After an activation found no device: capture starts when a device of the saved hash
	 * arrives.  Cleared by any activation or deactivation. */
	void AwaitDevice();
	void StopAwaitingDevice();

	std::string hash;
	int videoConnection = 0;
	int audioConnection = 0;

      private:
	void EndInstance() override;
	static void DevicesChanged(void *param, DeckLinkDevice *device, bool added);

	bool capturing = false;
	bool awaitingDevice = false;
	zub_source_t *source;
	/* Changed by updates while the capture thread reads it for every audio packet. */
	std::atomic<bool> buffering{false};
	bool dwns = false;
	long long id = 0;
	bool swap = false;
	bool allow10Bit = false;
};
