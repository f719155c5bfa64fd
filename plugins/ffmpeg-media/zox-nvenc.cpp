/* The direct NVENC encoder's instances: the Direct3D 11 device, the NVENC session with its
 * bitstream buffers and registered textures, the shared-texture hand-over and the
 * asynchronous encode with its read-back; the rerouting to "ffmpeg_nvenc". */
#include "zox-nvenc.h"
#include "zox-nvenc-internal.h"
#include "nvenc-settings.h"

#include "util/base.h"
#include "util/bmem.h"
#include "util/platform.h"
#include "util/threading.h"
#include "zub-avc.h"

#include <dlfcn.h>

namespace
{

// Encodes shared Direct3D 11 textures to H.264 through an NVENC session. Each frame is copied into
// a private texture, mapped and submitted together with the bitstream buffer of the same index;
// next_bitstream marks the slot to fill and cur_bitstream the oldest one to read.
// get_encoded_packet starts reading once output_delay frames are queued, so packets trail their
// input. Creation has a fixed order, device, session, encoder, bitstreams, textures, and
// zox_nvenc_destroy can take down an instance that stopped at any of these steps. When no instance
// can be made, the encoder is rerouted to "ffmpeg_nvenc".
#define error_log(enc, format, ...)                                                             \
	blog(LOG_ERROR, "[zox-nvenc: '%s'] " format, zub_encoder_get_name((enc)->encoder),     \
	     ##__VA_ARGS__)

// These types must match the real signatures exactly, since the functions are found by name at run
// time and the casts hide any mismatch.
typedef HRESULT (*create_dxgi_factory1_t)(REFIID, void **);
typedef HRESULT (*d3d11_create_device_t)(IDXGIAdapter *, D3D_DRIVER_TYPE, void *, UINT,
					 const D3D_FEATURE_LEVEL *, UINT, UINT, ID3D11Device **,
					 D3D_FEATURE_LEVEL *, ID3D11DeviceContext **);

/* A library's function: from the process when a loaded library offers it, else from the
 * library loaded by its name. */
void *get_proc(const char *library, const char *name, bool *loaded)
{
	// A null result with *loaded still true means that the library is there but lacks the
	// function; init_d3d11 logs the two cases differently. The module is not closed, because the
	// returned function lives in it.
	if (void *func = dlsym(RTLD_DEFAULT, name))
		return func;
	void *module = os_dlopen(library);
	if (!module) {
		*loaded = false;
		return nullptr;
	}
	return os_dlsym(module, name);
}

void hr_error(nvenc_data *enc, const char *func, const char *text, HRESULT hr)
{
	// The cast through uint32_t keeps a negative HRESULT at eight digits: 0x80004005 would
	// otherwise be sign-extended where long has 64 bits.
	error_log(enc, "%s: %s: 0x%08lX", func, text, (unsigned long)(uint32_t)hr);
}

bool init_d3d11(nvenc_data *enc)
{
	bool loaded = true;
	auto create_factory =
	    (create_dxgi_factory1_t)get_proc("DXGI.dll", "CreateDXGIFactory1", &loaded);
	if (!loaded) {
		error_log(enc, "init_d3d11: Failed to load %s", "DXGI.dll");
		return false;
	}
	auto create_device = (d3d11_create_device_t)get_proc("D3D11.dll", "D3D11CreateDevice",
							     &loaded);
	if (!loaded) {
		error_log(enc, "init_d3d11: Failed to load %s", "D3D11.dll");
		return false;
	}
	if (!create_factory || !create_device) {
		error_log(enc, "init_d3d11: Failed to load D3D11/DXGI procedures");
		return false;
	}

	IDXGIFactory1 *factory = nullptr;
	HRESULT hr = create_factory(IID_IDXGIFactory1, (void **)&factory);
	if (FAILED(hr)) {
		hr_error(enc, "init_d3d11", "CreateDXGIFactory1 failed", hr);
		return false;
	}
	IDXGIAdapter *adapter = nullptr;
	// Adapter 0 fits the check in zox_nvenc_create, which lets only the "gpu" setting 0 through.
	// The adapter holds its own reference, so the factory can go before the result is tested.
	hr = factory->EnumAdapters(0, &adapter);
	factory->Release();
	if (FAILED(hr)) {
		hr_error(enc, "init_d3d11", "EnumAdapters failed", hr);
		return false;
	}
	/* The levels a device gets when none are named, spelled out. */
	static const D3D_FEATURE_LEVEL default_levels[] = {
	    D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1, D3D_FEATURE_LEVEL_10_0};
	// Direct3D demands the unknown driver type when an adapter is passed; a hardware type would
	// make the call fail.
	hr = create_device(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, default_levels, 3,
			   D3D11_SDK_VERSION, &enc->device, nullptr, &enc->context);
	adapter->Release();
	if (FAILED(hr)) {
		hr_error(enc, "init_d3d11", "D3D11CreateDevice failed", hr);
		return false;
	}
	return true;
}

bool init_session(nvenc_data *enc)
{
	NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS params = {NV_ENC_OPEN_ENCODE_SESSION_EX_PARAMS_VER};
	// The session works on this device, so the device must exist first and is released only after
	// the session is destroyed.
	params.device = enc->device;
	params.deviceType = NV_ENC_DEVICE_TYPE_DIRECTX;
	params.apiVersion = NVENCAPI_VERSION_11_1;
	return !NV_FAILED(enc->encoder, nv.nvEncOpenEncodeSessionEx(&params, &enc->session),
			  "init_session");
}

// A slot joins enc->bitstreams only when its buffer, event and registration all exist. A failing
// round undoes its own part, and zox_nvenc_destroy handles the slots already in the list.
bool init_bitstreams(nvenc_data *enc)
{
	for (size_t i = 0; i < enc->buf_count; i++) {
		NV_ENC_CREATE_BITSTREAM_BUFFER buf = {NV_ENC_CREATE_BITSTREAM_BUFFER_VER};
		if (NV_FAILED(enc->encoder, nv.nvEncCreateBitstreamBuffer(enc->session, &buf),
			      "nv_bitstream_init"))
			return false;
		os_event_t *event = nullptr;
		if (os_event_init(&event, OS_EVENT_TYPE_MANUAL) != 0) {
			error_log(enc, "%s: %s", "nv_bitstream_init", "Failed to create event");
			nv.nvEncDestroyBitstreamBuffer(enc->session, buf.bitstreamBuffer);
			return false;
		}
		/* Signalled at first: no encode is pending on a new buffer. */
		os_event_signal(event);
		NV_ENC_EVENT_PARAMS params = {NV_ENC_EVENT_PARAMS_VER};
		params.completionEvent = event;
		if (NV_FAILED(enc->encoder, nv.nvEncRegisterAsyncEvent(enc->session, &params),
			      "nv_bitstream_init")) {
			os_event_destroy(event);
			nv.nvEncDestroyBitstreamBuffer(enc->session, buf.bitstreamBuffer);
			return false;
		}
		enc->bitstreams.push_back({buf.bitstreamBuffer, event});
	}
	return true;
}

// Needs cx, cy and buf_count from init_encoder. Textures are made in the same number as the
// bitstreams, so that one index serves both lists.
bool init_textures(nvenc_data *enc)
{
	for (size_t i = 0; i < enc->buf_count; i++) {
		D3D11_TEXTURE2D_DESC desc = {};
		desc.Width = enc->cx;
		desc.Height = enc->cy;
		desc.MipLevels = 1;
		desc.ArraySize = 1;
		desc.Format = DXGI_FORMAT_NV12;
		desc.SampleDesc.Count = 1;
		desc.Usage = D3D11_USAGE_DEFAULT;
		desc.BindFlags = D3D11_BIND_RENDER_TARGET;
		ID3D11Texture2D *tex = nullptr;
		HRESULT hr = enc->device->CreateTexture2D(&desc, nullptr, &tex);
		if (FAILED(hr)) {
			hr_error(enc, "nv_texture_init", "Failed to create texture", hr);
			return false;
		}
		tex->SetEvictionPriority(DXGI_RESOURCE_PRIORITY_MAXIMUM);

		NV_ENC_REGISTER_RESOURCE res = {NV_ENC_REGISTER_RESOURCE_VER};
		res.resourceType = NV_ENC_INPUT_RESOURCE_TYPE_DIRECTX;
		res.resourceToRegister = tex;
		res.width = enc->cx;
		res.height = enc->cy;
		res.bufferFormat = NV_ENC_BUFFER_FORMAT_NV12;
		if (NV_FAILED(enc->encoder, nv.nvEncRegisterResource(enc->session, &res),
			      "nv_texture_init")) {
			tex->Release();
			return false;
		}
		// Nothing is mapped yet; a null mapped_res tells the read-back and zox_nvenc_destroy that
		// there is nothing to unmap.
		enc->textures.push_back({res.registeredResource, tex, nullptr});
	}
	return true;
}

/* Reads back one buffer, or every queued one when finalising, into the packet buffer. */
bool get_encoded_packet(nvenc_data *enc, bool finalize)
{
	void *s = enc->session;
	enc->packet_data.clear();
	if (!enc->buffers_queued)
		return true;
	// With 12 buffers the delay is 11: the first ten frames give no packet, the eleventh gives the
	// first one, and from then on each frame gives one. This also keeps the slot to be filled next
	// out of the queue.
	if (!finalize && enc->buffers_queued < enc->output_delay)
		return true;

	// Finalising overwrites packet_data in each round, so only the last packet remains;
	// zox_nvenc_destroy uses it just to drain the queue.
	const size_t count = finalize ? enc->buffers_queued : 1;
	for (size_t i = 0; i < count; i++) {
		const size_t cur = enc->cur_bitstream;
		nv_bitstream *bs = &enc->bitstreams[cur];
		nv_texture *nvtex = &enc->textures[cur];

		NV_ENC_LOCK_BITSTREAM lock = {NV_ENC_LOCK_BITSTREAM_VER};
		lock.outputBitstream = bs->ptr;
		// The lock waits until the encoder has finished this buffer.
		lock.doNotWait = false;
		if (NV_FAILED(enc->encoder, nv.nvEncLockBitstream(s, &lock), "get_encoded_packet"))
			return false;

		const uint8_t *data = (const uint8_t *)lock.bitstreamBufferPtr;
		// The parameter sets and SEI are split off the first packet only. They stay in enc for the
		// extra-data getters until zox_nvenc_destroy frees them, while the rest is copied and its
		// temporary buffer freed at once.
		if (enc->first_packet) {
			uint8_t *new_packet;
			size_t size;
			enc->first_packet = false;
			zub_extract_avc_headers(data, lock.bitstreamSizeInBytes, &new_packet, &size,
						&enc->header, &enc->header_size, &enc->sei,
						&enc->sei_size);
			enc->packet_data.assign(new_packet, new_packet + size);
			bfree(new_packet);
		} else {
			// Copied because the locked memory may not be used after the unlock below.
			enc->packet_data.assign(data, data + lock.bitstreamSizeInBytes);
		}
		enc->packet_pts = (int64_t)lock.outputTimeStamp;
		enc->packet_keyframe = lock.pictureType == NV_ENC_PIC_TYPE_IDR;

		if (NV_FAILED(enc->encoder, nv.nvEncUnlockBitstream(s, bs->ptr),
			      "get_encoded_packet"))
			return false;
		// The input stays mapped from submission until its slot has been read, since the encoder
		// may use it up to then.
		if (nvtex->mapped_res) {
			NVENCSTATUS err = nv.nvEncUnmapInputResource(s, nvtex->mapped_res);
			if (NV_FAILED(enc->encoder, err, "unmap"))
				return false;
			nvtex->mapped_res = nullptr;
		}
		if (++enc->cur_bitstream == enc->buf_count)
			enc->cur_bitstream = 0;
		enc->buffers_queued--;
	}
	return true;
}

void zox_nvenc_destroy(void *data)
{
	nvenc_data *enc = (nvenc_data *)data;
	// An end-of-stream picture makes the encoder give out the frames it holds back for reordering
	// or look-ahead; the queued buffers are then read so that their inputs are unmapped. Without a
	// submitted frame there is nothing to flush, and the lists may even be empty.
	if (enc->encode_started) {
		NV_ENC_PIC_PARAMS params = {NV_ENC_PIC_PARAMS_VER};
		params.encodePicFlags = NV_ENC_PIC_FLAG_EOS;
		params.completionEvent = enc->bitstreams[enc->next_bitstream].event;
		nv.nvEncEncodePicture(enc->session, &params);
		get_encoded_packet(enc, true);
	}
	// Textures, buffers and events are taken off the session before it is destroyed, and the
	// device goes after the session that uses it.
	for (nv_texture &t : enc->textures) {
		if (t.mapped_res)
			nv.nvEncUnmapInputResource(enc->session, t.mapped_res);
		nv.nvEncUnregisterResource(enc->session, t.res);
		t.tex->Release();
	}
	for (nv_bitstream &bs : enc->bitstreams) {
		nv.nvEncDestroyBitstreamBuffer(enc->session, bs.ptr);
		NV_ENC_EVENT_PARAMS params = {NV_ENC_EVENT_PARAMS_VER};
		params.completionEvent = bs.event;
		nv.nvEncUnregisterAsyncEvent(enc->session, &params);
		os_event_destroy(bs.event);
	}
	if (enc->session)
		nv.nvEncDestroyEncoder(enc->session);
	for (handle_tex &ht : enc->input_textures) {
		ht.km->Release();
		ht.tex->Release();
	}
	if (enc->context)
		enc->context->Release();
	if (enc->device)
		enc->device->Release();
	bfree(enc->header);
	bfree(enc->sei);
	delete enc;
}

nvenc_data *nvenc_create_internal(zub_data_t *settings, zub_encoder_t *encoder, bool psycho_aq)
{
	NV_ENCODE_API_FUNCTION_LIST init = {NV_ENCODE_API_FUNCTION_LIST_VER};
	nvenc_data *enc = new nvenc_data();
	enc->encoder = encoder;
	enc->first_packet = true;

	// The order matters, and the first failure stops the chain: init_nvenc fills the nv list that
	// the later steps call through, and init_encoder sets the size and buffer count for the last
	// two. The list in init serves only as a check and is then dropped.
	if (!init_nvenc(encoder) ||
	    NV_FAILED(encoder, nv_create_instance(&init), "nvenc_create_internal") ||
	    !init_d3d11(enc) || !init_session(enc) || !init_encoder(enc, settings, psycho_aq) ||
	    !init_bitstreams(enc) || !init_textures(enc)) {
		zox_nvenc_destroy(enc);
		return nullptr;
	}
	return enc;
}

void *zox_nvenc_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	// Only the first matching reason is logged; any of them skips the direct encoder altogether.
	const char *reason = nullptr;
	if (zub_data_get_int(settings, "gpu") != 0)
		reason = "different GPU selected by user";
	else if (zub_encoder_scaling_enabled(encoder))
		reason = "scaling enabled";
	else if (!zub_nv12_tex_active())
		reason = "nv12 not active";

	if (reason) {
		blog(LOG_INFO, "[zox-nvenc] %s, falling back to ffmpeg", reason);
	} else {
		const bool psycho_aq = zub_data_get_bool(settings, "psycho_aq");
		nvenc_data *enc = nvenc_create_internal(settings, encoder, psycho_aq);
		// Any failure leads to the second attempt, not just one caused by the tuning. It starts
		// from a fresh instance, as the first one has already been destroyed.
		if (!enc && psycho_aq) {
			blog(LOG_WARNING, "[zox-nvenc] nvenc_create_internal failed, trying again "
					  "without Psycho Visual Tuning");
			enc = nvenc_create_internal(settings, encoder, false);
		}
		if (enc)
			return enc;
	}
	return zub_encoder_create_rerouted(encoder, "ffmpeg_nvenc");
}

// Each handle is opened once and kept until zox_nvenc_destroy. The returned pointer goes into a
// vector, so it holds only until the next new handle is added.
handle_tex *get_tex_from_handle(nvenc_data *enc, uint32_t handle)
{
	for (handle_tex &ht : enc->input_textures)
		if (ht.handle == handle)
			return &ht;

	ID3D11Texture2D *tex = nullptr;
	HRESULT hr = enc->device->OpenSharedResource((HANDLE)(uintptr_t)handle,
						     IID_ID3D11Texture2D, (void **)&tex);
	if (FAILED(hr)) {
		hr_error(enc, "get_tex_from_handle", "OpenSharedResource failed", hr);
		return nullptr;
	}
	IDXGIKeyedMutex *km = nullptr;
	hr = tex->QueryInterface(IID_IDXGIKeyedMutex, (void **)&km);
	if (FAILED(hr)) {
		hr_error(enc, "get_tex_from_handle", "QueryInterface(IDXGIKeyedMutex) failed", hr);
		tex->Release();
		return nullptr;
	}
	tex->SetEvictionPriority(DXGI_RESOURCE_PRIORITY_MAXIMUM);
	enc->input_textures.push_back({handle, tex, km});
	return &enc->input_textures.back();
}

// False means failure; true with *received_packet false means that the frame was taken but no
// packet is due yet. *next_key is read as the key for releasing the texture and is changed only
// when the texture could not be opened.
bool nvenc_encode_tex(void *data, uint32_t handle, int64_t pts, uint64_t lock_key,
		      uint64_t *next_key, struct encoder_packet *packet, bool *received_packet)
{
	nvenc_data *enc = (nvenc_data *)data;
	handle_tex *input = nullptr;
	if (handle == 0xFFFFFFFFu)
		error_log(enc, "Encode failed: bad texture handle");
	else
		input = get_tex_from_handle(enc, handle);
	if (!input) {
		/* The texture was not taken: the next user acquires with the same key. */
		*next_key = lock_key;
		return false;
	}

	// Input times are queued in arrival order. Packets may come out reordered, but each takes the
	// oldest entry here for its decode time.
	enc->dts_list.push_back(pts);

	nv_bitstream *bs = &enc->bitstreams[enc->next_bitstream];
	nv_texture *nvtex = &enc->textures[enc->next_bitstream];
	// Waits for the event of this slot before its texture is overwritten; a slot not used before
	// has its event signalled already.
	os_event_wait(bs->event);

	// The shared texture is held only for the copy. Releasing it with *next_key hands it to
	// whoever acquires with that key, while the encoder works on the private copy.
	input->km->AcquireSync(lock_key, INFINITE);
	enc->context->CopyResource(nvtex->tex, input->tex);
	input->km->ReleaseSync(*next_key);

	NV_ENC_MAP_INPUT_RESOURCE map = {NV_ENC_MAP_INPUT_RESOURCE_VER};
	map.registeredResource = nvtex->res;
	if (NV_FAILED(enc->encoder, nv.nvEncMapInputResource(enc->session, &map),
		      "nvenc_encode_tex"))
		return false;
	nvtex->mapped_res = map.mappedResource;

	NV_ENC_PIC_PARAMS params = {NV_ENC_PIC_PARAMS_VER};
	params.inputWidth = enc->cx;
	params.inputHeight = enc->cy;
	params.pictureStruct = NV_ENC_PIC_STRUCT_FRAME;
	params.bufferFmt = NV_ENC_BUFFER_FORMAT_NV12;
	params.inputBuffer = nvtex->mapped_res;
	params.inputTimeStamp = (uint64_t)pts;
	params.outputBitstream = bs->ptr;
	params.completionEvent = bs->event;
	NVENCSTATUS err = nv.nvEncEncodePicture(enc->session, &params);
	// Needing more input is normal with b-frames or look-ahead: the frame was accepted and its
	// output follows later, so its slot still counts as queued.
	if (err != NV_ENC_SUCCESS && err != NV_ENC_ERR_NEED_MORE_INPUT) {
		nv_failed(enc->encoder, err, "nvenc_encode_tex", "nvEncEncodePicture");
		return false;
	}

	enc->encode_started = true;
	enc->buffers_queued++;
	if (++enc->next_bitstream == enc->buf_count)
		enc->next_bitstream = 0;

	if (!get_encoded_packet(enc, false))
		return false;

	if (enc->packet_data.empty()) {
		*received_packet = false;
		return true;
	}
	const int64_t dts = enc->dts_list.front();
	enc->dts_list.pop_front();
	// The packet borrows this memory; the next encode call clears it, so the data must be used or
	// copied before then.
	packet->data = enc->packet_data.data();
	packet->size = enc->packet_data.size();
	packet->type = ZUB_ENCODER_VIDEO;
	packet->pts = enc->packet_pts;
	// The shift keeps the decode time from passing the presentation time when frames are
	// reordered. With 2 b-frames, tb_num 1 and input times 0, 1, 2, 3, the first packet has pts 0
	// and dts -2, and the P-frame with pts 3 that follows has dts -1.
	packet->dts = dts - enc->bframes * (int64_t)packet->tb_num;
	packet->keyframe = enc->packet_keyframe;
	*received_packet = true;
	return true;
}

bool nvenc_update(void *data, zub_data_t *settings)
{
	nvenc_data *enc = (nvenc_data *)data;
	/* Look-ahead (and a device without dynamic bitrate) keeps its bitrate. */
	if (!enc->can_change_bitrate)
		return true;
	const int bitrate = (int)zub_data_get_int(settings, "bitrate");
	// enc->params points at enc->config, so these changes reach the encoder through the copy of
	// params below.
	enc->config.rcParams.averageBitRate = (uint32_t)bitrate * 1000;
	enc->config.rcParams.maxBitRate = (uint32_t)bitrate * 1000;

	NV_ENC_RECONFIGURE_PARAMS params = {NV_ENC_RECONFIGURE_PARAMS_VER};
	params.reInitEncodeParams = enc->params;
	// The encoder starts afresh with the new rate, and the forced IDR frame lets decoding continue
	// without references to earlier frames.
	params.resetEncoder = 1;
	params.forceIDR = 1;
	return !NV_FAILED(enc->encoder, nv.nvEncReconfigureEncoder(enc->session, &params),
			  "nvenc_update");
}

// Returns false until the first packet has been read back, because the header is taken from it.
// The memory stays owned by the instance, so the caller must not free it or use it after
// zox_nvenc_destroy.
bool zox_nvenc_get_extra_data(void *data, uint8_t **header, size_t *size)
{
	nvenc_data *enc = (nvenc_data *)data;
	if (!enc->header)
		return false;
	*header = enc->header;
	*size = enc->header_size;
	return true;
}

// The same rules hold as for the header, but this can stay false even after the first packet if no
// SEI was extracted from it.
bool zox_nvenc_get_sei_data(void *data, uint8_t **sei, size_t *size)
{
	nvenc_data *enc = (nvenc_data *)data;
	if (!enc->sei)
		return false;
	*sei = enc->sei;
	*size = enc->sei_size;
	return true;
}

const char *zox_nvenc_get_name(void *)
{
	return "NVIDIA NVENC H.264 (new)";
}

zub_properties_t *zox_nvenc_properties(void *)
{
	return nvenc_properties_internal(true);
}

struct zub_encoder_info make_info()
{
	// Zeroed first, so callbacks that are not set below are null.
	struct zub_encoder_info info = {};
	info.id = "zox_nvenc";
	info.type = ZUB_ENCODER_VIDEO;
	info.codec = "h264";
	info.caps = ZUB_ENCODER_CAP_PASS_TEXTURE | ZUB_ENCODER_CAP_DYN_BITRATE;
	info.get_name = zox_nvenc_get_name;
	info.create = zox_nvenc_create;
	info.destroy = zox_nvenc_destroy;
	info.encode_texture = nvenc_encode_tex;
	info.update = nvenc_update;
	info.get_extra_data = zox_nvenc_get_extra_data;
	info.get_sei_data = zox_nvenc_get_sei_data;
	info.get_defaults = nvenc_defaults;
	info.get_properties = zox_nvenc_properties;
	return info;
}

} // namespace

// Filled by a call during static initialisation, so static initialisers in other source files must
// not rely on its contents.
struct zub_encoder_info zox_nvenc_info = make_info();
