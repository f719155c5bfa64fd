/* The QuickSync encoding session: implementation choice, parameter mapping, surfaces, the
 * task pool and the asynchronous encode loop. */
#include "qsv-session.h"
#include "qsv-allocator.h"
#include "qsv-platform.h"
#include "qsv-runtime.h"
#include "qsv-status.h"

#include "d3d11-standin.h"
#include "util/base.h"
#include "util/platform.h"
#include "win-compat.h"

#include <cstring>
#include <mutex>
#include <thread>

namespace
{
// Runs H.264 encoding sessions over the bound runtime table. Opening picks an adapter, probes an
// implementation, maps the settings, allocates surfaces and builds a ring of tasks. Each encode
// call takes a free task and surface and submits the frame; it hands back a finished bitstream
// only when it had to collect one to make room. The g_ variables are shared by all sessions and
// the functions using them take no lock themselves, so callers must serialise through
// qsv_module_lock. Closing and reconfiguring both tear down through clear.
constexpr mfxU32 SYNC_TIMEOUT_MS = 60000;

std::mutex module_lock;
mfxIMPL g_impl = MFX_IMPL_HARDWARE_ANY;
// Minor comes first in this structure, so this is version 1.0. A successful probe replaces it with
// the runtime's version, which later opens then ask for.
mfxVersion g_ver = {{0, 1}};
mfxHDL g_device_handle;
int16_t g_open_sessions;

// One slot of the ring. A non-null syncp means that a frame is in flight and bs belongs to the
// runtime; null means that the slot is free.
struct Task {
	mfxBitstream bs;
	mfxSyncPoint syncp;
};
} // namespace

// The state of one session. params points at ext_buffers, which points at co2 and co3 in the same
// object, so the object must not be copied or moved.
struct QSV_Encoder_Internal {
	mfxIMPL impl = 0;
	mfxVersion ver = {};
	mfxSession session = nullptr;
	mfxFrameAllocator allocator = {};
	// Set once the session is initialised, so that destroy runs the full clear even when a later
	// step of opening fails.
	bool encoder = false;
	mfxVideoParam params = {};
	mfxExtCodingOption2 co2 = {};
	mfxExtCodingOption3 co3 = {};
	mfxExtBuffer *ext_buffers[2] = {};
	mfxFrameAllocResponse response = {};
	mfxFrameSurface1 **surfaces = nullptr;
	int surface_count = 0;
	mfxU8 sps[1024], pps[1024];
	mfxU16 sps_size = 1024, pps_size = 1024;
	Task *tasks = nullptr;
	int task_count = 0;
	int first_sync_task = 0;
	// The output handed to the caller. Its buffer changes places with a task's buffer, so all of
	// them have the same size.
	mfxBitstream out = {};
	bool windows8 = false;
	bool d3d11 = false;
	bool low_power = false;
	bool counted = false; /* included in g_open_sessions */
};

static const struct qsv_runtime *runtime()
{
	return qsv_runtime_bind();
}

/* With an integrated and a discrete Intel adapter, sessions go to the integrated one. */
static void choose_adapter()
{
	void *dxgi = os_dlopen("dxgi.dll");
	if (!dxgi)
		return;
	auto create = (HRESULT(*)(REFIID, void **))os_dlsym(dxgi, "CreateDXGIFactory1");
	IDXGIFactory1 *factory = nullptr;
	if (create && SUCCEEDED(create(IID_IDXGIFactory1, (void **)&factory))) {
		bool discrete = false;
		int integrated = -1;
		IDXGIAdapter *adapter = nullptr;
		for (UINT i = 0; SUCCEEDED(factory->EnumAdapters(i, &adapter)); i++) {
			DXGI_ADAPTER_DESC desc;
			if (SUCCEEDED(adapter->GetDesc(&desc)) && desc.VendorId == 0x8086) {
				// More than 512 MiB of dedicated memory marks a discrete adapter. With 4 GiB at
				// index 0 and 128 MiB at index 1, integrated becomes 1 and MFX_IMPL_HARDWARE2 is
				// chosen below.
				if (desc.DedicatedVideoMemory > 0x20000000)
					discrete = true;
				else
					integrated = (int)i;
			}
			adapter->Release();
		}
		static const mfxIMPL by_index[] = {MFX_IMPL_HARDWARE, MFX_IMPL_HARDWARE2,
						   MFX_IMPL_HARDWARE3, MFX_IMPL_HARDWARE4};
		// With only one kind of adapter, or an index beyond the four implementations, g_impl keeps
		// its value.
		if (discrete && integrated >= 0 && integrated < 4)
			g_impl = by_index[integrated];
		factory->Release();
	}
	os_dlclose(dxgi);
}

