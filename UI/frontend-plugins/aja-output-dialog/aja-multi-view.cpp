/* The multi-view's property list, its modified callbacks and the card settings behind
 * it. */
#include "aja-multi-view.h"
#include "aja-output.h"
#include "aja-route-parser.h"

#include "zub-module.h"

namespace
{

// Builds the misc form's property list and turns its values into card settings.
// MultiViewProperties fills the list and hangs two callbacks on it with the card manager as their
// data. A change of device only refills the audio sources and enables or disables properties. A
// change of the enable box or of the audio source runs through ApplyMultiView, which finds the
// card with CardForId and hands it to ConfigureMultiView.
constexpr NTV2InputSource kAudioSources[] = {NTV2_INPUTSOURCE_SDI1, NTV2_INPUTSOURCE_SDI2,
					     NTV2_INPUTSOURCE_SDI3, NTV2_INPUTSOURCE_SDI4};

std::string setting_string(zub_data_t *settings, const char *name)
{
	// A null text is turned into an empty string, because building a std::string from a null
	// pointer is undefined.
	const char *text = zub_data_get_string(settings, name);
	return text ? text : "";
}

/* "ui_prop_device" changed: the new card's audio inputs, and the multi-view settings
 * enabled only for a multi-view model. */
bool misc_device_changed(void *data, zub_properties_t *props, zub_property_t *,
			 zub_data_t *settings)
{
	auto *manager = static_cast<aja::CardManager *>(data);
	const std::string cardID = setting_string(settings, "ui_prop_device");
	if (cardID.empty() || !manager)
		return false;
	aja::CardEntryPtr entry = manager->GetCardEntry(cardID);
	if (!entry)
		return false;
	const NTV2DeviceID id = entry->GetDeviceID();
	FillAudioSources(zub_properties_get(props, "ui_prop_multi_view_audio_source"), id);
	const bool multiView = IsMultiViewModel(id);
	zub_property_set_enabled(zub_properties_get(props, "ui_prop_multi_view_enable"), multiView);
	zub_property_set_enabled(zub_properties_get(props, "ui_prop_multi_view_audio_source"),
				 multiView);
	return true;
}

bool multi_view_changed(void *data, zub_properties_t *, zub_property_t *, zub_data_t *settings)
{
	// The permission is worked out anew at each change: with the box ticked while an output runs,
	// enable comes out false and the multi-view is switched off on the card.
	return ApplyMultiView(static_cast<aja::CardManager *>(data), settings, !aja_outputs_active());
}

} // namespace

bool IsMultiViewModel(NTV2DeviceID id)
{
	return id == DEVICE_ID_IOX3;
}

void FillAudioSources(zub_property_t *list, NTV2DeviceID id)
{
	// The same list is refilled at each change of device, so the old card's inputs have to go
	// first or they would pile up.
	zub_property_list_clear(list);
	for (NTV2InputSource source : kAudioSources)
		if (NTV2DeviceCanDoInputSource(id, source))
			zub_property_list_add_int(list, NTV2InputSourceToString(source, true).c_str(),
						  source);
}

zub_properties_t *MultiViewProperties(aja::CardManager *manager, bool &available)
{
	// Set before the null check, so that the caller reads a defined value even when no list comes
	// back.
	available = false;
	if (!manager)
		return nullptr;
	zub_properties_t *props = zub_properties_create();
	zub_property_t *devices = zub_properties_add_list(props, "ui_prop_device",
							  module_text("Device"), ZUB_COMBO_TYPE_LIST,
							  ZUB_COMBO_FORMAT_STRING);
	zub_property_t *enable =
	    zub_properties_add_bool(props, "ui_prop_multi_view_enable", module_text("Enable Multi View"));
	zub_property_t *audio = zub_properties_add_list(
	    props, "ui_prop_multi_view_audio_source", module_text("Multi View Audio Source"),
	    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);

	NTV2DeviceID first = DEVICE_ID_NOTFOUND;
	{
		// The lock covers just the walk over the entries and ends with this block, before the
		// audio list is filled.
		std::lock_guard<std::mutex> lock(manager->GetMutex());
		for (const auto &item : manager->GetCardEntries()) {
			aja::CardEntry *entry = item.second.get();
			if (!entry)
				continue;
			const NTV2DeviceID id = entry->GetDeviceID();
			// One multi-view model among several cards is enough; later entries never reset the
			// flag.
			if (IsMultiViewModel(id))
				available = true;
			if (first == DEVICE_ID_NOTFOUND)
				first = id;
			zub_property_list_add_string(devices, entry->GetDisplayName().c_str(),
						     entry->GetCardID().c_str());
		}
	}
	FillAudioSources(audio, first);

	// The callbacks get manager as a bare pointer, so it has to outlive props.
	zub_property_set_modified_callback2(devices, misc_device_changed, manager);
	zub_property_set_modified_callback2(enable, multi_view_changed, manager);
	zub_property_set_modified_callback2(audio, multi_view_changed, manager);
	zub_property_set_visible(devices, available);
	zub_property_set_visible(enable, available);
	zub_property_set_visible(audio, available);
	return props;
}

