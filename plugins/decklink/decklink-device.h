/* One attached DeckLink device: its identity, attributes and display modes, read once
 * when the device arrives.  Reference counted; the last Release destroys it. */
#pragma once

#include "decklink-mode.h"

#include <atomic>
#include <map>
#include <string>
#include <vector>

class DeckLinkDevice
{
      public:
	/* Takes a reference on device; nothing is read yet. */
	explicit DeckLinkDevice(IDeckLink *device);
	DeckLinkDevice(const DeckLinkDevice &) = delete;
	DeckLinkDevice &operator=(const DeckLinkDevice &) = delete;

	ULONG AddRef();
	ULONG Release();

	/* Reads attributes, modes, names and the hash; false when a name cannot be read (the
	 * device is then not to be listed).  Called once, on the discovery thread. */
	bool ReadAttributes();

	/* The mode of that id, or null. */
	DeckLinkDeviceMode *InputModeById(long long id) const;
	DeckLinkDeviceMode *OutputModeById(long long id) const;
	const std::vector<DeckLinkDeviceMode *> &InputModeList() const { return inputModes; }
	const std::vector<DeckLinkDeviceMode *> &OutputModeList() const { return outputModes; }
	const std::string &ModelName() const { return name; }
	const std::string &DisplayName() const { return displayName; }
	const std::string &DeviceHash() const { return hash; }
	int32_t MaxAudioChannels() const { return maxChannel; }
	int64_t VideoInputConnections() const { return supportedVideoInputConnections; }
	int64_t AudioInputConnections() const { return supportedAudioInputConnections; }
	bool HasExternalKeying() const { return supportsExternalKeyer; }
	bool HasInternalKeying() const { return supportsInternalKeyer; }
	int KeyerMode() const { return keyerMode.load(); }
	void SetKeyerMode(int mode) { keyerMode = mode; }

	/* The device's interfaces; the caller owns the reference it gets. */
	bool QueryInput(IDeckLinkInput **input);
	bool QueryOutput(IDeckLinkOutput **output);
	bool QueryKeyer(IDeckLinkKeyer **keyer);
	IDeckLink *GetDevice() const { return device; }

      private:
	~DeckLinkDevice();
	void ReadModes(IDeckLinkDisplayModeIterator *it,
		       std::map<long long, DeckLinkDeviceMode *> &map,
		       std::vector<DeckLinkDeviceMode *> &list);

	IDeckLink *device;
	std::map<long long, DeckLinkDeviceMode *> inputModeIdMap;
	std::vector<DeckLinkDeviceMode *> inputModes;
	std::map<long long, DeckLinkDeviceMode *> outputModeIdMap;
	std::vector<DeckLinkDeviceMode *> outputModes;
	std::string name;
	std::string displayName;
	std::string hash;
	/* Without the attributes interface a device reports no connections, no keying and
	 * two channels. */
	int32_t maxChannel = 2;
	bool supportsExternalKeyer = false;
	bool supportsInternalKeyer = false;
	int64_t supportedVideoInputConnections = -1;
	int64_t supportedAudioInputConnections = -1;
	std::atomic<int> keyerMode{0};
	std::atomic<ULONG> refCount{1};
};