static bool windows8_or_later()
{
	struct win_compat_version v = {};
	if (!win_compat_rtl_get_version(&v))
		return false;
	// Windows 8 is version 6.2, so 6.1 fails this test and 10.0 passes.
	return v.major > 6 || (v.major == 6 && v.minor >= 2);
}

/* Tries one implementation: on success the runtime's version becomes the module's. */
static bool probe_impl(mfxIMPL impl, mfxVersion ver)
{
	mfxSession session = nullptr;
	// Errors are negative and warnings positive, so a session opened with a warning still counts.
	if (runtime()->Init(impl, &ver, &session) < MFX_ERR_NONE)
		return false;
	runtime()->QueryVersion(session, &g_ver);
	runtime()->Close(session);
	return true;
}

// From Windows 8 on, Direct3D 11 is tried first, with Direct3D 9 as the fallback. If no probe
// succeeds, impl stays 0 and qsv_encoder_open fails. The version is copied last because a
// successful probe updates it.
static void construct(QSV_Encoder_Internal *q, mfxIMPL impl, mfxVersion ver)
{
	q->windows8 = windows8_or_later();
	if (q->windows8 && probe_impl(impl | MFX_IMPL_VIA_D3D11, ver)) {
		q->d3d11 = true;
		q->impl = impl | MFX_IMPL_VIA_D3D11;
		blog(LOG_INFO, "\timpl:           D3D11\n\tsurf:           D3D11");
	} else if (!q->windows8 && probe_impl(impl | MFX_IMPL_VIA_D3D9, ver)) {
		q->impl = impl | MFX_IMPL_VIA_D3D9;
		blog(LOG_INFO, "\timpl:           D3D09\n\tsurf:           Hack");
	} else if (probe_impl(impl | MFX_IMPL_VIA_D3D9, ver)) {
		q->impl = impl | MFX_IMPL_VIA_D3D9;
		blog(LOG_INFO, "\timpl:           D3D09\n\tsurf:           SysMem");
	}
	q->ver = g_ver;
}

// The size must be that of the whole buffer that begins with this header. Zeroing it keeps the
// values of an earlier open out of a reconfigured session.
static void init_ext(mfxExtBuffer *header, mfxU32 id, mfxU32 size)
{
	memset(header, 0, size);
	header->BufferId = id;
	header->BufferSz = size;
}

static bool is_lookahead(mfxU16 rc)
{
	return rc == MFX_RATECONTROL_LA || rc == MFX_RATECONTROL_LA_ICQ ||
	       rc == MFX_RATECONTROL_LA_HRD;
}

