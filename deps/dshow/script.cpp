/* The script of devices: set by tests or read from TAVI_DSHOW_SCRIPT (JSON), the helpers
 * that build scripted media types and capability blocks, and the delivered-sample count. */
#include "internal.h"

#include <jansson.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{

// Builds and holds the one script of devices that the other code reads. JSON text reaches
// read_script through load_json, or from the environment through current_script; read_script fills
// in devices, pins and types with defaults for absent keys, then the cards. A published script is
// const and shared, so set swaps the pointer and earlier holders keep the script they have.
// script_mutex guards that pointer and the environment flag, while the delivered count is atomic
// and starts again with each set. The media type builders serve both the JSON reader and callers
// that build scripts in code.
std::mutex script_mutex;
std::shared_ptr<const dshow_script::Script> script;
bool env_tried = false;
std::atomic<uint64_t> delivered{0};

// Copies the object's raw bytes, so T has to be a plain struct without pointers to memory of its
// own.
template <class T> std::vector<uint8_t> bytes_of(const T &value)
{
	const auto *p = reinterpret_cast<const uint8_t *>(&value);
	return std::vector<uint8_t>(p, p + sizeof(T));
}

/* ---- JSON reading --------------------------------------------------------------------- */

std::wstring wide(const char *utf8)
{
	std::wstring out;
	const auto *s = reinterpret_cast<const unsigned char *>(utf8 ? utf8 : "");
	while (*s) {
		uint32_t c = *s++;
		// The lead byte tells how many continuation bytes follow. For 0xC3 0xA9, more is 1, the
		// mask leaves 0x03, and the loop makes (0x03 << 6) | 0x29 = 0xE9.
		int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
		if (more)
			c &= 0x3F >> more;
		// The terminating zero fails the 0x80 test too, so a sequence cut short ends here instead
		// of running past the text.
		for (; more && (*s & 0xC0) == 0x80; more--)
			c = (c << 6) | (*s++ & 0x3F);
		out.push_back((wchar_t)c);
	}
	return out;
}

bool parse_guid(const char *text, GUID &out)
{
	unsigned d1, d2, d3, b[8];
	if (!text || sscanf(text, "{%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x}", &d1, &d2, &d3, &b[0],
			    &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7]) != 11)
		return false;
	// out is written only once all eleven fields were read, so a failed parse leaves the caller's
	// value as it was.
	out.Data1 = d1;
	out.Data2 = (uint16_t)d2;
	out.Data3 = (uint16_t)d3;
	for (int i = 0; i < 8; i++)
		out.Data4[i] = (uint8_t)b[i];
	return true;
}

const char *str(json_t *obj, const char *key, const char *def = "")
{
	// A missing key and a value that is no string both give def, so callers can pass the result
	// straight to strcmp. The pointer belongs to the JSON tree and is valid only as long as that
	// is.
	const char *s = json_string_value(json_object_get(obj, key));
	return s ? s : def;
}

json_int_t num(json_t *obj, const char *key, json_int_t def = 0)
{
	json_t *v = json_object_get(obj, key);
	// Only JSON integers count: 30.0 or "30" gives the default.
	return json_is_integer(v) ? json_integer_value(v) : def;
}

json_int_t at(json_t *array, size_t i, json_int_t def = 0)
{
	// A missing array, or one that is too short, falls back element by element: a caps rate of
	// [44100] sets the minimum and leaves the maximum at 48000 and the step at 1.
	json_t *v = json_array_get(array, i);
	return json_is_integer(v) ? json_integer_value(v) : def;
}

bool category_of(const char *name, GUID &out)
{
	static const struct {
		const char *name;
		GUID id;
	} names[] = {{"video", CLSID_VideoInputDeviceCategory},
		     {"audio", CLSID_AudioInputDeviceCategory},
		     {"crossbar", KSCATEGORY_CROSSBAR},
		     {"encoder", KSCATEGORY_ENCODER},
		     {"capture", KSCATEGORY_CAPTURE}};
	for (const auto &n : names) {
		if (strcmp(name, n.name) == 0) {
			out = n.id;
			return true;
		}
	}
	// Whatever is not one of the short names has to be a GUID in braces.
	return parse_guid(name, out);
}

