/* The model table and the device-feature queries answered from it. */
#include "aja-kit-devices.h"
#include "aja-kit-models.h"

#include <map>
#include <mutex>

namespace ajakit
{
namespace
{

// Leaves out kHFR and k8K, which rows add on their own: a row with plain kAll4K, such as Io4K,
// gets the 4K formats but not the high-rate ones.
constexpr uint32_t kAll4K = kSD | kHD | kFilm2K | kQuad | kUHD;

/* id, name, short name, SDI in/out, HDMI in/out, analog in/out, frame stores, audio
 * systems, bidirectional, 3G, 12G, 12G routing, level conversion, multi-format, mixer, SDI
 * monitor output, HDMI version, format classes, 24-bit RGB frame buffers, HDMI multi-view */
const Model kModels[] = {
    {DEVICE_ID_KONA1, "Kona 1", "Kona1", 1,     1,    0,    0,     0,     0, 2,         2,
     false,           true,     false,   false, true, true, false, false, 0, kSD | kHD, true},
    {DEVICE_ID_KONALHI,
     "KONA LHi",
     "KonaLHi",
     2,
     2,
     1,
     1,
     1,
     1,
     2,
     1,
     false,
     false,
     false,
     false,
     false,
     false,
     false,
     false,
     1,
     kSD | kHD | kFilm2K,
     true},
    {DEVICE_ID_KONALHEPLUS,
     "KONA LHe+",
     "KonaLHePlus",
     2,
     2,
     0,
     0,
     1,
     1,
     2,
     1,
     false,
     false,
     false,
     false,
     false,
     false,
     false,
     false,
     0,
     kSD | kHD,
     false},
    {DEVICE_ID_KONAHDMI,
     "Kona HDMI",
     "KonaHDMI",
     0,
     0,
     4,
     0,
     0,
     0,
     4,
     4,
     false,
     false,
     false,
     false,
     false,
     true,
     false,
     false,
     2,
     kHD | kUHD,
     true},
    {DEVICE_ID_KONA3G,
     "KONA 3G",
     "Kona3G",
     4,
     4,
     0,
     1,
     0,
     1,
     4,
     4,
     true,
     true,
     false,
     false,
     true,
     true,
     false,
     false,
     1,
     kSD | kHD | kFilm2K | kQuad,
     true},
    {DEVICE_ID_IOXT,
     "IoXT",
     "IoXT",
     2,
     2,
     1,
     1,
     1,
     1,
     2,
     1,
     false,
     true,
     false,
     false,
     false,
     false,
     false,
     false,
     1,
     kSD | kHD | kFilm2K,
     true},
    {DEVICE_ID_IO4K, "Io4K", "Io4K", 4,     5,    1,    1,     0,    1, 4,      4,
     true,           true,   false,  false, true, true, false, true, 2, kAll4K, true},
    {DEVICE_ID_IO4KUFC,
     "Io4K UFC",
     "Io4KUfc",
     4,
     5,
     1,
     1,
     0,
     1,
     4,
     4,
     true,
     true,
     false,
     false,
     true,
     true,
     false,
     true,
     2,
     kAll4K,
     true},
    {DEVICE_ID_IO4KPLUS,
     "Io4K+",
     "Io4KPlus",
     4,
     5,
     1,
     1,
     0,
     1,
     4,
     4,
     true,
     true,
     false,
     false,
     true,
     true,
     true,
     true,
     4,
     kAll4K | kHFR,
     true},
    {DEVICE_ID_KONA4,
     "KONA 4",
     "Kona4",
     4,
     4,
     0,
     1,
     0,
     1,
     4,
     4,
     true,
     true,
     false,
     false,
     true,
     true,
     false,
     false,
     2,
     kAll4K | kHFR,
     true},
    {DEVICE_ID_KONA4UFC,
     "KONA 4 UFC",
     "Kona4Ufc",
     4,
     4,
     0,
     1,
     0,
     1,
     4,
     4,
     true,
     true,
     false,
     false,
     true,
     true,
     false,
     false,
     2,
     kAll4K | kHFR,
     true},
    {DEVICE_ID_KONA5,
     "KONA 5",
     "Kona5",
     4,
     4,
     0,
     1,
     0,
     0,
     4,
     4,
     true,
     true,
     true,
     true,
     true,
     true,
     true,
     false,
     4,
     kAll4K | kHFR,
     true},
    {DEVICE_ID_KONA5_8KMK,
     "KONA 5 8KMK",
     "Kona5_8KMK",
     4,
     4,
     0,
     1,
     0,
     0,
     4,
     4,
     true,
     true,
     true,
     true,
     true,
     true,
     true,
     false,
     4,
     kAll4K | kHFR | k8K,
     true},
    {DEVICE_ID_KONA5_8K,
     "KONA 5 8K",
     "Kona5_8K",
     4,
     4,
     0,
     1,
     0,
     0,
     4,
     4,
     true,
     true,
     true,
     true,
     true,
     true,
     true,
     false,
     4,
     kAll4K | kHFR | k8K,
     true},
    {DEVICE_ID_KONA5_2X4K,
     "KONA 5 2x4K",
     "Kona5_2X4K",
     4,
     4,
     0,
     1,
     0,
     0,
     4,
     4,
     true,
     true,
     true,
     true,
     true,
     true,
     true,
     false,
     4,
     kAll4K | kHFR,
     true},
    {DEVICE_ID_IOX3,
     "IoX3",
     "IoX3",
     4,
     4,
     1,
     1,
     0,
     0,
     4,
     4,
     true,
     true,
     true,
     false,
     true,
     true,
     true,
     false,
     4,
     kSD | kHD | kUHD | kHFR,
     true,
     true},
    {DEVICE_ID_TTAP_PRO,
     "T-TAP Pro",
     "TTapPro",
     0,
     1,
     0,
     1,
     0,
     0,
     1,
     1,
     false,
     true,
     true,
     false,
     false,
     false,
     false,
     false,
     4,
     kSD | kHD | kUHD | kHFR,
     true},
    {DEVICE_ID_CORVIDHBR,
     "Corvid HB-R",
     "CorvidHBR",
     4,
     1,
     0,
     0,
     0,
     0,
     4,
     1,
     false,
     true,
     false,
     false,
     false,
     false,
     false,
     false,
     0,
     kHD | kUHD,
     false},
};

// Returns at most one class bit, found from the number of the format. kHFR is never returned,
// because rate is a separate question that is_4k_hfr answers. Numbers in the gaps between the
// ranges, such as 31 or 70, give 0, which model_has_format treats as unsupported.
uint32_t format_class(NTV2VideoFormat f)
{
	uint32_t v = f;
	if (v >= 32 && v <= 37)
		return kSD;
	// The second HD range starts right after the first quad range ends: 109 is kQuad and 110 is
	// kHD. A new format number has to be checked against both neighbours.
	if ((v >= 1 && v <= 30) || (v >= 110 && v <= 121))
		return kHD;
	if (v >= 64 && v <= 68)
		return kFilm2K;
	if ((v >= 80 && v <= 109) || (v >= 300 && v <= 307))
		return kQuad;
	if (v >= 200 && v <= 299)
		return kUHD;
	if ((v >= 350 && v <= 360) || (v >= 400 && v <= 414))
		return k8K;
	return 0;
}

// Goes by the raster standard instead of number ranges, so it depends on the standard lookup
// telling high-rate 4K apart from ordinary 4K.
bool is_4k_hfr(NTV2VideoFormat f)
{
	NTV2Standard s = GetNTV2StandardFromVideoFormat(f);
	return s == NTV2_STANDARD_3840HFR || s == NTV2_STANDARD_4096HFR;
}

} // namespace

// The pointer leads into the constant table, so callers may keep it for the life of the process,
// as SimCard does.
const Model *find_model(NTV2DeviceID id)
{
	for (const Model &m : kModels)
		if (m.id == id)
			return &m;
	return nullptr;
}

// The match is exact, including case and spaces: "KONA 5" and "Kona5" both find the same row,
// "kona5" finds none.
const Model *find_model(const std::string &name)
{
	for (const Model &m : kModels)
		if (name == m.name || name == m.short_name)
			return &m;
	return nullptr;
}

bool model_has_format(const Model &m, NTV2VideoFormat f)
{
	uint32_t c = format_class(f);
	// The ranges in format_class also cover numbers that no format uses, so a class alone does not
	// prove that the format exists; the validity check is needed as well.
	if (!c || !NTV2_IS_VALID_VIDEO_FORMAT(f) || !(m.format_classes & c))
		return false;
	// High-rate 4K needs two bits, its raster class and kHFR. KONA 3G has kQuad without kHFR, so
	// it takes quad formats at ordinary rates and refuses the high-rate ones.
	return !is_4k_hfr(f) || (m.format_classes & kHFR);
}

} // namespace ajakit