// Needs an open session and a known version, since version and processor decide which features are
// requested. The runtime then adjusts the parameters in place.
static void map_params(QSV_Encoder_Internal *q, const struct qsv_param_t *p)
{
	mfxVideoParam &v = q->params;
	memset(&v, 0, sizeof(v));
	v.mfx.CodecId = MFX_CODEC_AVC;
	v.mfx.TargetUsage = p->nTargetUsage;
	v.mfx.CodecProfile = p->nCodecProfile;
	v.mfx.FrameInfo.FrameRateExtN = p->nFpsNum;
	v.mfx.FrameInfo.FrameRateExtD = p->nFpsDen;
	v.mfx.FrameInfo.FourCC = MFX_FOURCC_NV12;
	v.mfx.FrameInfo.ChromaFormat = MFX_CHROMAFORMAT_YUV420;
	v.mfx.FrameInfo.PicStruct = MFX_PICSTRUCT_PROGRESSIVE;
	v.mfx.FrameInfo.CropW = p->nWidth;
	v.mfx.FrameInfo.CropH = p->nHeight;
	// The surface size is rounded up to whole 16-pixel macroblocks, while the crop keeps the real
	// size: 1080 rows become 1088.
	v.mfx.FrameInfo.Width = (mfxU16)((p->nWidth + 15) & ~15);
	v.mfx.FrameInfo.Height = (mfxU16)((p->nHeight + 15) & ~15);
	// The distance between reference frames, so no B frames gives 1.
	v.mfx.GopRefDist = (mfxU16)(p->nbFrames + 1);
	// Seconds times frame rate, rounded down: 2 s at 30000/1001 gives 59 frames. A zero
	// denominator leaves the field at 0.
	if (p->nFpsDen)
		v.mfx.GopPicSize = (mfxU16)((float)p->nKeyIntSec * (float)p->nFpsNum /
					    (float)p->nFpsDen);
	v.AsyncDepth = p->nAsyncDepth;
	v.IOPattern = MFX_IOPATTERN_IN_VIDEO_MEMORY;

	mfxU16 rc = p->nRateControl;
	// Low power needs a generation after CNL, no B frames and version 1.31 or later of major
	// version 1.
	q->low_power = qsv_get_cpu_platform() > QSV_CPU_PLATFORM_CNL && p->nbFrames == 0 &&
		       q->ver.Major == 1 && q->ver.Minor >= 31;
	if (q->low_power) {
		v.mfx.LowPower = MFX_CODINGOPTION_ON;
		// Replaced before the switch, so that the bit rates are filled in as for VBR.
		if (is_lookahead(rc))
			rc = MFX_RATECONTROL_VBR;
	}

	// Several of these fields share storage in the Media SDK structure: QPP, for one, overlays
	// TargetKbps and ICQQuality. Each case must therefore write only the fields of its own method.
	v.mfx.RateControlMethod = rc;
	switch (rc) {
	case MFX_RATECONTROL_CBR:
	case MFX_RATECONTROL_LA:
		v.mfx.TargetKbps = p->nTargetBitRate;
		break;
	case MFX_RATECONTROL_VBR:
	case MFX_RATECONTROL_VCM:
		v.mfx.TargetKbps = p->nTargetBitRate;
		v.mfx.MaxKbps = p->nMaxBitRate;
		break;
	case MFX_RATECONTROL_CQP:
		v.mfx.QPI = p->nQPI;
		v.mfx.QPP = p->nQPP;
		v.mfx.QPB = p->nQPB;
		break;
	case MFX_RATECONTROL_AVBR:
		v.mfx.TargetKbps = p->nTargetBitRate;
		v.mfx.Accuracy = p->nAccuracy;
		v.mfx.Convergence = p->nConvergence;
		break;
	case MFX_RATECONTROL_ICQ:
	case MFX_RATECONTROL_LA_ICQ:
		v.mfx.ICQQuality = p->nICQQuality;
		break;
	case MFX_RATECONTROL_LA_HRD:
		// The one bit rate serves as both target and maximum.
		v.mfx.TargetKbps = p->nTargetBitRate;
		v.mfx.MaxKbps = p->nTargetBitRate;
		break;
	default:
		break;
	}

	int ext = 0;
	if (q->ver.Major == 1 && q->ver.Minor >= 8) {
		init_ext(&q->co2.Header, MFX_EXTBUFF_CODING_OPTION2, sizeof(q->co2));
		if (rc == MFX_RATECONTROL_LA_ICQ || rc == MFX_RATECONTROL_LA)
			q->co2.LookAheadDepth = p->nLADEPTH;
		if (p->bMBBRC)
			q->co2.MBBRC = MFX_CODINGOPTION_ON;
		if (p->nbFrames > 1)
			q->co2.BRefType = MFX_B_REF_PYRAMID;
		if (q->low_power) {
			q->co2.RepeatPPS = MFX_CODINGOPTION_OFF;
			// A lookahead method that became VBR above gets its lookahead depth here.
			if (rc == MFX_RATECONTROL_CBR || rc == MFX_RATECONTROL_VBR)
				q->co2.LookAheadDepth = p->nLADEPTH;
		}
		q->ext_buffers[ext++] = &q->co2.Header;
	}
	// Low power already implies version 1.31, so only the other condition needs a version test.
	if (q->low_power || (p->bCQM && q->ver.Major == 1 && q->ver.Minor >= 16)) {
		init_ext(&q->co3.Header, MFX_EXTBUFF_CODING_OPTION3, sizeof(q->co3));
		q->co3.ScenarioInfo = MFX_SCENARIO_GAME_STREAMING;
		q->ext_buffers[ext++] = &q->co3.Header;
	}
	v.ExtParam = ext ? q->ext_buffers : nullptr;
	v.NumExtParam = (mfxU16)ext;

	mfxStatus status = runtime()->ENCODE_Query(q->session, &v, &v);
	// The runtime may refuse low power for this setup. It is then switched off together with its
	// lookahead depth, and open_internal queries again with the result.
	if (q->low_power && (status == MFX_ERR_UNSUPPORTED || status == MFX_ERR_UNDEFINED_BEHAVIOR)) {
		v.mfx.LowPower = MFX_CODINGOPTION_OFF;
		q->co2.LookAheadDepth = 0;
		q->low_power = false;
	}
}