bool video_subtype(const char *name, GUID &subtype, uint32_t &compression, int &bits)
{
	if (strcmp(name, "RGB24") == 0) {
		subtype = MEDIASUBTYPE_RGB24, compression = 0, bits = 24;
		return true;
	}
	if (strcmp(name, "RGB32") == 0) {
		subtype = MEDIASUBTYPE_RGB32, compression = 0, bits = 32;
		return true;
	}
	if (strcmp(name, "ARGB32") == 0) {
		subtype = MEDIASUBTYPE_ARGB32, compression = 0, bits = 32;
		return true;
	}
	// Any other name must be a four-character code of letters, digits or spaces. It need not be in
	// the table below, which only supplies the bit count.
	if (strlen(name) != 4)
		return false;
	for (int i = 0; i < 4; i++)
		if (!isalnum((unsigned char)name[i]) && name[i] != ' ')
			return false;
	static const struct {
		const char *fcc;
		int bits;
	} fourccs[] = {{"YUY2", 16}, {"UYVY", 16}, {"YVYU", 16}, {"HDYC", 16},
		       {"NV12", 12}, {"I420", 12}, {"IYUV", 12}, {"YV12", 12},
		       {"Y800", 8},  {"P010", 24}, {"MJPG", 24}, {"H264", 24}};
	// Stands for codes that the table lacks. The value goes into biBitCount and, unless the script
	// gives image_size, decides the computed image size.
	bits = 16;
	for (const auto &f : fourccs)
		if (strcmp(name, f.fcc) == 0)
			bits = f.bits;
	compression = DSHOW_FOURCC(name[0], name[1], name[2], name[3]);
	// Subtype and compression come from the same code, so the media type and its bitmap header
	// agree.
	subtype = GUID(DSHOW_FOURCC_GUID(compression));
	return true;
}

bool read_type(json_t *jt, const GUID &major, dshow_script::MediaType &out, std::string *error)
{
	if (major == MEDIATYPE_Audio) {
		out = dshow_script::audio_type(
		    (uint16_t)num(jt, "tag", 1), (int)num(jt, "channels", 2),
		    (int)num(jt, "rate", 48000), (int)num(jt, "bits", 16));
		json_t *caps = json_object_get(jt, "caps");
		if (caps) {
			json_t *ch = json_object_get(caps, "channels");
			json_t *rate = json_object_get(caps, "rate");
			dshow_script::set_audio_caps(out, (int)at(ch, 0, 1), (int)at(ch, 1, 2),
						     (int)at(ch, 2, 1), (int)at(rate, 0, 48000),
						     (int)at(rate, 1, 48000), (int)at(rate, 2, 1));
		}
		return true;
	}
	GUID subtype;
	uint32_t compression;
	int bits;
	if (!video_subtype(str(jt, "subtype"), subtype, compression, bits)) {
		*error = std::string("unknown subtype ") + str(jt, "subtype");
		return false;
	}
	// In units of 100 ns, so the default is about 30 frames a second. It also serves as the
	// default for both ends of the caps interval below.
	int64_t interval = num(jt, "interval", 333333);
	out = dshow_script::video_type(subtype, compression, bits, (int)num(jt, "width", 640),
				       (int)num(jt, "height", 480), interval,
				       strcmp(str(jt, "format", "VideoInfo"), "VideoInfo2") == 0,
				       (uint32_t)num(jt, "image_size", 0));
	json_t *caps = json_object_get(jt, "caps");
	// Replaces the single-size range that video_type has set. Within a caps object, an omitted min
	// or max becomes 0 by 0, not the type's own size.
	if (caps) {
		json_t *mn = json_object_get(caps, "min"), *mx = json_object_get(caps, "max");
		json_t *gr = json_object_get(caps, "granularity");
		json_t *iv = json_object_get(caps, "interval");
		dshow_script::set_video_caps(out, (int)at(mn, 0), (int)at(mn, 1), (int)at(mx, 0),
					     (int)at(mx, 1), (int)at(gr, 0, 1), (int)at(gr, 1, 1),
					     at(iv, 0, interval), at(iv, 1, interval));
	}
	// Has to follow set_video_caps, which turns caps_given on. Only an explicit false turns it
	// off; an absent key leaves it alone.
	if (json_is_false(json_object_get(jt, "caps_given")))
		out.caps_given = false;
	return true;
}