using ajakit::find_model;

namespace
{

// Applies f to the row of the ID, or returns a value-initialised result (0 or false) when the ID
// has no row. The find_model call in the return type is only inspected for its type and never
// runs, so the null case is handled solely by the test in the body.
template <typename F> auto field(NTV2DeviceID id, F f) -> decltype(f(*find_model(id)))
{
	const ajakit::Model *m = find_model(id);
	return m ? f(*m) : decltype(f(*m))();
}

} // namespace

// Relies on the calling function having a parameter named id. The expression sees the row as m
// and, through the reference capture, the caller's other parameters and locals.
#define FIELD(expr) field(id, [&](const ajakit::Model &m) { return expr; })

ULWord NTV2DeviceGetNumVideoInputs(NTV2DeviceID id)
{
	return FIELD(m.sdi_in);
}
ULWord NTV2DeviceGetNumVideoOutputs(NTV2DeviceID id)
{
	return FIELD(m.sdi_out);
}
ULWord NTV2DeviceGetNumHDMIVideoInputs(NTV2DeviceID id)
{
	return FIELD(m.hdmi_in);
}
ULWord NTV2DeviceGetNumHDMIVideoOutputs(NTV2DeviceID id)
{
	return FIELD(m.hdmi_out);
}
ULWord NTV2DeviceGetNumFrameStores(NTV2DeviceID id)
{
	return FIELD(m.frame_stores);
}
ULWord NTV2DeviceGetNumAudioSystems(NTV2DeviceID id)
{
	return FIELD(m.audio_systems);
}
ULWord NTV2DeviceGetHDMIVersion(NTV2DeviceID id)
{
	return FIELD(m.hdmi_version);
}
bool NTV2DeviceCanDoMultiFormat(NTV2DeviceID id)
{
	return FIELD(m.multi_format);
}
bool NTV2DeviceCanDo3GLevelConversion(NTV2DeviceID id)
{
	return FIELD(m.level_conversion);
}
// The index counts from 0, so a model with four inputs answers true for 0 to 3.
bool NTV2DeviceCanDo3GIn(NTV2DeviceID id, ULWord i)
{
	return FIELD(m.sdi_3g && i < m.sdi_in);
}
// 12G is limited to the first four connectors however many the row lists. Current 12G rows have no
// more than four, so the limit matters only for a larger row added later.
bool NTV2DeviceCanDo12GIn(NTV2DeviceID id, ULWord i)
{
	return FIELD(m.sdi_12g && i < m.sdi_in && i < 4);
}
bool NTV2DeviceCanDo3GOut(NTV2DeviceID id, ULWord i)
{
	return FIELD(m.sdi_3g && i < m.sdi_out);
}
bool NTV2DeviceCanDo12GOut(NTV2DeviceID id, ULWord i)
{
	return FIELD(m.sdi_12g && i < m.sdi_out && i < 4);
}
bool NTV2DeviceCanDo12GSDI(NTV2DeviceID id)
{
	return FIELD(m.sdi_12g);
}
// Separate from 12G on the connectors: IoX3 and T-TAP Pro have 12G SDI but not the routing.
bool NTV2DeviceCanDo12gRouting(NTV2DeviceID id)
{
	return FIELD(m.routing_12g);
}
bool NTV2DeviceHasBiDirectionalSDI(NTV2DeviceID id)
{
	return FIELD(m.bidirectional);
}
bool NTV2DeviceHasSDIMonitorOutput(NTV2DeviceID id)
{
	return FIELD(m.sdi_monitor);
}
bool NTV2DeviceCanDoAudioMixer(NTV2DeviceID id)
{
	return FIELD(m.mixer);
}
bool NTV2DeviceCanDoHDVideo(NTV2DeviceID id)
{
	return FIELD((m.format_classes & ajakit::kHD) != 0);
}
// Either layout is enough: KONA 3G qualifies through kQuad alone, IoX3 through kUHD alone.
bool NTV2DeviceCanDo4KVideo(NTV2DeviceID id)
{
	return FIELD((m.format_classes & (ajakit::kQuad | ajakit::kUHD)) != 0);
}