static mfxStatus allocate_surfaces(QSV_Encoder_Internal *q)
{
	mfxFrameAllocRequest request = {};
	mfxStatus status = runtime()->ENCODE_QueryIOSurf(q->session, &q->params, &request);
	if (status < MFX_ERR_NONE)
		return status;
	request.Type |= 0x2000;
	// Frames in flight hold surfaces too, so the queue depth is added: 3 suggested and a depth of
	// 4 ask for 7.
	request.NumFrameSuggested = (mfxU16)(request.NumFrameSuggested + q->params.AsyncDepth);

	status = q->allocator.Alloc(q->allocator.pthis, &request, &q->response);
	if (status < MFX_ERR_NONE)
		return status;
	// The allocator's actual count is used, not the requested one. The surfaces only refer to the
	// memory IDs, which q->response keeps for the later Free.
	q->surface_count = q->response.NumFrameActual;
	q->surfaces = new mfxFrameSurface1 *[q->surface_count];
	for (int i = 0; i < q->surface_count; i++) {
		q->surfaces[i] = new mfxFrameSurface1();
		q->surfaces[i]->Info = q->params.mfx.FrameInfo;
		q->surfaces[i]->Data.MemId = q->response.mids[i];
	}
	blog(LOG_INFO, "\tm_nSurfNum:     %d", q->surface_count);
	return MFX_ERR_NONE;
}