bool read_pin(json_t *jp, dshow_script::Pin &pin, std::string *error)
{
	pin.name = wide(str(jp, "name"));
	pin.direction =
	    strcmp(str(jp, "direction", "out"), "in") == 0 ? PINDIR_INPUT : PINDIR_OUTPUT;
	GUID major =
	    strcmp(str(jp, "major", "video"), "audio") == 0 ? MEDIATYPE_Audio : MEDIATYPE_Video;
	const char *category = str(jp, "category", "capture");
	// "none" means that the pin has no property set, "capture" keeps the category that Pin starts
	// with, and text that is no known word is parsed as a GUID.
	if (strcmp(category, "none") == 0)
		pin.property_set = false;
	else if (strcmp(category, "preview") == 0)
		pin.category = PIN_CATEGORY_PREVIEW;
	else if (strcmp(category, "capture") != 0 && !parse_guid(category, pin.category)) {
		*error = std::string("unknown pin category ") + category;
		return false;
	}
	const char *config = str(jp, "stream_config", "present");
	pin.stream_config = strcmp(config, "absent") == 0 ? dshow_script::StreamConfig::absent
			    : strcmp(config, "notimpl") == 0
				? dshow_script::StreamConfig::not_implemented
				: dshow_script::StreamConfig::present;
	size_t i;
	json_t *v;
	// jansson reports size 0 for a missing key or a value that is no array, so this list and the
	// others read this way are optional.
	json_array_foreach(json_object_get(jp, "mediums"), i, v)
	{
		KSPIN_MEDIUM m = {};
		if (!parse_guid(str(v, "set"), m.Set)) {
			*error = "bad medium set";
			return false;
		}
		m.Id = (ULONG)num(v, "id");
		m.Flags = (ULONG)num(v, "flags");
		pin.mediums.push_back(m);
	}
	json_array_foreach(json_object_get(jp, "types"), i, v)
	{
		dshow_script::MediaType type;
		// The pin's major type applies to each of its types, so one pin cannot mix audio and
		// video.
		if (!read_type(v, major, type, error))
			return false;
		pin.types.push_back(std::move(type));
	}
	json_t *src = json_object_get(jp, "source");
	if (src) {
		pin.source.file = str(src, "file");
		const char *cut = str(src, "cut", "fixed");
		pin.source.cut = strcmp(cut, "jpeg") == 0   ? dshow_script::Cut::jpeg
				 : strcmp(cut, "h264") == 0 ? dshow_script::Cut::h264
				 : strcmp(cut, "adts") == 0 ? dshow_script::Cut::adts
							    : dshow_script::Cut::fixed;
		pin.source.sample_bytes = (size_t)num(src, "bytes");
		pin.source.interval = num(src, "interval");
		pin.source.untimed_every = (int)num(src, "untimed_every");
		pin.source.loop = !json_is_false(json_object_get(src, "loop"));
		pin.source.frames_per_sample = (int)num(src, "frames_per_sample", 1);
	}
	return true;
}

// On failure, out may already hold some devices, so the caller must throw it away: load_json does
// not publish it and current_script resets it. error must not be null, as the readers write to it
// unchecked.
bool read_script(json_t *root, dshow_script::Script &out, std::string *error)
{
	if (!json_is_object(root)) {
		*error = "the script is not a JSON object";
		return false;
	}
	out.unpaced = json_is_true(json_object_get(root, "unpaced"));
	size_t i;
	json_t *jd;
	json_array_foreach(json_object_get(root, "devices"), i, jd)
	{
		dshow_script::Device d;
		if (!category_of(str(jd, "category", "video"), d.category)) {
			*error = "unknown device category";
			return false;
		}
		d.name = wide(str(jd, "name"));
		// Recorded separately because an absent path and an empty one both read as an empty
		// string.
		d.has_path = json_object_get(jd, "path") != nullptr;
		d.path = wide(str(jd, "path"));
		d.instance_id = wide(str(jd, "instance_id"));
		d.parent_id = wide(str(jd, "parent"));
		d.wave_in_id = (int)num(jd, "wave_in_id", -1);
		d.wave_in_interface = wide(str(jd, "wave_in_interface"));
		if (json_object_get(jd, "clsid") && !parse_guid(str(jd, "clsid"), d.clsid)) {
			*error = "bad clsid";
			return false;
		}
		// json_is_true makes an absent key mean false, as here and for crossbar, while
		// !json_is_false makes it mean true, as for property_set.
		d.in_use = json_is_true(json_object_get(jd, "in_use"));
		d.crossbar = json_is_true(json_object_get(jd, "crossbar"));
		d.property_set = !json_is_false(json_object_get(jd, "property_set"));
		d.property_pages = (ULONG)num(jd, "property_pages", 1);
		size_t k;
		json_t *jv;
		// A value that is no integer reads as 0 and keeps its place, so later bytes do not shift.
		json_array_foreach(json_object_get(jd, "info_frame"), k, jv)
		    d.info_frame.push_back((uint8_t)json_integer_value(jv));
		json_array_foreach(json_object_get(jd, "roll"), k, jv)
		    d.roll.push_back((LONG)json_integer_value(jv));
		json_array_foreach(json_object_get(jd, "vendor_sets"), k, jv)
		{
			GUID set;
			if (!parse_guid(json_string_value(jv), set)) {
				*error = "bad vendor set";
				return false;
			}
			d.vendor_sets.push_back(set);
		}
		json_t *jp;
		json_array_foreach(json_object_get(jd, "pins"), k, jp)
		{
			dshow_script::Pin pin;
			if (!read_pin(jp, pin, error))
				return false;
			d.pins.push_back(std::move(pin));
		}
		out.devices.push_back(std::move(d));
	}
	json_array_foreach(json_object_get(root, "cards"), i, jd)
	{
		const std::string model = str(jd, "model");
		if (model != "C985" && model != "C353") {
			*error = "a card's model is C985 or C353";
			return false;
		}
		dshow_script::Card card;
		card.model = wide(model.c_str());
		// The default points into a temporary string that lives to the end of this statement; wide
		// has copied the text by then.
		card.name = wide(str(jd, "name", ("AVerMedia " + model).c_str()));
		card.path = wide(str(jd, "path"));
		card.analog_in = !json_is_false(json_object_get(jd, "analog_in"));
		card.delay = (int)num(jd, "delay", 0);
		dshow_script::add_card(out, card);
	}
	return true;
}

} // namespace

