/* The callbacks of the playout output "aja_output": create (checks, then the connectors and
 * the thread), start (frame stores, route, audio, the core's raw formats), stop, destroy,
 * the raw data callbacks and the property lists. */
#include "aja-output.h"
#include "aja-audio.h"
#include "aja-card-manager.h"
#include "aja-props.h"
#include "aja-routing.h"

#include "util/base.h"

namespace aja
{

// Returns null on any failure. Taking the connectors is the last step that can be refused, so no
// error path has to give them back.
void *aja_output_create(zub_data_t *settings, zub_output_t *output)
{
	blog(LOG_INFO, "Creating AJA Output...");
	const char *cardID = zub_data_get_string(settings, "ui_prop_device");
	if (!cardID || !*cardID)
		return nullptr;
	const char *outputIDText = zub_data_get_string(settings, "aja_output_id");
	const std::string outputID = outputIDText ? outputIDText : "";

	CardEntryPtr entry = CardManager::Instance().GetCardEntry(cardID);
	if (!entry) {
		blog(LOG_ERROR, "aja_output_create: Card Entry not found for %s", cardID);
		return nullptr;
	}
	CNTV2Card *card = entry->GetCard();
	if (!card) {
		blog(LOG_ERROR, "aja_output_create: Card instance is null for %s", cardID);
		return nullptr;
	}

	OutputSettings props;
	props.deviceID = entry->GetDeviceID();
	props.ioSelect = IOSelection(zub_data_get_int(settings, "ui_prop_output"));
	props.videoFormat = NTV2VideoFormat(zub_data_get_int(settings, "ui_prop_vid_fmt"));
	props.pixelFormat = NTV2FrameBufferFormat(zub_data_get_int(settings, "ui_prop_pix_fmt"));
	props.sdiTransport = SDITransport(zub_data_get_int(settings, "ui_prop_sdi_transport"));
	props.sdi4kTransport =
	    SDITransport4K(zub_data_get_int(settings, "ui_prop_sdi_transport_4k"));
	// Eight channels of 4-byte samples at 48000 Hz; aja_output_start asks the core for the
	// matching 32-bit format and rate.
	props.audioNumChannels = 8;
	props.audioSampleSize = 4;
	props.audioSampleRate = 48000;

	if (props.ioSelect == IOSelection::Invalid) {
		blog(LOG_DEBUG, "aja_output_create: Select a valid AJA Output IOSelection!");
		return nullptr;
	}
	if (props.videoFormat == NTV2_FORMAT_UNKNOWN || props.pixelFormat == NTV2_FBF_INVALID) {
		blog(LOG_ERROR, "aja_output_create: Select a valid video and/or pixel format!");
		return nullptr;
	}
	const OutputDestinations dests = OutputDestinationsOf(props.ioSelect);
	// Input-only selections such as ANALOG IN, and the numbered HDMI ones, end here.
	if (dests.empty()) {
		blog(LOG_ERROR, "No Output Destinations found for IOSelection %s!",
		     IOSelectionName(props.ioSelect).c_str());
		return nullptr;
	}
	// The set is ascending, so a group is represented by its lowest connector: SDI 3 & 4 gives SDI
	// 3.
	props.outputDest = *dests.begin();
	// The connectors are recorded under the output's ID, so the later release must pass the same
	// ID. A group is taken completely or not at all.
	if (!entry->AcquireOutputSelection(props.ioSelect, props.deviceID, outputID)) {
		blog(LOG_ERROR, "aja_output_create: Error acquiring IOSelection %s for card ID %s",
		     IOSelectionName(props.ioSelect).c_str(), cardID);
		return nullptr;
	}

	auto *ajaOutput =
	    new AJAOutput(card, cardID, outputID, entry->GetCardIndex(), props.deviceID);
	// Fills in mOutputProps, which the thread, the queueing and the release in aja_output_destroy
	// all read, so it has to run before the thread starts.
	ajaOutput->SetUpCardFrames(props);
	ajaOutput->FlushVideoQueue();
	ajaOutput->FlushAudioQueue();
	ajaOutput->mOutput = output;
	// Tells aja_output_destroy that the connectors still have to be given back; aja_output_stop
	// clears it.
	ajaOutput->mHoldsSelection = true;
	// The thread runs from creation to destruction, not from start to stop. Until capture begins
	// it paces the ring with empty queues.
	ajaOutput->StartThread();
	blog(LOG_INFO, "AJA Output created!");
	return ajaOutput;
}

void aja_output_destroy(void *data)
{
	blog(LOG_DEBUG, "AJA Output Destroy");
	auto *ajaOutput = static_cast<AJAOutput *>(data);
	if (!ajaOutput) {
		blog(LOG_ERROR, "aja_output_destroy: Plugin instance is null!");
		return;
	}
	// Joined first, so that nothing uses the card or the queues during the rest of the teardown.
	ajaOutput->StopThread();
	ajaOutput->FlushVideoQueue();
	ajaOutput->FlushAudioQueue();
	/* An output whose start failed, or that never started, was never stopped: its
	 * connectors would stay taken until the process ends. */
	if (ajaOutput->mHoldsSelection) {
		CardEntryPtr entry = CardManager::Instance().GetCardEntry(ajaOutput->mCardID);
		// The manager may have dropped its entries by now, in which case there is no channel
		// record left to update.
		if (entry)
			entry->ReleaseOutputSelection(ajaOutput->mOutputProps.ioSelect,
						      ajaOutput->mDeviceID, ajaOutput->mOutputID);
	}
	delete ajaOutput;
}

// Configures the card, then the core's conversions, and begins capture last. After a failure the
// connectors stay held until aja_output_destroy releases them.
bool aja_output_start(void *data)
{
	blog(LOG_INFO, "Starting AJA Output...");
	auto *ajaOutput = static_cast<AJAOutput *>(data);
	if (!ajaOutput) {
		blog(LOG_ERROR, "aja_output_start: Plugin instance is null!");
		return false;
	}
	CardManager &manager = CardManager::Instance();
	// Rescanning opens an entry for a card that has newly appeared or changed its index, before
	// the lookup by card ID.
	manager.EnumerateCards();
	CardEntryPtr entry = manager.GetCardEntry(ajaOutput->mCardID);
	if (!entry) {
		blog(LOG_DEBUG, "aja_io_selection_changed: Card Entry not found for %s",
		     ajaOutput->mCardID.c_str());
		return false;
	}
	CNTV2Card *card = entry->GetCard();
	if (!card) {
		blog(LOG_ERROR, "aja_output_start: Card instance is null!");
		return false;
	}
	const OutputSettings &props = ajaOutput->mOutputProps;
	blog(LOG_INFO, "Output Dest: %s | Audio System: %s | Video Format: %s | Pixel Format: %s",
	     NTV2OutputDestinationToString(props.outputDest, true).c_str(),
	     NTV2AudioSystemToString(props.AudioSystem(), true).c_str(),
	     NTV2VideoFormatToString(props.videoFormat).c_str(),
	     NTV2FrameBufferFormatToString(props.pixelFormat, true).c_str());

	// For an output on another store than the first, the format goes to every store that is free
	// or already its own. Stores held by other owners are skipped so that their video is not
	// disturbed.
	if (props.FrameStore() != NTV2_CHANNEL1) {
		for (ULWord n = 0; n < NTV2DeviceGetNumFrameStores(props.deviceID); n++) {
			const NTV2Channel store = NTV2Channel(n);
			if (!entry->ChannelReady(store, ajaOutput->mOutputID))
				continue;
			card->SetVideoFormat(props.videoFormat, false, false, store);
			card->SetRegisterWriteMode(NTV2_REGWRITE_SYNCTOFRAME, store);
			card->SetFrameBufferFormat(store, props.pixelFormat);
		}
	}

	// Routes left from an earlier start are removed first, because the record is replaced below
	// and could no longer be used to undo them.
	ajaOutput->DisconnectRoutes();
	NTV2XptConnections connections;
	if (!Routing::RouteOutputSignal(props, NTV2_MODE_DISPLAY, card, connections)) {
		blog(LOG_ERROR, "aja_output_start: Error configuring output route!");
		return false;
	}
	// Kept so that DisconnectRoutes can later undo exactly these connections.
	ajaOutput->mCrosspoints = connections;
	SetUpOutputAudio(card, props);

	struct video_scale_info conversion = {};
	conversion.format = CoreVideoFormatFor(props.pixelFormat);
	// A card pixel format without a counterpart in the core falls back to UYVY.
	if (conversion.format == VIDEO_FORMAT_NONE)
		conversion.format = VIDEO_FORMAT_UYVY;
	conversion.width = GetDisplayWidth(props.videoFormat);
	conversion.height = GetDisplayHeight(props.videoFormat);
	conversion.range = VIDEO_RANGE_PARTIAL;
	conversion.colorspace = VIDEO_CS_709;
	// Both conversions are set before capture begins, so the first frames already arrive in the
	// size and sample format the queueing code expects.
	zub_output_set_video_conversion(ajaOutput->mOutput, &conversion);
	struct audio_convert_info audio = {};
	audio.samples_per_sec = props.audioSampleRate;
	audio.format = AUDIO_FORMAT_32BIT;
	audio.speakers = props.SpeakerLayout();
	zub_output_set_audio_conversion(ajaOutput->mOutput, &audio);

	// From here on the raw callbacks may run, which is why routing and audio are set up by now.
	if (!zub_output_begin_data_capture(ajaOutput->mOutput, 0)) {
		blog(LOG_ERROR, "aja_output_start: Begin ZUB data capture failed!");
		return false;
	}
	blog(LOG_INFO, "AJA Output started!");
	return true;
}

// Gives the connectors back, ends capture, puts black on the output, then stops audio and removes
// the route. The time argument is ignored. The output thread keeps running until
// aja_output_destroy.
void aja_output_stop(void *data, uint64_t)
{
	blog(LOG_INFO, "Stopping AJA Output...");
	auto *ajaOutput = static_cast<AJAOutput *>(data);
	if (!ajaOutput) {
		blog(LOG_ERROR, "aja_output_stop: Plugin instance is null!");
		return;
	}
	CardManager &manager = CardManager::Instance();
	manager.EnumerateCards();
	CardEntryPtr entry = manager.GetCardEntry(ajaOutput->mCardID);
	// Returning here or below for a missing card leaves mHoldsSelection set, so aja_output_destroy
	// still attempts the release.
	if (!entry) {
		blog(LOG_ERROR, "aja_output_stop: Card Entry not found for %s",
		     ajaOutput->mCardID.c_str());
		return;
	}
	CNTV2Card *card = entry->GetCard();
	if (!card) {
		blog(LOG_ERROR, "aja_output_stop: Card instance is null!");
		return;
	}
	const OutputSettings &props = ajaOutput->mOutputProps;
	if (!entry->ReleaseOutputSelection(props.ioSelect, props.deviceID, ajaOutput->mOutputID))
		blog(LOG_WARNING, "aja_output_stop: Error releasing IOSelection %s from card ID %s",
		     IOSelectionName(props.ioSelect).c_str(), ajaOutput->mCardID.c_str());
	// Cleared even when the release reported an error, so aja_output_destroy does not try a second
	// time.
	ajaOutput->mHoldsSelection = false;
	/* No more frames arrive once capture ends, so none can replace the black one. */
	zub_output_end_data_capture(ajaOutput->mOutput);
	// Black is written while the route still exists, so the last picture does not remain on the
	// connector.
	ajaOutput->GenerateTestPattern(props.videoFormat, props.pixelFormat, NTV2_TestPatt_Black);
	card->StopAudioOutput(props.AudioSystem());
	ajaOutput->DisconnectRoutes();
	blog(LOG_INFO, "AJA Output stopped.");
}

// Just queues a copy; the transfer to the card happens in OutputThread. That thread holds
// mVideoLock while it writes, so this call can wait for a transfer.
void aja_output_raw_video(void *data, struct video_data *frame)
{
	auto *ajaOutput = static_cast<AJAOutput *>(data);
	if (ajaOutput && frame)
		ajaOutput->EnqueueVideo(frame);
}

void aja_output_raw_audio(void *data, struct audio_data *frames)
{
	auto *ajaOutput = static_cast<AJAOutput *>(data);
	if (ajaOutput && frames)
		ajaOutput->EnqueueAudio(frames);
}

void FillOutputDevices(zub_property_t *list)
{
	// The test passed along accepts a card with at least one video output of either kind, so
	// capture-only cards fail it.
	FillDeviceList(list, [](NTV2DeviceID id) {
		return NTV2DeviceGetNumVideoOutputs(id) > 0 ||
		       NTV2DeviceGetNumHDMIVideoOutputs(id) > 0;
	});
}

bool aja_output_dest_changed(void *, zub_properties_t *props, zub_property_t *list,
			     zub_data_t *settings)
{
	blog(LOG_DEBUG, "AJA Output Dest Changed");
	const char *cardID = zub_data_get_string(settings, "ui_prop_device");
	if (!cardID || !*cardID)
		return false;
	CardEntryPtr entry = CardManager::Instance().GetCardEntry(cardID);
	if (!entry) {
		blog(LOG_DEBUG, "aja_output_dest_changed: Card Entry not found for %s", cardID);
		return false;
	}
	const long long selected = zub_data_get_int(settings, "ui_prop_output");
	const size_t count = zub_property_list_item_count(list);
	// Starting at count, an index no item can have, marks the stored selection as not found.
	size_t at = count;
	for (size_t i = 0; i < count; i++)
		if (zub_property_list_item_int(list, i) == selected)
			at = i;
	if (at == count) {
		// A stored value missing from the list gets an unnamed, disabled entry of its own at the
		// top, so the list still contains it.
		zub_property_list_insert_int(list, 0, "", selected);
		zub_property_list_item_disable(list, 0, true);
		return true;
	}
	if (zub_property_list_item_disabled(list, at)) {
		// A disabled entry is in use elsewhere, so the setting becomes Invalid, which
		// aja_output_create refuses. The local variable keeps the old choice for the log and the
		// transport lists below.
		zub_data_set_int(settings, "ui_prop_output", int32_t(IOSelection::Invalid));
		blog(LOG_WARNING, "aja_output_dest_changed: IOSelection %s is already in use",
		     IOSelectionName(IOSelection(selected)).c_str());
	}
	UpdateSdiTransportProps(props, entry->GetDeviceID(), IOSelection(selected),
				NTV2VideoFormat(zub_data_get_int(settings, "ui_prop_vid_fmt")));
	return true;
}

// Rebuilds the lists that depend on the card: devices, outputs, video formats and pixel formats,
// then the SDI transport choices. Without a usable card just the device list is refreshed.
bool aja_output_device_changed(void *, zub_properties_t *props, zub_property_t *list,
			       zub_data_t *settings)
{
	blog(LOG_DEBUG, "AJA Output Device Changed");
	FillOutputDevices(list);
	const char *cardID = zub_data_get_string(settings, "ui_prop_device");
	if (!cardID || !*cardID)
		return false;
	CardManager &manager = CardManager::Instance();
	manager.EnumerateCards();
	CardEntryPtr entry = manager.GetCardEntry(cardID);
	if (!entry) {
		blog(LOG_ERROR, "aja_output_device_changed: Card Entry not found for %s", cardID);
		return false;
	}
	CNTV2Card *card = entry->GetCard();
	if (!card) {
		blog(LOG_ERROR, "aja_output_device_changed: Card instance is null!");
		return false;
	}
	const char *ownerText = zub_data_get_string(settings, "aja_output_id");
	const std::string owner = ownerText ? ownerText : "";
	const NTV2DeviceID id = entry->GetDeviceID();
	FillOutputSelections(cardID, owner, id, zub_properties_get(props, "ui_prop_output"));
	// When another owner holds channel 1, the format running there is read from the card and
	// passed on as the filter. Otherwise the filter stays unknown.
	NTV2VideoFormat filter = NTV2_FORMAT_UNKNOWN;
	if (!entry->ChannelReady(NTV2_CHANNEL1, owner))
		card->GetVideoFormat(filter, NTV2_CHANNEL1);
	zub_property_t *formats = zub_properties_get(props, "ui_prop_vid_fmt");
	// Emptied first so that formats of the previously chosen card do not remain.
	zub_property_list_clear(formats);
	FillVideoFormats(id, formats, filter, false);
	zub_property_t *pixels = zub_properties_get(props, "ui_prop_pix_fmt");
	zub_property_list_clear(pixels);
	FillPixelFormats(id, pixels);
	UpdateSdiTransportProps(props, id,
				IOSelection(zub_data_get_int(settings, "ui_prop_output")),
				NTV2VideoFormat(zub_data_get_int(settings, "ui_prop_vid_fmt")));
	return true;
}

zub_properties_t *aja_output_get_properties(void *data)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *devices, *outputs;
	// Supplies the two list properties that the callbacks below are attached to; their handlers
	// fill and check the entries when a choice changes.
	AddCardLists(props, "ui_prop_output", "Output", &devices, &outputs);
	zub_properties_add_bool(props, "ui_prop_auto_start_output", LookupModuleText("AutoStart"));
	zub_property_set_modified_callback2(outputs, aja_output_dest_changed, data);
	zub_property_set_modified_callback2(devices, aja_output_device_changed, data);
	return props;
}

} // namespace aja