// Runs after ENCODE_Init, when the runtime knows its final values. It fetches the stream headers,
// and the depth and buffer size that make_tasks needs.
static mfxStatus read_back(QSV_Encoder_Internal *q)
{
	mfxExtCodingOptionSPSPPS headers = {};
	headers.Header.BufferId = MFX_EXTBUFF_CODING_OPTION_SPSPPS;
	headers.Header.BufferSz = sizeof(headers);
	headers.SPSBuffer = q->sps;
	headers.PPSBuffer = q->pps;
	headers.SPSBufSize = 1024;
	headers.PPSBufSize = 1024;
	mfxExtBuffer *ext[] = {&headers.Header};

	mfxVideoParam par = {};
	par.ExtParam = ext;
	par.NumExtParam = 1;
	mfxStatus status = runtime()->ENCODE_GetVideoParam(q->session, &par);
	if (status < MFX_ERR_NONE)
		return status;
	// The sizes went in as the buffers' capacity, 1024, and come back as the lengths of the
	// headers.
	q->sps_size = headers.SPSBufSize;
	q->pps_size = headers.PPSBufSize;
	q->params.AsyncDepth = par.AsyncDepth;
	q->params.mfx.BufferSizeInKB = par.mfx.BufferSizeInKB;
	return MFX_ERR_NONE;
}

static mfxStatus make_tasks(QSV_Encoder_Internal *q)
{
	q->task_count = q->params.AsyncDepth;
	// The SDK counts 1000 bytes to a KB, so 500 gives 500000 bytes.
	mfxU32 size = (mfxU32)q->params.mfx.BufferSizeInKB * 1000;
	// The parentheses zero the slots: each starts free, and clear can delete the buffers even if a
	// later allocation fails.
	q->tasks = new Task[q->task_count]();
	for (int i = 0; i < q->task_count; i++) {
		q->tasks[i].bs.MaxLength = size;
		q->tasks[i].bs.Data = new (std::nothrow) mfxU8[size];
		if (!q->tasks[i].bs.Data)
			return MFX_ERR_MEMORY_ALLOC;
	}
	q->out.MaxLength = size;
	q->out.Data = new (std::nothrow) mfxU8[size];
	if (!q->out.Data)
		return MFX_ERR_MEMORY_ALLOC;
	blog(LOG_INFO, "\tm_nTaskPool:    %d", q->task_count);
	return MFX_ERR_NONE;
}

static mfxStatus open_internal(QSV_Encoder_Internal *q, const struct qsv_param_t *p)
{
	mfxStatus status = qsv_initialize(runtime(), q->impl, q->ver, &q->session, &q->allocator,
					  &g_device_handle, !q->d3d11);
	if (status < MFX_ERR_NONE)
		return status;

	// From here on a failure leaves partial state for clear to remove.
	q->encoder = true;
	map_params(q, p);

	status = runtime()->ENCODE_Query(q->session, &q->params, &q->params);
	if (status < MFX_ERR_NONE)
		return status;
	status = allocate_surfaces(q);
	if (status < MFX_ERR_NONE)
		return status;
	status = runtime()->ENCODE_Init(q->session, &q->params);
	if (status < MFX_ERR_NONE)
		return status;
	status = read_back(q);
	if (status < MFX_ERR_NONE)
		return status;
	status = make_tasks(q);
	if (status < MFX_ERR_NONE)
		return status;
	// Counted only after the last step that can fail.
	g_open_sessions++;
	q->counted = true;
	return MFX_ERR_NONE;
}