namespace dshow
{

std::shared_ptr<const dshow_script::Script> current_script()
{
	std::lock_guard<std::mutex> lock(script_mutex);
	// The environment is read once at most. set also marks it as tried, so a script set beforehand
	// keeps it from being read.
	if (!script && !env_tried) {
		env_tried = true;
		const char *env = getenv("TAVI_DSHOW_SCRIPT");
		auto loaded = std::make_shared<dshow_script::Script>();
		std::string error;
		if (env && *env) {
			json_error_t jerr;
			// The variable holds either the JSON itself or a file's path: it is parsed as text
			// first, and opened as a file if that fails.
			json_t *root = json_loads(env, 0, &jerr);
			if (!root)
				root = json_load_file(env, 0, &jerr);
			// Text that cannot be read gives an empty script and no message. The reset also drops
			// devices read before the error.
			if (!root || !read_script(root, *loaded, &error))
				*loaded = dshow_script::Script();
			json_decref(root);
		}
		script = loaded;
	}
	if (!script)
		script = std::make_shared<dshow_script::Script>();
	return script;
}

void count_sample()
{
	delivered++;
}

} // namespace dshow

namespace dshow_script
{

MediaType video_type(const GUID &subtype, uint32_t compression, int bits, int width, int height,
		     int64_t interval, bool info2, uint32_t image_size)
{
	MediaType type;
	type.major = MEDIATYPE_Video;
	type.subtype = subtype;
	BITMAPINFOHEADER bmi = {};
	bmi.biSize = sizeof(bmi);
	bmi.biWidth = width;
	bmi.biHeight = height;
	bmi.biPlanes = 1;
	bmi.biBitCount = (WORD)bits;
	bmi.biCompression = compression;
	// A negative height marks a top-down image, so its absolute value is used, and the product is
	// 64-bit to avoid overflow. 640 by 480 at 12 bits gives 460800 bytes.
	bmi.biSizeImage =
	    image_size ? image_size
		       : (DWORD)((int64_t)width * (height < 0 ? -height : height) * bits / 8);
	type.sample_size = bmi.biSizeImage;
	bool compressed = compression == DSHOW_FOURCC('M', 'J', 'P', 'G') ||
			  compression == DSHOW_FOURCC('H', '2', '6', '4');
	type.temporal_compression = compression == DSHOW_FOURCC('H', '2', '6', '4');
	// Compressed frames vary in length, so no sample size is promised, though biSizeImage keeps
	// the computed or given value.
	if (compressed)
		type.sample_size = 0;
	RECT rect = {0, 0, width, height < 0 ? -height : height};
	if (info2) {
		VIDEOINFOHEADER2 vih = {};
		vih.rcSource = vih.rcTarget = rect;
		vih.AvgTimePerFrame = interval;
		vih.bmiHeader = bmi;
		type.format_type = FORMAT_VideoInfo2;
		type.format = bytes_of(vih);
	} else {
		VIDEOINFOHEADER vih = {};
		vih.rcSource = vih.rcTarget = rect;
		vih.AvgTimePerFrame = interval;
		vih.bmiHeader = bmi;
		type.format_type = FORMAT_VideoInfo;
		type.format = bytes_of(vih);
	}
	// Offers exactly one size and interval until a caller widens the range.
	set_video_caps(type, width, height, width, height, 1, 1, interval, interval);
	return type;
}

void set_video_caps(MediaType &type, int min_w, int min_h, int max_w, int max_h, int gran_x,
		    int gran_y, int64_t min_interval, int64_t max_interval)
{
	VIDEO_STREAM_CONFIG_CAPS caps = {};
	// Copied from the type, so format_type has to be set before this function is called.
	caps.guid = type.format_type;
	caps.MinOutputSize = {min_w, min_h};
	caps.MaxOutputSize = {max_w, max_h};
	caps.OutputGranularityX = gran_x;
	caps.OutputGranularityY = gran_y;
	caps.MinFrameInterval = min_interval;
	caps.MaxFrameInterval = max_interval;
	type.caps = bytes_of(caps);
	type.caps_given = true;
}

MediaType audio_type(uint16_t tag, int channels, int rate, int bits)
{
	MediaType type;
	type.major = MEDIATYPE_Audio;
	type.subtype = GUID(DSHOW_FOURCC_GUID(tag));
	type.format_type = FORMAT_WaveFormatEx;
	WAVEFORMATEX wfx = {};
	wfx.wFormatTag = tag;
	wfx.nChannels = (uint16_t)channels;
	wfx.nSamplesPerSec = (uint32_t)rate;
	wfx.wBitsPerSample = (uint16_t)bits;
	// Bytes for one sample of all channels: 2 channels of 16 bits give 4, and at 48000 samples a
	// second the line below gives 192000 bytes.
	wfx.nBlockAlign = (uint16_t)(channels * bits / 8);
	wfx.nAvgBytesPerSec = wfx.nBlockAlign * (uint32_t)rate;
	type.format = bytes_of(wfx);
	type.sample_size = wfx.nBlockAlign;
	// For tags other than 1 and 3 this makes to_media_type clear bFixedSizeSamples.
	type.temporal_compression = tag != 1 && tag != 3;
	set_audio_caps(type, channels, channels, 1, rate, rate, 1);
	return type;
}

void set_audio_caps(MediaType &type, int min_ch, int max_ch, int gran_ch, int min_rate,
		    int max_rate, int gran_rate)
{
	AUDIO_STREAM_CONFIG_CAPS caps = {};
	caps.guid = MEDIATYPE_Audio;
	caps.MinimumChannels = (ULONG)min_ch;
	caps.MaximumChannels = (ULONG)max_ch;
	caps.ChannelsGranularity = (ULONG)gran_ch;
	caps.MinimumBitsPerSample = caps.MaximumBitsPerSample = 16;
	caps.BitsPerSampleGranularity = 8;
	caps.MinimumSampleFrequency = (ULONG)min_rate;
	caps.MaximumSampleFrequency = (ULONG)max_rate;
	caps.SampleFrequencyGranularity = (ULONG)gran_rate;
	type.caps = bytes_of(caps);
	type.caps_given = true;
}

MediaType transport_type()
{
	MediaType type;
	type.major = MEDIATYPE_Stream;
	type.subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
	// Neither a format block nor caps are filled in, so to_media_type yields a type whose pbFormat
	// is null.
	type.caps_given = false;
	return type;
}

void set(const Script &s)
{
	// Copied before the lock is taken, which keeps the locked part short, and the caller's script
	// can change afterwards without effect.
	auto copy = std::make_shared<Script>(s);
	std::lock_guard<std::mutex> lock(script_mutex);
	script = copy;
	// Without this, nothing would record that a script was chosen in code. clear comes through
	// here as well, so it leaves no devices rather than bringing the environment's back.
	env_tried = true;
	delivered = 0;
}

void clear()
{
	set(Script());
}

bool load_json(const std::string &text, std::string *error)
{
	std::string reason;
	json_error_t jerr;
	json_t *root = json_loads(text.c_str(), 0, &jerr);
	Script parsed;
	// The current script stays in place unless parsing and reading both succeed. read_script names
	// its own reason; a syntax error takes jansson's text instead.
	bool ok = root && read_script(root, parsed, &reason);
	if (!root)
		reason = jerr.text;
	// Released on both paths, since jansson accepts null here. parsed has to own its strings by
	// now, because str returned pointers into root.
	json_decref(root);
	if (!ok) {
		if (error)
			*error = reason;
		return false;
	}
	set(parsed);
	return true;
}

uint64_t samples_delivered()
{
	return delivered;
}

} // namespace dshow_script
