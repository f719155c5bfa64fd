/* Scripted capture cards with a hardware H.264 encoder: the devices one card is made of
 * (front end, encoder and, with an analog input, crossbar) and how their pins are wired. */
#include "internal.h"

namespace
{

/* The stand-in's medium family for card wiring; each card numbers its own pair. */
const GUID card_medium_set = DSHOW_OWN_GUID(0x300);

dshow_script::Pin card_pin(const wchar_t *name, PIN_DIRECTION dir, ULONG medium)
{
	dshow_script::Pin pin;
	pin.name = name;
	pin.direction = dir;
	if (medium)
		pin.mediums = {{card_medium_set, medium, 0}};
	return pin;
}

} // namespace

namespace dshow_script
{

void add_card(Script &script, const Card &card)
{
	/* Mediums unique to this card, so a second card's filters are never taken for it. */
	const ULONG base = (ULONG)(script.devices.size() + 1) * 4;
	const ULONG analog = base + 1, virtual_video = base + 2;
	const bool analog_in = card.model == L"C985" && card.analog_in;

	Device front;
	front.name = card.name;
	front.path = card.path;
	front.card = CardRole::front_end;
	front.vendor_sets = {card_property_set};
	if (analog_in)
		front.pins.push_back(card_pin(L"Analog Video In", PINDIR_INPUT, analog));
	Pin yuv = card_pin(L"YUV In", PINDIR_INPUT, 0);
	yuv.types = {video_type(GUID(DSHOW_FOURCC_GUID(DSHOW_FOURCC('Y', 'V', '1', '2'))),
				DSHOW_FOURCC('Y', 'V', '1', '2'), 12, 1280, 720, 333333)};
	front.pins.push_back(yuv);
	Pin out = card_pin(L"Virtual Video Out", PINDIR_OUTPUT, virtual_video);
	out.types = yuv.types;
	front.pins.push_back(out);
	script.devices.push_back(front);

	Device encoder;
	encoder.category = KSCATEGORY_ENCODER;
	encoder.name = card.name + L" Encoder";
	encoder.path = card.path + L"\\encoder";
	encoder.card = CardRole::encoder;
	encoder.card_delay = card.delay;
	encoder.pins.push_back(card_pin(L"Virtual Video In", PINDIR_INPUT, virtual_video));
	Pin encoded = card_pin(L"Encoded Out", PINDIR_OUTPUT, 0);
	MediaType h264;
	h264.major = MEDIATYPE_Video;
	h264.subtype = GUID(DSHOW_FOURCC_GUID(DSHOW_FOURCC('H', '2', '6', '4')));
	h264.temporal_compression = true;
	h264.caps_given = false;
	encoded.types = {h264};
	encoder.pins.push_back(encoded);
	script.devices.push_back(encoder);

	if (analog_in) {
		Device crossbar;
		crossbar.category = KSCATEGORY_CROSSBAR;
		crossbar.name = card.name + L" Crossbar";
		crossbar.path = card.path + L"\\crossbar";
		crossbar.crossbar = true;
		crossbar.pins.push_back(card_pin(L"Video Decoder Out", PINDIR_OUTPUT, analog));
		script.devices.push_back(crossbar);
	}
}

} // namespace dshow_script