namespace
{
/* Values tests set per device ID in place of the model's; a negative value removes one. */
std::mutex override_mutex;
// Keyed by device ID, so one entry affects every card of that model. A missing key means the
// table's answer stands. Both maps are guarded by override_mutex.
std::map<NTV2DeviceID, int64_t> frame_buffer_overrides, input_source_overrides;

// Zero is a real override and is stored: it makes a device report no frame buffers, or no input
// sources. Only a negative value restores the model's own answer.
void set_override(std::map<NTV2DeviceID, int64_t> &overrides, NTV2DeviceID id, int64_t value)
{
	std::lock_guard<std::mutex> lock(override_mutex);
	if (value < 0)
		overrides.erase(id);
	else
		overrides[id] = value;
}

/* The override of the device, or -1. */
int64_t override_of(const std::map<NTV2DeviceID, int64_t> &overrides, NTV2DeviceID id)
{
	// The value is copied out while the lock is held, so no iterator outlives a concurrent
	// set_override.
	std::lock_guard<std::mutex> lock(override_mutex);
	auto it = overrides.find(id);
	return it == overrides.end() ? -1 : it->second;
}

/* Every model has 512 MB of frame memory in slots of 8 MB, 32 MB for larger frames. */
constexpr ULWord kFrameMemory = 512u << 20, kSlot = 8u << 20, kLargeSlot = 32u << 20;
} // namespace

