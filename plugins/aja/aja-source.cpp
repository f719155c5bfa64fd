/* The callbacks of the capture source "aja_source": create and destroy, the update that
 * takes the connectors, detects the wire formats, routes the signal and starts capture,
 * show and hide, save (owner renames) and the property lists. */
#include "aja-source.h"
#include "aja-audio.h"
#include "aja-card-manager.h"
#include "aja-props.h"
#include "aja-routing.h"

#include "util/base.h"
#include "zub.h"

namespace aja
{
namespace
{

const char *yes_no(bool value)
{
	return value ? "true" : "false";
}

// A failed release is logged and the update carries on to acquire the new selection.
void release_previous(const CardEntryPtr &entry, IOSelection io, NTV2DeviceID id,
		      const std::string &owner, const std::string &cardID)
{
	if (entry->ReleaseInputSelection(io, id, owner))
		blog(LOG_INFO, "aja_source_update: Released IOSelection %s for card ID %s",
		     IOSelectionName(io).c_str(), cardID.c_str());
	else
		blog(LOG_WARNING,
		     "aja_source_update: Error releasing IOSelection %s for card ID %s",
		     IOSelectionName(io).c_str(), cardID.c_str());
}

/* The connections the source made, each input fed black again. */
void disconnect(CNTV2Card *card, NTV2XptConnections &connections)
{
	for (const auto &c : connections)
		card->Connect(c.first, NTV2_XptBlack);
	// Emptied so that a second call does not cut inputs that have been connected anew in the
	// meantime.
	connections.clear();
}

} // namespace

// The name doubles as the owner under which the card entry books the inputs. A null name becomes
// an empty string, as std::string cannot be built from null.
AJASource::AJASource(zub_source_t *source)
    : mSource(source), mSourceName(zub_source_get_name(source) ? zub_source_get_name(source) : "")
{
}

AJASource::~AJASource()
{
	// Destroying a std::thread that is still joinable terminates the program. After
	// aja_source_destroy has ended the thread, this call finds nothing left to join.
	EndCaptureThread();
}

void *aja_source_create(zub_data_t *settings, zub_source_t *source)
{
	blog(LOG_DEBUG, "AJA Source Create");
	auto *ajaSource = new AJASource(source);
	zub_source_set_async_decoupled(source, true);
	// The capture thread reads audio straight into this buffer, so it has to exist before an
	// update can start the thread.
	ajaSource->mAudioBuffer.Allocate(AJASource::kAudioBufferSize);
	ajaSource->LaunchCaptureThread(false);
	zub_source_update(source, settings);
	return ajaSource;
}

void aja_source_destroy(void *data)
{
	blog(LOG_DEBUG, "AJA Source Destroy");
	auto *ajaSource = static_cast<AJASource *>(data);
	if (!ajaSource) {
		blog(LOG_ERROR, "aja_source_destroy: Plugin instance is null!");
		return;
	}
	// Has to come first: the thread uses the card, both buffers and the object itself, all of
	// which are shut down or freed below.
	ajaSource->EndCaptureThread();
	// mCard stays null until an update has found an open card, and then there is no input audio to
	// shut down.
	if (ajaSource->mCard)
		ShutDownInputAudio(ajaSource->mCard, ajaSource->mSourceProps);
	ajaSource->mVideoBuffer.Free();
	ajaSource->mAudioBuffer.Free();
	CardEntryPtr entry = CardManager::Instance().GetCardEntry(ajaSource->mCardID);
	if (entry) {
		// Gives the inputs back under the name that acquired them; aja_source_save keeps that name
		// in step with the card entry's record.
		if (!entry->ReleaseInputSelection(ajaSource->mSourceProps.ioSelect,
						  ajaSource->mSourceProps.deviceID,
						  ajaSource->mSourceName))
			blog(LOG_WARNING, "aja_source_destroy: Error releasing Input Selection!");
	} else {
		blog(LOG_DEBUG, "aja_source_destroy: Card Entry not found for %s",
		     ajaSource->mCardID.c_str());
	}
	delete ajaSource;
}

// Works in a fixed order: find the card, give up old inputs, acquire the new ones, detect formats,
// route, then start capture. A return on the way leaves mSourceProps without the new settings. The
// capture thread also requests this update when the format changes or the card disappears.
void aja_source_update(void *data, zub_data_t *settings)
{
	auto *s = static_cast<AJASource *>(data);
	if (!s) {
		blog(LOG_WARNING, "aja_source_update: Plugin instance is null!");
		return;
	}
	const std::string wantCardID = zub_data_get_string(settings, "ui_prop_device");
	IOSelection io = IOSelection(zub_data_get_int(settings, "ui_prop_input"));
	const int vfSetting = int(zub_data_get_int(settings, "ui_prop_vid_fmt"));
	const int pfSetting = int(zub_data_get_int(settings, "ui_prop_pix_fmt"));
	const int sdiSetting = int(zub_data_get_int(settings, "ui_prop_sdi_transport"));
	const int sdi4kSetting = int(zub_data_get_int(settings, "ui_prop_sdi_transport_4k"));
	const bool deactivate = zub_data_get_bool(settings, "ui_prop_deactivate_when_not_showing");

	const bool cardChanged = wantCardID != s->mCardID;
	if (cardChanged) {
		// Forces the routing step below to run for the new card. The thread is ended here because
		// it still reads through mCard, which is about to be replaced.
		RouteConfigured() = false;
		s->EndCaptureThread();
	}

	CardManager &manager = CardManager::Instance();
	// Enumerated on each update, so that a card attached since the last one can be found.
	manager.EnumerateCards();
	CardEntryPtr entry = manager.GetCardEntry(wantCardID);
	if (!entry) {
		blog(LOG_DEBUG, "aja_source_update: Card Entry not found for %s",
		     wantCardID.c_str());
		return;
	}
	CNTV2Card *card = entry->GetCard();
	if (!card || !card->IsOpen()) {
		blog(LOG_ERROR, "aja_source_update: AJA device %s not open!", wantCardID.c_str());
		return;
	}
	if (card->GetModelName() == "(Not Found)") {
		blog(LOG_ERROR, "aja_source_update: AJA device %s disconnected?",
		     wantCardID.c_str());
		return;
	}
	// Set before the detection below, because ReadWireFormats reaches the card through this
	// member.
	s->mCard = card;
	// A copy, since the card change below resets mSourceProps.ioSelect while the old selection is
	// still needed for comparison and release.
	const SourceSettings prev = s->mSourceProps;

	if (cardChanged) {
		CardEntryPtr prevEntry = manager.GetCardEntry(s->mCardID);
		if (prevEntry) {
			if (prevEntry->ReleaseInputSelection(prev.ioSelect, prev.deviceID,
							     s->mSourceName)) {
				blog(LOG_INFO,
				     "aja_source_update: Released IOSelection %s for card ID %s",
				     IOSelectionName(prev.ioSelect).c_str(), s->mCardID.c_str());
				s->mCardID = wantCardID;
				s->mSourceProps.ioSelect = IOSelection::Invalid;
				// The update stops at the check below after a successful release. mCardID already
				// names the new card, so the next update sees no card change and acquires the
				// input chosen there. Without an entry for the old card, this update goes straight
				// on.
				io = IOSelection::Invalid;
			} else {
				blog(LOG_WARNING,
				     "aja_source_update: Error releasing IOSelection %s for card "
				     "ID %s",
				     IOSelectionName(prev.ioSelect).c_str(), s->mCardID.c_str());
			}
		}
	}
	if (io == IOSelection::Invalid) {
		blog(LOG_DEBUG, "aja_source_update: Invalid IOSelection");
		return;
	}

	SourceSettings want;
	want.deviceID = entry->GetDeviceID();
	want.ioSelect = io;
	// -1 is the list value of Auto. The format stays unknown until the detection below fills it
	// in.
	want.videoFormat = vfSetting == -1 ? NTV2_FORMAT_UNKNOWN : NTV2VideoFormat(vfSetting);
	want.pixelFormat = pfSetting == -1 ? NTV2_FBF_INVALID : NTV2FrameBufferFormat(pfSetting);
	want.sdiTransport = sdiSetting == -1 ? SDITransport::Unknown : SDITransport(sdiSetting);
	want.sdi4kTransport = SDITransport4K(sdi4kSetting);
	want.deactivateWhileNotShowing = deactivate;
	// For SDI the transport setting alone decides whether the thread watches for format changes.
	// With a fixed transport and the video format on Auto, the format is still detected here once,
	// but a later change does not end the loop.
	want.autoDetect =
	    IsSDISelection(io) ? sdiSetting == -1 : (vfSetting == -1 || pfSetting == -1);
	s->mCardID = wantCardID;
	s->mCardIndex = uint16_t(entry->GetCardIndex());

	// Released before the new selection is acquired, so that a connector belonging to both is free
	// again.
	if (prev.ioSelect != IOSelection::Invalid && prev.ioSelect != io)
		release_previous(entry, prev.ioSelect, want.deviceID, s->mSourceName, wantCardID);

	if (!entry->AcquireInputSelection(io, want.deviceID, s->mSourceName)) {
		blog(LOG_ERROR, "aja_source_update: Could not acquire IOSelection %s",
		     IOSelectionName(io).c_str());
		return;
	}

	// These starting values survive when detection finds nothing, and the check below then rejects
	// them.
	NTV2VideoFormat detectedFormat = NTV2_FORMAT_UNKNOWN;
	NTV2FrameBufferFormat detectedPixels = NTV2_FBF_INVALID;
	// Runs with fixed formats too, since the payload identifiers in want.vpids come from here. It
	// waits for input interrupts, so the update takes at least that long.
	if (!s->ReadWireFormats(want.deviceID, io, detectedFormat, detectedPixels, want.vpids)) {
		blog(LOG_ERROR, "aja_source_update: ReadWireFormats failed!");
		entry->ReleaseInputSelection(io, want.deviceID, s->mSourceName);
		return;
	}
	// The wire fills in what is set to Auto; a format chosen by the user stands even if something
	// else arrives.
	if (vfSetting == -1)
		want.videoFormat = detectedFormat;
	if (pfSetting == -1)
		want.pixelFormat = detectedPixels;
	if (want.videoFormat == NTV2_FORMAT_UNKNOWN || want.pixelFormat == NTV2_FBF_INVALID) {
		blog(LOG_ERROR, "aja_source_update: Unknown video/pixel format(s): %s / %s",
		     NTV2VideoFormatToLongString(want.videoFormat).c_str(),
		     NTV2FrameBufferFormatToString(want.pixelFormat).c_str());
		// The selection was acquired above, so this exit has to give it back, as does the one
		// after a failed detection.
		entry->ReleaseInputSelection(io, want.deviceID, s->mSourceName);
		return;
	}

	// SameAs ignores the payload identifiers, so new ones alone do not reroute. The flag is shared
	// by all sources: one that changes card makes the others route again at their next update.
	if (!RouteConfigured() || !want.SameAs(s->mSourceProps)) {
		disconnect(card, s->mCrosspoints);
		NTV2XptConnections connections;
		// disconnect has emptied mCrosspoints, so after a failed route it stays empty and the next
		// disconnect has nothing to undo.
		if (Routing::RouteSourceSignal(want, NTV2_MODE_CAPTURE, card, connections))
			s->mCrosspoints = connections;
		// The running thread holds a copy of the old settings. Ending it lets the launch below
		// start one with the new settings; if nothing changed, the thread runs on.
		s->EndCaptureThread();
		RouteConfigured() = true;
	}

	// Stored before the launch, because a new thread copies mSourceProps as it starts. The audio
	// system is set up first as well, since the thread reads its ring offsets before the loop.
	s->mSourceProps = want;
	SetUpInputAudio(card, want);
	// The card runs on its own clock; capture is still paced by the input's interrupts.
	card->SetReference(NTV2_REFERENCE_FREERUN);
	s->LaunchCaptureThread(true);
}

void aja_source_show(void *data)
{
	auto *s = static_cast<AJASource *>(data);
	if (!s) {
		blog(LOG_ERROR, "aja_source_show: AJA Source instance is null!");
		return;
	}
	const bool deactivate = s->mSourceProps.deactivateWhileNotShowing;
	const bool showing = zub_source_showing(s->mSource);
	blog(LOG_DEBUG, "aja_source_show: deactivateWhileNotShowing = %s, showing = %s",
	     yes_no(deactivate), yes_no(showing));
	// Restarts the thread alone. Hiding leaves the route, the acquired inputs and the audio setup
	// in place, so no update is needed.
	if (deactivate && showing && !s->CaptureRunning()) {
		s->LaunchCaptureThread(true);
		blog(LOG_DEBUG, "aja_source_show: activated capture thread!");
	}
}

void aja_source_hide(void *data)
{
	auto *s = static_cast<AJASource *>(data);
	if (!s)
		return;
	const bool deactivate = s->mSourceProps.deactivateWhileNotShowing;
	const bool showing = zub_source_showing(s->mSource);
	blog(LOG_DEBUG, "aja_source_hide: deactivateWhileNotShowing = %s, showing = %s",
	     yes_no(deactivate), yes_no(showing));
	// The source may still be showing elsewhere, in which case capture goes on.
	if (deactivate && !showing && s->CaptureRunning()) {
		s->EndCaptureThread();
		blog(LOG_DEBUG, "aja_source_hide: deactivated capture thread!");
	}
}

// Both are empty: stopping and restarting capture hangs on showing and hiding, not on being
// active.
void aja_source_activate(void *) {}
void aja_source_deactivate(void *) {}

void aja_source_save(void *data, zub_data_t *)
{
	auto *s = static_cast<AJASource *>(data);
	if (!s) {
		blog(LOG_ERROR, "aja_source_save: AJA Source instance is null!");
		return;
	}
	if (s->mCardID.empty())
		return;
	CardEntryPtr entry = CardManager::Instance().GetCardEntry(s->mCardID);
	if (!entry) {
		blog(LOG_DEBUG, "aja_source_save: Card Entry not found for %s", s->mCardID.c_str());
		return;
	}
	const char *name = zub_source_get_name(s->mSource);
	const std::string newName = name ? name : "";
	// mSourceName changes only once the card entry has accepted the rename. Until then the old
	// name must stay, because later releases have to match the recorded owner.
	if (newName != s->mSourceName && entry->UpdateChannelOwnerName(s->mSourceName, newName)) {
		blog(LOG_DEBUG, "aja_source_save: Renamed \"%s\" to \"%s\"", s->mSourceName.c_str(),
		     newName.c_str());
		s->mSourceName = newName;
	}
}

void FillInputDevices(zub_property_t *list)
{
	/* A T-TAP Pro has outputs only. */
	FillDeviceList(list, [](NTV2DeviceID id) { return !IsTTapPro(id); });
}

// Rebuilds the lists that depend on the card and returns true; each false return comes before any
// list is touched.
bool aja_source_device_changed(void *data, zub_properties_t *props, zub_property_t *,
			       zub_data_t *settings)
{
	blog(LOG_DEBUG, "AJA Source Device Changed");
	auto *s = static_cast<AJASource *>(data);
	if (!s) {
		blog(LOG_DEBUG, "aja_source_device_changed: AJA Source instance is null!");
		return false;
	}
	const char *cardID = zub_data_get_string(settings, "ui_prop_device");
	if (!cardID || !*cardID)
		return false;
	CardManager &manager = CardManager::Instance();
	CardEntryPtr entry = manager.GetCardEntry(cardID);
	if (!entry) {
		blog(LOG_DEBUG, "aja_source_device_changed: Card Entry not found for %s", cardID);
		return false;
	}
	blog(LOG_DEBUG, "Found CardEntry for %s", cardID);
	CNTV2Card *card = entry->GetCard();
	if (!card) {
		blog(LOG_DEBUG, "aja_source_device_changed: Card instance is null!");
		return false;
	}
	const NTV2DeviceID id = entry->GetDeviceID();
	// Stays unknown when channel 1 is ready for this source. Otherwise the format now set on that
	// channel is passed to FillVideoFormats as the filter.
	NTV2VideoFormat filter = NTV2_FORMAT_UNKNOWN;
	if (!entry->ChannelReady(NTV2_CHANNEL1, s->mSourceName))
		card->GetVideoFormat(filter, NTV2_CHANNEL1);

	zub_property_t *devices = zub_properties_get(props, "ui_prop_device");
	zub_property_t *inputs = zub_properties_get(props, "ui_prop_input");
	zub_property_t *formats = zub_properties_get(props, "ui_prop_vid_fmt");
	zub_property_t *pixels = zub_properties_get(props, "ui_prop_pix_fmt");
	zub_property_t *sdi = zub_properties_get(props, "ui_prop_sdi_transport");
	zub_property_t *sdi4k = zub_properties_get(props, "ui_prop_sdi_transport_4k");

	// Cleared first, or each change of device would add the entries again. The -1 of the Auto
	// entry is what aja_source_update tests for.
	zub_property_list_clear(formats);
	zub_property_list_add_int(formats, LookupModuleText("Auto"), -1);
	FillVideoFormats(id, formats, filter, true);
	zub_property_list_clear(pixels);
	zub_property_list_add_int(pixels, LookupModuleText("Auto"), -1);
	FillPixelFormats(id, pixels);
	FillSdiTransports(sdi, id, true);
	FillSdi4kTransports(sdi4k);
	FillInputSelections(cardID, s->mSourceName, id, inputs);

	const bool haveCards = manager.NumCardEntries() > 0;
	const IOSelection io = IOSelection(zub_data_get_int(settings, "ui_prop_input"));
	const NTV2VideoFormat format =
	    NTV2VideoFormat(zub_data_get_int(settings, "ui_prop_vid_fmt"));
	zub_property_set_visible(devices, haveCards);
	zub_property_set_visible(inputs, haveCards);
	zub_property_set_visible(formats, haveCards);
	zub_property_set_visible(pixels, haveCards);
	// The SDI transport list needs an SDI selection, the 4K one a 4K format as well. Without cards
	// all six lists are hidden.
	zub_property_set_visible(sdi, haveCards && IsSDISelection(io));
	zub_property_set_visible(sdi4k, haveCards && IsSDISelection(io) && Is4KFormat(format));
	return true;
}

bool aja_io_selection_changed(void *data, zub_properties_t *props, zub_property_t *list,
			      zub_data_t *settings)
{
	auto *s = static_cast<AJASource *>(data);
	if (!s) {
		blog(LOG_DEBUG, "aja_io_selection_changed: AJA Source instance is null!");
		return false;
	}
	const char *cardID = zub_data_get_string(settings, "ui_prop_device");
	if (!cardID || !*cardID)
		return false;
	// The entry itself is not used; the lookup stops the callback before it filters inputs for an
	// unknown card.
	if (!CardManager::Instance().GetCardEntry(cardID)) {
		blog(LOG_DEBUG, "aja_io_selection_changed: Card Entry not found for %s", cardID);
		return false;
	}
	filter_io_selection_input_list(cardID, s->mSourceName, list);
	const IOSelection io = IOSelection(zub_data_get_int(settings, "ui_prop_input"));
	zub_property_set_visible(zub_properties_get(props, "ui_prop_sdi_transport"),
				 IsSDISelection(io));
	return true;
}

zub_properties_t *aja_source_get_properties(void *data)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *devices, *inputs;
	AddCardLists(props, "ui_prop_input", "Input", &devices, &inputs);
	FillInputDevices(devices);
	zub_properties_add_bool(props, "ui_prop_deactivate_when_not_showing",
				LookupModuleText("DeactivateWhenNotShowing"));
	// data reaches both callbacks as the source instance; when it is null they return false and
	// leave the lists alone.
	zub_property_set_modified_callback2(devices, aja_source_device_changed, data);
	zub_property_set_modified_callback2(inputs, aja_io_selection_changed, data);
	return props;
}

} // namespace aja
