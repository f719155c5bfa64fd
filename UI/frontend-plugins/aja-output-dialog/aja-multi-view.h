/* The "misc" area of the AJA output dialog: the HDMI multi-view of an IoX3 (the four SDI
 * inputs as quadrants of its HDMI output, with the audio of one input), its property list
 * built from the AJA module's card manager, and the card settings that switch it.  Widget
 * free; interface thread.  The card manager is borrowed from the aja module, whose entries
 * are called through their virtual operations. */
#pragma once

#include "aja-card-manager.h"

#include "zub-properties.h"

#include <string>

/* The one model with a multi-view: the IoX3 (kit device ID 278005248). */
bool IsMultiViewModel(NTV2DeviceID id);

/* The properties of the misc area: "ui_prop_device" (every card entry), "ui_prop_multi_view_
 * enable" and "ui_prop_multi_view_audio_source" (the SDI inputs of the first entry's model),
 * shown only when an entry is a multi-view model (available then true).  Their modified
 * callbacks get manager as data.  Null without a manager (available false).  Walks the
 * manager's map under its mutex. */
zub_properties_t *MultiViewProperties(aja::CardManager *manager, bool &available);

/* Fills list with "SDI1" 5 ... "SDI4" 8, each only when the device can use that input. */
void FillAudioSources(zub_property_t *list, NTV2DeviceID id);

/* The card entry of the ID, held for as long as its card is used: the aja module may
 * re-enumerate meanwhile and drop the entry from its map.  Empty when none or no card. */
aja::CardEntryPtr CardForId(aja::CardManager *manager, const std::string &cardID);

/* Switches the multi-view of card: the routes sdi[i][0]->hdmi[0][i] (i 0 to 3, joined to
 * or removed from the card's other routes, on an IoX3 only), the bypass bit and, when
 * enabling, the audio of audioSource's audio system on the HDMI output. */
void ConfigureMultiView(CNTV2Card *card, NTV2InputSource audioSource, bool enable);

/* Configures the multi-view of the settings' "ui_prop_device" from their enable and audio
 * source, enabling only when enable is allowed (no output runs).  False, with nothing
 * changed, without a manager, without a card ID or without that card. */
bool ApplyMultiView(aja::CardManager *manager, zub_data_t *settings, bool allowed);