static mfxStatus clear(QSV_Encoder_Internal *q)
{
	// Waits for the frames in flight, oldest first, and discards their output, because the runtime
	// writes into buffers deleted below. A failed wait ends the loop but not the teardown.
	while (q->tasks && q->tasks[q->first_sync_task].syncp) {
		mfxStatus s = runtime()->CORE_SyncOperation(
		    q->session, q->tasks[q->first_sync_task].syncp, SYNC_TIMEOUT_MS);
		if (s < MFX_ERR_NONE)
			break;
		q->tasks[q->first_sync_task].syncp = nullptr;
		q->first_sync_task = (q->first_sync_task + 1) % q->task_count;
	}

	// The encoder is closed before its surfaces and bitstream buffers are freed, as it may use
	// them until then.
	mfxStatus status = runtime()->ENCODE_Close(q->session);
	q->encoder = false;

	if (q->response.mids)
		q->allocator.Free(q->allocator.pthis, &q->response);
	q->response = {};
	for (int i = 0; i < q->surface_count; i++)
		delete q->surfaces[i];
	delete[] q->surfaces;
	q->surfaces = nullptr;
	q->surface_count = 0;
	for (int i = 0; q->tasks && i < q->task_count; i++)
		delete[] q->tasks[i].bs.Data;
	delete[] q->tasks;
	q->tasks = nullptr;
	q->task_count = 0;
	q->first_sync_task = 0;
	delete[] q->out.Data;
	q->out = {};

	/* Only a session that finished opening was counted: a failed open must not take
	 * another session's share of the device. */
	if (status >= MFX_ERR_NONE && q->counted)
		g_open_sessions--;
	q->counted = false;
	// The last counted session takes the shared devices with it. The handle is cleared as well, so
	// that the next open does not receive a stale one.
	if (g_open_sessions == 0) {
		qsv_release_devices();
		g_device_handle = nullptr;
	}
	runtime()->Close(q->session);
	q->session = nullptr;
	return status;
}

// Covers three states: a session to clear fully, one that is merely open, and none at all, as when
// no implementation was found.
static void destroy(QSV_Encoder_Internal *q)
{
	if (q->encoder)
		clear(q);
	else if (q->session)
		runtime()->Close(q->session);
	delete q;
}

static void log_open_failure(mfxStatus status)
{
	static const char *const texts[] = {
	    "Unknown QSV error (MFX_ERR_UNKNOWN)",
	    "NULL pointer in the input or output arguments (MFX_ERR_NULL_PTR)",
	    "Unsupported configurations, parameters, or features (MFX_ERR_UNSUPPORTED)",
	    "Gailed to allocate memory (MFX_ERR_MEMORY_ALLOC)",
	    "Insufficient buffer for input or output. (MFX_ERR_NOT_ENOUGH_BUFFER)",
	    "Invalid session or MemId handle (MFX_ERR_INVALID_HANDLE)",
	    "failed to lock the memory block (external allocator). (MFX_ERR_LOCK_MEMORY)",
	    "Member functions called without initialization (MFX_ERR_NOT_INITIALIZED)",
	    "Specified object/item/sync point not found. (MFX_ERR_NOT_FOUND)",
	    "Need more bitstream at decoding input, encoding input, or video processing input "
	    "frames (MFX_ERR_MORE_DATA)",
	    "Need more frame surfaces at decoding or video processing output (MFX_ERR_MORE_SURFACE)",
	    "The asynchronous operation aborted (MFX_ERR_ABORTED)",
	    "Hardware device was lost (MFX_ERR_DEVICE_LOST)",
	    nullptr,
	    "Incompatible video parameters detected (MFX_ERR_INVALID_VIDEO_PARAM)",
	    "Undefined behavior (MFX_ERR_UNDEFINED_BEHAVIOR)",
	    "Hardware device returned unexpected errors (MFX_ERR_DEVICE_FAILED)",
	    "Need more bitstream buffers at the encoding output (MFX_ERR_MORE_BITSTREAM)",
	};
	// Status -1 is entry 0, so -3 reads entry 2. The null entry for -14 and statuses outside the
	// range log nothing here.
	if (status <= -1 && status >= -18 && texts[-status - 1])
		blog(LOG_WARNING, "[qsv encoder: '%s'] %s", "msdk_impl", texts[-status - 1]);
}

qsv_t qsv_encoder_open(const struct qsv_param_t *params)
{
	if (!runtime())
		return nullptr;
	choose_adapter();

	auto *q = new QSV_Encoder_Internal();
	construct(q, g_impl, g_ver);
	// An impl of 0 means that every probe failed, so no session is attempted.
	mfxStatus status = q->impl ? open_internal(q, params) : MFX_ERR_UNSUPPORTED;
	if (status < MFX_ERR_NONE) {
		QSV_CHECK_STATUS(status);
		log_open_failure(status);
		destroy(q);
		return nullptr;
	}
	return q;
}

