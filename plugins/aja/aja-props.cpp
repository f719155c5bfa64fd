/* The shared property lists of the AJA source and output. */
#include "aja-props.h"
#include "aja-card-manager.h"

#include "util/base.h"

#include <algorithm>
#include <map>

namespace aja
{
namespace
{

// Fills the combo lists of the source and output settings from what a card can do and from who
// holds its channels. Except for the device list, which stores card IDs, an item's value is the
// enum number itself. Connector lists are filled first and filtered afterwards, because the filter
// works on the items already present. The video-format, pixel-format and transport fillers only
// append, so a refill has to clear the list first. AddCardLists creates the lists under fixed
// keys, by which UpdateSdiTransportProps and OnVideoFormatModified find them again.
constexpr IOSelection kLastSelection = IOSelection::AnalogOut;

// Common body of both filters; input picks the readiness test and the name in the log. Without an
// entry for cardID the items keep the state they had.
void filter_list(const std::string &cardID, const std::string &owner, zub_property_t *list,
		 bool input)
{
	CardEntryPtr entry = CardManager::Instance().GetCardEntry(cardID);
	if (!entry) {
		blog(LOG_DEBUG, "%s: Card Entry not found for %s",
		     input ? "filter_io_selection_input_list" : "filter_io_selection_output_list",
		     cardID.c_str());
		return;
	}
	NTV2DeviceID id = entry->GetDeviceID();
	for (size_t i = 0; i < zub_property_list_item_count(list); i++) {
		IOSelection io = IOSelection(zub_property_list_item_int(list, i));
		// The prompt item stands for no connector, so it stays selectable whoever holds the
		// channels.
		if (io == IOSelection::Invalid) {
			zub_property_list_item_disable(list, i, false);
			continue;
		}
		bool ready = input ? entry->InputSelectionReady(io, id, owner)
				   : entry->OutputSelectionReady(io, id, owner);
		// The call takes the opposite of ready. Both states are written, so a repeated pass
		// enables an item again once its channels are free.
		zub_property_list_item_disable(list, i, !ready);
		blog(LOG_DEBUG, "IOSelection %s = %s", IOSelectionName(io).c_str(),
		     ready ? "enabled" : "disabled");
	}
}

void add_selection(zub_property_t *list, IOSelection io)
{
	zub_property_list_add_int(list, IOSelectionName(io).c_str(), int32_t(io));
}

} // namespace

void FillInputSelections(const std::string &cardID, const std::string &owner, NTV2DeviceID id,
			 zub_property_t *list)
{
	zub_property_list_clear(list);
	zub_property_list_add_int(list, LookupModuleText("IOSelect"),
				  int32_t(IOSelection::Invalid));
	// Walks the raw enum values from 0, so a selection numbered above kLastSelection would not be
	// listed until that constant is moved.
	for (int32_t v = 0; v <= int32_t(kLastSelection); v++) {
		IOSelection io = IOSelection(v);
		if (io != IOSelection::AnalogIn && SupportsInputSelection(id, io))
			add_selection(list, io);
	}
	filter_io_selection_input_list(cardID, owner, list);
}

void FillOutputSelections(const std::string &cardID, const std::string &owner, NTV2DeviceID id,
			  zub_property_t *list)
{
	zub_property_list_clear(list);
	zub_property_list_add_int(list, LookupModuleText("IOSelect"),
				  int32_t(IOSelection::Invalid));
	// Here one item covers both connectors and is stored as HDMIMonitorOut; the device's other
	// selections are not offered.
	if (IsTTapPro(id)) {
		zub_property_list_add_int(list, "SDI & HDMI", int32_t(IOSelection::HDMIMonitorOut));
	} else {
		for (int32_t v = 0; v <= int32_t(kLastSelection); v++) {
			IOSelection io = IOSelection(v);
			if (io != IOSelection::AnalogOut && SupportsOutputSelection(id, io))
				add_selection(list, io);
		}
	}
	filter_io_selection_output_list(cardID, owner, list);
}

void filter_io_selection_input_list(const std::string &cardID, const std::string &owner,
				    zub_property_t *list)
{
	filter_list(cardID, owner, list, true);
}

void filter_io_selection_output_list(const std::string &cardID, const std::string &owner,
				     zub_property_t *list)
{
	filter_list(cardID, owner, list, false);
}

std::vector<NTV2VideoFormat> SortedFormatsForStandards(NTV2DeviceID id,
						       const std::vector<NTV2Standard> &standards)
{
	std::map<NTV2Standard, std::vector<NTV2VideoFormat>> groups;
	// Tries each number below NTV2_FORMAT_END and keeps those the device supports, collected by
	// standard so that the caller's order of standards can be applied afterwards.
	for (uint32_t v = 0; v < NTV2_FORMAT_END; v++) {
		NTV2VideoFormat f = NTV2VideoFormat(v);
		if (NTV2DeviceCanDoVideoFormat(id, f))
			groups[GetNTV2StandardFromVideoFormat(f)].push_back(f);
	}
	std::vector<NTV2VideoFormat> out;
	for (NTV2Standard standard : standards) {
		// Indexing creates an empty group for a standard without formats, which then adds nothing
		// to out. A standard requested twice would have its formats listed twice.
		std::vector<NTV2VideoFormat> &group = groups[standard];
		std::sort(group.begin(), group.end(), [](NTV2VideoFormat a, NTV2VideoFormat b) {
			return NTV2VideoFormatToString(a) < NTV2VideoFormatToString(b);
		});
		out.insert(out.end(), group.begin(), group.end());
	}
	return out;
}

void FillVideoFormats(NTV2DeviceID id, zub_property_t *list, NTV2VideoFormat filter,
		      bool withHighFrameRates)
{
	// The order built here is the order the user sees: SD, then HD, then 4K, with each
	// high-frame-rate standard after the others of its raster.
	std::vector<NTV2Standard> standards = {NTV2_STANDARD_525, NTV2_STANDARD_625};
	if (NTV2DeviceCanDoHDVideo(id))
		standards.insert(standards.end(), {NTV2_STANDARD_720, NTV2_STANDARD_1080,
						   NTV2_STANDARD_1080p, NTV2_STANDARD_2K,
						   NTV2_STANDARD_2Kx1080p, NTV2_STANDARD_2Kx1080i});
	if (NTV2DeviceCanDo4KVideo(id)) {
		standards.insert(standards.end(), {NTV2_STANDARD_3840i, NTV2_STANDARD_3840x2160p});
		if (withHighFrameRates)
			standards.push_back(NTV2_STANDARD_3840HFR);
		standards.insert(standards.end(), {NTV2_STANDARD_4096i, NTV2_STANDARD_4096x2160p});
		if (withHighFrameRates)
			standards.push_back(NTV2_STANDARD_4096HFR);
	}
	const NTV2FrameRate filter_rate = GetNTV2FrameRateFromVideoFormat(filter);
	for (NTV2VideoFormat f : SortedFormatsForStandards(id, standards)) {
		// An unknown filter lets every format through; its rate is then never compared.
		if (filter != NTV2_FORMAT_UNKNOWN &&
		    !IsMultiFormatCompatible(GetNTV2FrameRateFromVideoFormat(f), filter_rate))
			continue;
		zub_property_list_add_int(list, NTV2VideoFormatToString(f, true).c_str(), f);
	}
}

void FillPixelFormats(NTV2DeviceID id, zub_property_t *list)
{
	for (NTV2FrameBufferFormat fbf : {NTV2_FBF_8BIT_YCBCR, NTV2_FBF_24BIT_BGR})
		if (NTV2DeviceCanDoFrameBufferFormat(id, fbf))
			zub_property_list_add_int(
			    list, NTV2FrameBufferFormatToString(fbf, true).c_str(), fbf);
}

void FillSdiTransports(zub_property_t *list, NTV2DeviceID id, bool withAuto)
{
	if (withAuto)
		zub_property_list_add_int(list, LookupModuleText("Auto"), -1);
	const bool has12g = NTV2DeviceCanDo12GSDI(id);
	// On a card with 12G SDI the form without auto lists 6G but not 12G, and the form with auto
	// lists both. A card without it gets neither.
	for (int32_t v = 0; v <= int32_t(SDITransport::SDI12G); v++) {
		SDITransport t = SDITransport(v);
		if (t == SDITransport::SDI6G && !has12g)
			continue;
		if (t == SDITransport::SDI12G && (!has12g || !withAuto))
			continue;
		zub_property_list_add_int(list, SDITransportName(t).c_str(), v);
	}
}

void FillSdi4kTransports(zub_property_t *list)
{
	for (SDITransport4K t : {SDITransport4K::Squares, SDITransport4K::TwoSampleInterleave})
		zub_property_list_add_int(list, SDITransport4KName(t).c_str(), int32_t(t));
}

// Rebuilds the lists because their items depend on the card. Either property may be absent from
// props and is then skipped. The refill is the form without auto, so it holds neither Auto nor
// 12G.
void UpdateSdiTransportProps(zub_properties_t *props, NTV2DeviceID id, IOSelection io,
			     NTV2VideoFormat format)
{
	zub_property_t *transport = zub_properties_get(props, "ui_prop_sdi_transport");
	zub_property_t *transport4k = zub_properties_get(props, "ui_prop_sdi_transport_4k");
	if (transport) {
		zub_property_list_clear(transport);
		FillSdiTransports(transport, id, false);
		zub_property_set_visible(transport, IsSDISelection(io));
	}
	if (transport4k) {
		zub_property_list_clear(transport4k);
		FillSdi4kTransports(transport4k);
		zub_property_set_visible(transport4k, IsSDISelection(io) && Is4KFormat(format));
	}
}

bool OnVideoFormatModified(zub_properties_t *props, zub_property_t *list, zub_data_t *settings)
{
	long long stored = zub_data_get_int(settings, "ui_prop_vid_fmt");
	bool listed = false;
	for (size_t i = 0; i < zub_property_list_item_count(list) && !listed; i++)
		listed = zub_property_list_item_int(list, i) == stored;
	// The 4K transport list follows the stored format only when that format is a real choice;
	// otherwise its visibility is left alone.
	if (listed) {
		zub_property_t *transport4k = zub_properties_get(props, "ui_prop_sdi_transport_4k");
		if (transport4k)
			zub_property_set_visible(transport4k, Is4KFormat(NTV2VideoFormat(stored)));
	} else {
		// Keeps the stored number present in the list although this card does not offer it. The
		// next call finds it as listed, so it is not inserted a second time.
		zub_property_list_insert_int(list, 0, "", stored);
		zub_property_list_item_disable(list, 0, true);
	}
	return true;
}

void AddCardLists(zub_properties_t *props, const char *ioKey, const char *ioText,
		  zub_property_t **devices, zub_property_t **selections)
{
	*devices = zub_properties_add_list(props, "ui_prop_device", LookupModuleText("Device"),
					   ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	*selections = zub_properties_add_list(props, ioKey, LookupModuleText(ioText),
					      ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_property_t *formats =
	    zub_properties_add_list(props, "ui_prop_vid_fmt", LookupModuleText("VideoFormat"),
				    ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	// Attached to the format list only; changes of the device or connector need callbacks set by
	// the caller on the two returned lists.
	zub_property_set_modified_callback(formats, OnVideoFormatModified);
	zub_properties_add_list(props, "ui_prop_pix_fmt", LookupModuleText("PixelFormat"),
				ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_properties_add_list(props, "ui_prop_sdi_transport", LookupModuleText("SDITransport"),
				ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_INT);
	zub_properties_add_list(props, "ui_prop_sdi_transport_4k",
				LookupModuleText("SDITransport4K"), ZUB_COMBO_TYPE_LIST,
				ZUB_COMBO_FORMAT_INT);
}

void FillDeviceList(zub_property_t *list, bool (*accept)(NTV2DeviceID id))
{
	zub_property_list_clear(list);
	CardManager &manager = CardManager::Instance();
	manager.EnumerateCards();
	// Held for the whole walk, accept included. std::mutex is not recursive, so accept must not
	// lock the manager's mutex itself.
	std::lock_guard<std::mutex> lock(manager.GetMutex());
	for (const auto &item : manager.GetCardEntries()) {
		const CardEntryPtr &entry = item.second;
		// The order matters: accept is asked only about entries that exist and have a card.
		if (!entry || !entry->GetCard() || !accept(entry->GetDeviceID()))
			continue;
		zub_property_list_add_string(list, entry->GetDisplayName().c_str(),
					     entry->GetCardID().c_str());
	}
}

} // namespace aja
