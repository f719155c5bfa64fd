/* The property lists the AJA source and output share: connector selections filtered by
 * channel ownership, video formats grouped by standard, pixel formats, SDI transports, and
 * the visibility rules between them.  Property callbacks run on the interface thread. */
#pragma once

#include "aja-rules.h"

#include "zub-properties.h"

#include <string>
#include <vector>

namespace aja
{

/* The module's text for key, or key itself (every visible text of the plug-in). */
const char *LookupModuleText(const char *key);

/* Clears list and fills it with "IOSelect" (22) and every input selection the device
 * supports (no "ANALOG IN"), then disables those whose channels another owner holds. */
void FillInputSelections(const std::string &cardID, const std::string &owner, NTV2DeviceID id,
			 zub_property_t *list);
/* The same for outputs (no "ANALOG OUT"); on a T-TAP Pro only "SDI & HDMI" (19). */
void FillOutputSelections(const std::string &cardID, const std::string &owner, NTV2DeviceID id,
			  zub_property_t *list);
/* Enables every item whose selection is ready for owner on the card (22 always), logging
 * each decision. */
void filter_io_selection_input_list(const std::string &cardID, const std::string &owner,
				    zub_property_t *list);
void filter_io_selection_output_list(const std::string &cardID, const std::string &owner,
				     zub_property_t *list);

/* Every format the device supports whose standard belongs to the requested ones, grouped
 * in the order of standards, each group sorted by its field-rate-style name. */
std::vector<NTV2VideoFormat> SortedFormatsForStandards(NTV2DeviceID id,
						       const std::vector<NTV2Standard> &standards);
/* Adds the device's formats (frame-rate-style names) of the SD, HD and 4K standards; with
 * a filter format only those whose frame rate can run beside the filter's. */
void FillVideoFormats(NTV2DeviceID id, zub_property_t *list, NTV2VideoFormat filter,
		      bool withHighFrameRates);
/* Adds "YUV-8" and "BGR-8" where the device has them. */
void FillPixelFormats(NTV2DeviceID id, zub_property_t *list);
/* Adds "Auto" (-1, with auto only) and the SDI transports; "6G" and "12G" need 12G SDI,
 * "12G" also the with-auto form. */
void FillSdiTransports(zub_property_t *list, NTV2DeviceID id, bool withAuto);
void FillSdi4kTransports(zub_property_t *list);
/* Refills both transport lists and shows them for SDI selections (the 4K one for 4K
 * formats only). */
void UpdateSdiTransportProps(zub_properties_t *props, NTV2DeviceID id, IOSelection io,
			     NTV2VideoFormat format);
/* Adds the device list and the connector list (ints) named key with their texts, then the
 * video-format list (watched by OnVideoFormatModified), the pixel-format and both SDI
 * transport lists, all empty; the device and connector lists are returned. */
void AddCardLists(zub_properties_t *props, const char *ioKey, const char *ioText,
		  zub_property_t **devices, zub_property_t **selections);
/* Clears list and adds one item per card entry with a card that accept takes: text the
 * display name, value the card ID.  Enumerates the cards first. */
void FillDeviceList(zub_property_t *list, bool (*accept)(NTV2DeviceID id));

/* Modified callback of a video-format list: keeps a stored format that the list lacks as a
 * disabled empty item on top; shows the 4K transport list for 4K formats.  True. */
bool OnVideoFormatModified(zub_properties_t *props, zub_property_t *list, zub_data_t *settings);

} // namespace aja
