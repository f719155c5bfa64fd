/* The direct NVENC encoder's instance and the steps its files share: the process-wide
 * NVENC initialisation, the reporting of NVENC results and the encoder configuration. */
#pragma once

#include "zub.h"

#include "d3d11-standin.h"
#include "nvenc-standin.h"

#include <cstdint>
#include <deque>
#include <vector>

struct os_event_data;

struct nv_bitstream {
	NV_ENC_OUTPUT_PTR ptr;
	struct os_event_data *event;
};

struct nv_texture {
	NV_ENC_REGISTERED_PTR res;
	ID3D11Texture2D *tex;
	NV_ENC_INPUT_PTR mapped_res;
};

struct handle_tex {
	uint32_t handle;
	ID3D11Texture2D *tex;
	IDXGIKeyedMutex *km;
};

struct nvenc_data {
	zub_encoder_t *encoder = nullptr;
	void *session = nullptr;
	NV_ENC_INITIALIZE_PARAMS params = {};
	NV_ENC_CONFIG config = {};

	ID3D11Device *device = nullptr;
	ID3D11DeviceContext *context = nullptr;

	size_t buf_count = 0;
	size_t output_delay = 0;
	size_t buffers_queued = 0;
	size_t next_bitstream = 0;
	size_t cur_bitstream = 0;

	uint32_t lookahead_depth = 0;
	bool lookahead = false;
	bool can_change_bitrate = false;
	bool encode_started = false;
	bool first_packet = true;
	int bframes = 0;
	uint32_t cx = 0, cy = 0;

	std::vector<nv_bitstream> bitstreams;
	std::vector<nv_texture> textures;
	std::vector<handle_tex> input_textures;
	std::deque<int64_t> dts_list;

	std::vector<uint8_t> packet_data;
	int64_t packet_pts = 0;
	bool packet_keyframe = false;

	uint8_t *header = nullptr;
	size_t header_size = 0;
	uint8_t *sei = nullptr;
	size_t sei_size = 0;
};

/* The process's function list, filled by the one successful initialisation. */
extern NV_ENCODE_API_FUNCTION_LIST nv;

/* The one NVENC initialisation of the process (later calls give the stored result); a
 * failure sets the encoder's last error. */
bool init_nvenc(zub_encoder_t *encoder);

/* Fills a function list from the runtime (the check each new instance makes). */
NVENCSTATUS nv_create_instance(NV_ENCODE_API_FUNCTION_LIST *list);

/* True on success; otherwise sets the encoder's last error and logs
 * "[zox-nvenc] %s: %s failed: %d (%s)". */
bool nv_failed(zub_encoder_t *encoder, NVENCSTATUS err, const char *func, const char *call);
#define NV_FAILED(encoder, x, func) nv_failed(encoder, x, func, #x)

/* The NVENC name of a status ("Unknown Error" for codes it does not know). */
const char *nv_error_name(NVENCSTATUS err);

/* Fills enc->params and enc->config from the settings and initialises the session's
 * encoder; sets the buffer count, output delay, look-ahead and can-change-bitrate.  Logs
 * the settings. */
bool init_encoder(nvenc_data *enc, zub_data_t *settings, bool psycho_aq);