/* Finds a free task and a free surface, collecting the oldest output while either is
 * missing. */
static mfxStatus find_free(QSV_Encoder_Internal *q, int *task, int *surface, mfxBitstream **out)
{
	auto free_task = [q]() {
		for (int i = 0; i < q->task_count; i++)
			if (!q->tasks[i].syncp)
				return i;
		// The error is negative and cannot be mistaken for an index.
		return (int)MFX_ERR_NOT_FOUND;
	};
	*task = free_task();
	*surface = qsv_free_surface_index(q->surfaces, q->surface_count);
	while (*task == MFX_ERR_NOT_FOUND || *surface == MFX_ERR_NOT_FOUND) {
		Task &oldest = q->tasks[q->first_sync_task];
		mfxStatus status =
		    runtime()->CORE_SyncOperation(q->session, oldest.syncp, SYNC_TIMEOUT_MS);
		if (status < MFX_ERR_NONE)
			return status;

		// The buffers are swapped rather than copied: the caller gets the finished data and the
		// task takes over the previous output buffer. What the caller was given before is thus
		// overwritten by later frames, so it must be consumed before the next encode call.
		mfxU8 *buffer = q->out.Data;
		q->out = oldest.bs;
		oldest.bs.Data = buffer;
		oldest.bs.DataLength = 0;
		oldest.bs.DataOffset = 0;
		oldest.syncp = nullptr;
		*task = q->first_sync_task;
		// The ring advances by one and wraps: with 4 tasks, 3 is followed by 0.
		q->first_sync_task = (q->first_sync_task + 1) % q->task_count;
		*out = &q->out;
		*surface = qsv_free_surface_index(q->surfaces, q->surface_count);
	}
	return MFX_ERR_NONE;
}

// A warning without a sync point means that nothing was queued, so the same frame is submitted
// again, after 1 ms if the device is busy. A warning with a sync point is a success. Errors go
// back to the caller, including the request for more data.
static mfxStatus submit(QSV_Encoder_Internal *q, Task &task, mfxFrameSurface1 *surface)
{
	for (;;) {
		mfxStatus status = runtime()->ENCODE_EncodeFrameAsync(q->session, nullptr, surface,
								      &task.bs, &task.syncp);
		if (status > MFX_ERR_NONE && !task.syncp) {
			if (status == MFX_WRN_DEVICE_BUSY)
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			continue;
		}
		if (status > MFX_ERR_NONE)
			return MFX_ERR_NONE;
		return status;
	}
}

// More data is no failure: the encoder took the frame but has no output for it yet. The result is
// 1, and 0 when output was queued.
static int result_of(mfxStatus status)
{
	if (status == MFX_ERR_NONE)
		return 0;
	return status == MFX_ERR_MORE_DATA ? 1 : -1;
}

// Copies row by row because source and surface may have different strides. Only width bytes of
// each row are written, leaving the padding alone.
static void copy_plane(mfxU8 *dst, mfxU32 dst_pitch, const uint8_t *src, uint32_t src_stride,
		       mfxU16 rows, mfxU16 width)
{
	for (mfxU16 r = 0; r < rows; r++)
		memcpy(dst + (size_t)r * dst_pitch, src + (size_t)r * src_stride, width);
}