aja::CardEntryPtr CardForId(aja::CardManager *manager, const std::string &cardID)
{
	aja::CardEntryPtr entry = manager ? manager->GetCardEntry(cardID) : nullptr;
	// The && binds before the ?:, so an entry whose card is null is turned into an empty pointer
	// too.
	return entry && entry->GetCard() ? entry : nullptr;
}

void ConfigureMultiView(CNTV2Card *card, NTV2InputSource audioSource, bool enable)
{
	std::string route;
	// Each pass appends one quadrant; i = 2 gives "sdi[2][0]->hdmi[0][2];".
	for (int i = 0; i < 4; i++)
		route += "sdi[" + std::to_string(i) + "][0]->hdmi[0][" + std::to_string(i) + "];";

	const NTV2DeviceID id = card->GetDeviceID();
	const NTV2AudioSystem audioSystem = NTV2InputSourceToAudioSystem(audioSource);
	NTV2XptConnections connections;
	// On a multi-view model a route that fails to parse returns before anything is set on the
	// card. Other models skip the parsing and go on with empty connections.
	if (IsMultiViewModel(id) && !aja::Routing::ParseRouteString(route, connections))
		return;

	// The bypass is the inverse of the multi-view: enabling writes false.
	card->SetMultiRasterBypassEnable(!enable);
	if (!enable) {
		card->RemoveConnections(connections);
		return;
	}
	// The false means that existing routes are not replaced; with true the card's other routes
	// would be cleared.
	card->ApplySignalRoute(connections, false);
	if (NTV2DeviceCanDoAudioMixer(id)) {
		card->SetAudioMixerMainInputAudioSystem(audioSystem);
		card->SetAudioMixerMainInputChannelSelect(NTV2_AudioChannel1_2);
		// All sixteen mask bits are set, so both auxiliary inputs are silent and only the main
		// input is heard.
		card->SetAudioMixerInputChannelsMute(NTV2_AudioMixerInputAux1, 0xFFFF);
		card->SetAudioMixerInputChannelsMute(NTV2_AudioMixerInputAux2, 0xFFFF);
	}
	card->SetAudioLoopBack(NTV2_AUDIO_LOOPBACK_ON, audioSystem);
	card->SetAudioOutputMonitorSource(NTV2_AudioChannel1_2, audioSystem);
	card->SetHDMIOutAudioChannels(NTV2_HDMIAudio8Channels);
	card->SetHDMIOutAudioSource2Channel(NTV2_AudioChannel1_2, audioSystem);
	card->SetHDMIOutAudioSource8Channel(NTV2_AudioChannel1_8, audioSystem);
}

bool ApplyMultiView(aja::CardManager *manager, zub_data_t *settings, bool allowed)
{
	const bool enable = zub_data_get_bool(settings, "ui_prop_multi_view_enable") && allowed;
	const auto audioSource =
	    NTV2InputSource(zub_data_get_int(settings, "ui_prop_multi_view_audio_source"));
	const std::string cardID = setting_string(settings, "ui_prop_device");
	if (cardID.empty() || !manager)
		return false;
	aja::CardEntryPtr entry = CardForId(manager, cardID);
	if (!entry)
		return false;
	// GetCard gives a bare pointer, which stays usable because entry is held until this call
	// returns.
	ConfigureMultiView(entry->GetCard(), audioSource, enable);
	return true;
}
