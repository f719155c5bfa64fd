/* Sends 1280x720 NV12 frames through "zub_qsv11_soft" over the stand-in Media SDK runtime
 * and the Direct3D 11 stand-in (surface lock, plane copy, unlock, the runtime's x264)
 * beside ffmpeg's libx264 with the runtime's x264 settings on the same raw frames, in one
 * run, and prints both frame rates and their ratio. */
#include "d3d11-standin.h"
#include "encode-bench.h"
#include "mfx-standin.h"
#include "win-compat.h"
#include "zub-module.h"
#include "zub-qsv.h"

#include "zub-encoder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

/* The module's texts are not loaded here: every key stands for itself. */
const char *module_text(const char *key)
{
	return key;
}

int main(int argc, char **argv)
{
	const int frames = argc > 1 ? atoi(argv[1]) : 600;
	if (frames <= 0) {
		fprintf(stderr, "usage: %s [frames]\n", argv[0]);
		return 2;
	}
	BenchPictures pictures;
	if (!pictures.make(60))
		return 1;

	/* Windows 10 and an Intel adapter: the Direct3D 11 path of the runtime. */
	setenv("TAVI_QSV_RUNTIME", TAVI_MFX_STANDIN, 1);
	const struct win_compat_version ten = {10, 0, 19045, 0};
	win_compat_set_rtl_version(&ten);
	zub_data_t *settings = zub_data_create();
	qsv_soft_encoder_info.get_defaults(settings);
	zub_data_set_string(settings, "target_usage", "veryfast");
	zub_data_set_string(settings, "rate_control", "CBR");
	zub_data_set_int(settings, "bitrate", 2500);
	zub_data_set_int(settings, "bframes", 2);
	zub_data_set_int(settings, "keyint_sec", 3);

	size_t bytes = 0;
	double ours = 0;
	bool ok = false;
	{
		BenchCore core(settings);
		struct d3d11_standin_adapter adapter;
		d3d11_standin_adapter_defaults(&adapter);
		adapter.vendor_id = 0x8086;
		d3d11_standin_add_adapter(&adapter);
		d3d11_standin_journal_enable(false);
		void *data = qsv_soft_encoder_info.create(settings, core.encoder());
		const auto start = std::chrono::steady_clock::now();
		ok = data != nullptr;
		for (int i = 0; i < frames && ok; i++) {
			uint8_t *picture = const_cast<uint8_t *>(pictures.picture(i));
			struct encoder_frame frame = {};
			frame.data[0] = picture;
			frame.data[1] = picture + kBenchWidth * kBenchHeight;
			frame.linesize[0] = frame.linesize[1] = kBenchWidth;
			frame.frames = 1;
			frame.pts = i;
			encoder_packet packet = {};
			bool received = false;
			ok = qsv_soft_encoder_info.encode(data, &frame, &packet, &received);
			if (received)
				bytes += packet.size;
		}
		if (data)
			qsv_soft_encoder_info.destroy(data);
		ours = frames / seconds_since(start);
	}
	zub_data_release(settings);
	if (!ok) {
		fprintf(stderr, "the QuickSync encoder failed\n");
		return 1;
	}
	return bench_report("zub_qsv11_soft", ours, bytes, frames,
			    "veryfast, CBR 2500 kbit/s, 2 B-frames, GOP 90, 1 thread", pictures,
			    {"-preset", "veryfast", "-b:v", "2500k", "-maxrate", "2500k",
			     "-bufsize", "2500k", "-bf", "2", "-g", "90", "-x264-params",
			     "threads=1"});
}