void ajakit::set_frame_buffer_override(NTV2DeviceID id, int count)
{
	set_override(frame_buffer_overrides, id, count);
}

void ajakit::set_input_source_override(NTV2DeviceID id, int64_t mask)
{
	set_override(input_source_overrides, id, mask);
}

ULWord NTV2DeviceGetNumberFrameBuffers(NTV2DeviceID id, NTV2VideoFormat format,
				       NTV2FrameBufferFormat fbf)
{
	// The override comes before the model lookup, so it also applies to an ID without a row.
	const int64_t count = override_of(frame_buffer_overrides, id);
	if (count >= 0)
		return ULWord(count);
	if (!ajakit::find_model(id))
		return 0;
	// Gives 512 / 8 = 64 buffers, or 512 / 32 = 16 when a frame exceeds 8 MB. A 1920x1080 frame at
	// 2 bytes a pixel is about 4 MB and gives 64; 3840x2160 at 2 bytes is about 16 MB and gives
	// 16. A frame of exactly 8 MB still fits the small slot.
	return kFrameMemory / (GetVideoWriteSize(format, fbf) > kSlot ? kLargeSlot : kSlot);
}

bool NTV2DeviceCanDoVideoFormat(NTV2DeviceID id, NTV2VideoFormat format)
{
	return FIELD(ajakit::model_has_format(m, format));
}

bool NTV2DeviceCanDoFrameBufferFormat(NTV2DeviceID id, NTV2FrameBufferFormat fbf)
{
	// A format without a name counts as unknown and is refused for every model.
	if (fbf == NTV2_FBF_INVALID || NTV2FrameBufferFormatToString(fbf).empty())
		return false;
	// The 24-bit layouts are the only ones that differ between models; every other named format is
	// accepted for any ID with a row.
	bool rgb24 = fbf == NTV2_FBF_24BIT_BGR || fbf == NTV2_FBF_24BIT_RGB;
	return FIELD(!rgb24 || m.rgb24);
}

bool NTV2DeviceCanDoInputSource(NTV2DeviceID id, NTV2InputSource s)
{
	const int64_t mask = override_of(input_source_overrides, id);
	// The mask replaces the model's answer completely, and a mask of 0 turns every input off. Bit
	// 63 is the sign, which would make the mask negative and remove the override, so only bits 0
	// to 62 can stand for a source.
	if (mask >= 0)
		return s < 63 && ((mask >> s) & 1) != 0;
	if (s == NTV2_INPUTSOURCE_ANALOG1)
		return FIELD(m.analog_in > 0);
	// Subtracting the first HDMI source gives an index from 0: with one HDMI input only HDMI1
	// passes, with the four of Kona HDMI all of HDMI1 to HDMI4 do. The range test must come first
	// to keep the difference within 0 to 3.
	if (s >= NTV2_INPUTSOURCE_HDMI1 && s <= NTV2_INPUTSOURCE_HDMI4)
		return FIELD(s - NTV2_INPUTSOURCE_HDMI1 < m.hdmi_in);
	if (s >= NTV2_INPUTSOURCE_SDI1 && s <= NTV2_INPUTSOURCE_SDI8)
		return FIELD(s - NTV2_INPUTSOURCE_SDI1 < m.sdi_in);
	return false;
}

bool NTV2DeviceCanDoOutputDestination(NTV2DeviceID id, NTV2OutputDestination d)
{
	if (d == NTV2_OUTPUTDESTINATION_ANALOG)
		return FIELD(m.analog_out > 0);
	// HDMI output is a single destination, so the count matters only as zero or not.
	if (d == NTV2_OUTPUTDESTINATION_HDMI)
		return FIELD(m.hdmi_out > 0);
	// The five outputs in the Io4K row make SDI1 to SDI5 valid and SDI6 to SDI8 not.
	if (d >= NTV2_OUTPUTDESTINATION_SDI1 && d <= NTV2_OUTPUTDESTINATION_SDI8)
		return FIELD(d - NTV2_OUTPUTDESTINATION_SDI1 < m.sdi_out);
	return false;
}
