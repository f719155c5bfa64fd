/* Devices: reading a device's attributes, modes and identity when it arrives. */
#include "decklink-device.h"
#include "decklink-strings.h"

#include "util/base.h"

// Wraps one driver device and copies its modes, names, connections and channel count into plain
// members, so that asking for them later needs no driver call. ReadAttributes does the copying;
// the mode lists and the id maps point at the same mode objects, which the destructor deletes
// once, through the lists. The object starts with a count of one that belongs to its creator, and
// keeps its own reference on the driver device until that count reaches zero.
DeckLinkDevice::DeckLinkDevice(IDeckLink *device_) : device(device_)
{
	device->AddRef();
}

DeckLinkDevice::~DeckLinkDevice()
{
	for (DeckLinkDeviceMode *mode : inputModes)
		delete mode;
	for (DeckLinkDeviceMode *mode : outputModes)
		delete mode;
	device->Release();
}

ULONG DeckLinkDevice::AddRef()
{
	return ++refCount;
}

ULONG DeckLinkDevice::Release()
{
	const ULONG left = --refCount;
	if (left == 0)
		delete this;
	return left;
}

// Ids are positions, not driver codes: the third mode the iterator yields gets id 3. A null mode
// is skipped without using up an id.
void DeckLinkDevice::ReadModes(IDeckLinkDisplayModeIterator *it,
			       std::map<long long, DeckLinkDeviceMode *> &map,
			       std::vector<DeckLinkDeviceMode *> &list)
{
	long long id = 1;
	IDeckLinkDisplayMode *displayMode = nullptr;
	while (it->Next(&displayMode) == S_OK) {
		if (!displayMode)
			continue;
		auto *mode = new DeckLinkDeviceMode(displayMode, id);
		list.push_back(mode);
		map[id] = mode;
		displayMode->Release();
		displayMode = nullptr;
		id++;
	}
}

bool DeckLinkDevice::ReadAttributes()
{
	IDeckLinkProfileAttributes *attributes = nullptr;
	device->QueryInterface(IID_IDeckLinkProfileAttributes, (void **)&attributes);

	bool detectable = false;
	// The "Auto" entry exists only when the device can detect the format. Its id of -1 cannot
	// clash with the ids ReadModes gives out, which start at 1, and adding it first puts it at the
	// head of the list.
	if (attributes && SUCCEEDED(attributes->GetFlag(kAttrFormatDetection, &detectable)) &&
	    detectable) {
		auto *mode = new DeckLinkDeviceMode("Auto", -1);
		inputModes.push_back(mode);
		inputModeIdMap[-1] = mode;
	}

	// A device without an input interface just keeps an empty driver mode list; that is no
	// failure. The output below is treated the same way.
	IDeckLinkInput *input = nullptr;
	if (device->QueryInterface(IID_IDeckLinkInput, (void **)&input) == S_OK) {
		IDeckLinkDisplayModeIterator *it = nullptr;
		if (input->GetDisplayModeIterator(&it) == S_OK) {
			ReadModes(it, inputModeIdMap, inputModes);
			it->Release();
		}
		input->Release();
	}

	if (attributes) {
		attributes->GetInt(kAttrVideoInputConnections, &supportedVideoInputConnections);
		attributes->GetInt(kAttrAudioInputConnections, &supportedAudioInputConnections);
	} else {
		// Zero replaces the initial -1, which has every bit set and would pass each connection
		// test when the property lists are filled.
		supportedVideoInputConnections = 0;
		supportedAudioInputConnections = 0;
	}

	IDeckLinkOutput *output = nullptr;
	if (device->QueryInterface(IID_IDeckLinkOutput, (void **)&output) == S_OK) {
		IDeckLinkDisplayModeIterator *it = nullptr;
		if (output->GetDisplayModeIterator(&it) == S_OK) {
			ReadModes(it, outputModeIdMap, outputModes);
			it->Release();
		}
		output->Release();
	}

	if (attributes) {
		attributes->GetFlag(kAttrExternalKeying, &supportsExternalKeyer);
		attributes->GetFlag(kAttrInternalKeying, &supportsInternalKeyer);
	}

	wchar_t *wide = nullptr;
	// Both names are required, and each early return has to release the attributes interface
	// itself.
	if (device->GetModelName(&wide) != S_OK) {
		if (attributes)
			attributes->Release();
		return false;
	}
	name = wide_to_utf8(wide);
	decklink_free_string(wide);
	wide = nullptr;
	if (device->GetDisplayName(&wide) != S_OK) {
		if (attributes)
			attributes->Release();
		return false;
	}
	displayName = wide_to_utf8(wide);
	decklink_free_string(wide);
	// The display name is the hash of last resort; an id read below replaces it.
	hash = displayName;

	if (attributes) {
		int64_t channels = 0;
		// This model is given 8 channels without asking the driver.
		if (name == "Intensity Shuttle Thunderbolt")
			maxChannel = 8;
		else if (SUCCEEDED(attributes->GetInt(kAttrMaxAudioChannels, &channels)))
			maxChannel = (int32_t)channels;
		else
			maxChannel = 2;

		int64_t id = 0;
		// The persistent id is preferred and the topological one is asked for only if that fails.
		// An id of 42 and a model "X" give the hash "42_X".
		if (SUCCEEDED(attributes->GetInt(kAttrPersistentID, &id)) ||
		    SUCCEEDED(attributes->GetInt(kAttrTopologicalID, &id)))
			hash = std::to_string(id) + "_" + name;
		attributes->Release();
	}
	return true;
}

DeckLinkDeviceMode *DeckLinkDevice::InputModeById(long long id) const
{
	auto it = inputModeIdMap.find(id);
	return it == inputModeIdMap.end() ? nullptr : it->second;
}

DeckLinkDeviceMode *DeckLinkDevice::OutputModeById(long long id) const
{
	auto it = outputModeIdMap.find(id);
	return it == outputModeIdMap.end() ? nullptr : it->second;
}

bool DeckLinkDevice::QueryInput(IDeckLinkInput **input)
{
	return device->QueryInterface(IID_IDeckLinkInput, (void **)input) == S_OK;
}

bool DeckLinkDevice::QueryOutput(IDeckLinkOutput **output)
{
	return device->QueryInterface(IID_IDeckLinkOutput, (void **)output) == S_OK;
}

bool DeckLinkDevice::QueryKeyer(IDeckLinkKeyer **keyer)
{
	if (device->QueryInterface(IID_IDeckLinkKeyer, (void **)keyer) != S_OK) {
		blog(LOG_WARNING, "Could not obtain the IDeckLinkKeyer interface");
		return false;
	}
	return true;
}