int qsv_encoder_encode(qsv_t q, uint64_t ts, const uint8_t *y, const uint8_t *uv,
		       uint32_t y_stride, uint32_t uv_stride, mfxBitstream **out)
{
	*out = nullptr;
	// Without a picture nothing is submitted or collected, and the call still succeeds.
	if (!y || !uv)
		return 0;
	int t, s;
	mfxStatus status = find_free(q, &t, &s, out);
	if (status < MFX_ERR_NONE)
		return -1;

	mfxFrameSurface1 *surface = q->surfaces[s];
	// Locking fills in the plane pointers and the pitch used below.
	status = q->allocator.Lock(q->allocator.pthis, surface->Data.MemId, &surface->Data);
	if (status < MFX_ERR_NONE)
		return -1;

	const mfxFrameInfo &info = surface->Info;
	// The crop size counts only when both its sides are set; otherwise the whole surface is
	// copied.
	mfxU16 w = info.CropH > 0 && info.CropW > 0 ? info.CropW : info.Width;
	mfxU16 h = info.CropH > 0 && info.CropW > 0 ? info.CropH : info.Height;
	// The SDK splits the pitch into two 16-bit halves.
	mfxU32 pitch = ((mfxU32)surface->Data.PitchHigh << 16) | surface->Data.PitchLow;
	copy_plane(surface->Data.Y + info.CropY * pitch + info.CropX, pitch, y, y_stride, h, w);
	// NV12 chroma has half the rows, but interleaved U and V make each row as many bytes wide as
	// luma: 1920x1080 copies 540 rows of 1920 bytes.
	copy_plane(surface->Data.UV + info.CropY / 2 * pitch + info.CropX, pitch, uv, uv_stride,
		   (mfxU16)(h / 2), w);
	surface->Data.TimeStamp = ts;

	status = q->allocator.Unlock(q->allocator.pthis, surface->Data.MemId, &surface->Data);
	if (status < MFX_ERR_NONE)
		return -1;
	return result_of(submit(q, q->tasks[t], surface));
}

int qsv_encoder_encode_tex(qsv_t q, uint64_t ts, uint32_t handle, uint64_t lock_key,
			   uint64_t *next_key, mfxBitstream **out)
{
	*out = nullptr;
	int t, s;
	mfxStatus status = find_free(q, &t, &s, out);
	// The texture has not been touched yet, so its key is passed on unchanged.
	if (status < MFX_ERR_NONE) {
		*next_key = lock_key;
		return -1;
	}
	mfxFrameSurface1 *surface = q->surfaces[s];
	surface->Data.TimeStamp = ts;
	status = qsv_copy_tex(surface->Data.MemId, handle, lock_key, next_key);
	if (status < MFX_ERR_NONE) {
		/* The keyed mutex was never taken: hand the lock key on, so that the next
		 * encoder waits for a key that is released. */
		*next_key = lock_key;
		return -1;
	}
	return result_of(submit(q, q->tasks[t], surface));
}

// Lends pointers into the session: they end with qsv_encoder_close, and a reconfigure rewrites the
// contents.
void qsv_encoder_headers(qsv_t q, uint8_t **sps, uint8_t **pps, uint16_t *sps_size,
			 uint16_t *pps_size)
{
	*sps = q->sps;
	*pps = q->pps;
	*sps_size = q->sps_size;
	*pps_size = q->pps_size;
}

// Frames still in flight are finished but their output is dropped, so collect what is needed
// first. After a failure the object remains and must still be closed.
int qsv_encoder_reconfig(qsv_t q, const struct qsv_param_t *params)
{
	mfxStatus status = clear(q);
	if (status >= MFX_ERR_NONE)
		status = open_internal(q, params);
	return status == MFX_ERR_NONE ? 0 : -1;
}

// Gives 1.0 until a probe has succeeded, then the version the runtime reported.
void qsv_encoder_version(unsigned short *major, unsigned short *minor)
{
	*major = g_ver.Major;
	*minor = g_ver.Minor;
}

void qsv_encoder_close(qsv_t q)
{
	if (q)
		destroy(q);
}

// The mutex is not recursive: a thread that holds it must not lock it again, and the same thread
// must unlock it.
void qsv_module_lock(void)
{
	module_lock.lock();
}

void qsv_module_unlock(void)
{
	module_lock.unlock();
}
