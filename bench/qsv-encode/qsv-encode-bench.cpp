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

#include "media-io/video-io.h"
#include "util/profiler.h"
#include "zub-internal.h"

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
	profiler_name_store_t *names = profiler_name_store_create();
	zub_startup("en-US", nullptr, names);
	struct d3d11_standin_adapter adapter;
	d3d11_standin_adapter_defaults(&adapter);
	adapter.vendor_id = 0x8086;
	d3d11_standin_add_adapter(&adapter);
	d3d11_standin_journal_enable(false);

	video_output_info info = {};
	info.name = "bench";
	info.format = VIDEO_FORMAT_NV12;
	info.fps_num = 30;
	info.fps_den = 1;
	info.width = kBenchWidth;
	info.height = kBenchHeight;
	info.cache_size = 4;
	info.colorspace = VIDEO_CS_709;
	info.range = VIDEO_RANGE_PARTIAL;
	video_t *video = nullptr;
	video_output_open(&video, &info);

	zub_data_t *settings = zub_data_create();
	qsv_soft_encoder_info.get_defaults(settings);
	zub_data_set_string(settings, "target_usage", "veryfast");
	zub_data_set_string(settings, "rate_control", "CBR");
	zub_data_set_int(settings, "bitrate", 2500);
	zub_data_set_int(settings, "bframes", 2);
	zub_data_set_int(settings, "keyint_sec", 3);
	zub_encoder_t *encoder =
	    zub_video_encoder_create("bench_object", "bench", settings, nullptr);
	zub_encoder_set_video(encoder, video);

	int status = 1;
	size_t bytes = 0;
	double ours = 0;
	void *data = qsv_soft_encoder_info.create(settings, encoder);
	if (data) {
		const auto start = std::chrono::steady_clock::now();
		bool ok = true;
		for (int i = 0; i < frames && ok; i++) {
			const uint8_t *picture = pictures.picture(i);
			struct encoder_frame frame = {};
			frame.data[0] = const_cast<uint8_t *>(picture);
			frame.data[1] = const_cast<uint8_t *>(picture) + kBenchWidth * kBenchHeight;
			frame.linesize[0] = frame.linesize[1] = kBenchWidth;
			frame.frames = 1;
			frame.pts = i;
			encoder_packet packet = {};
			bool received = false;
			ok = qsv_soft_encoder_info.encode(data, &frame, &packet, &received);
			if (received)
				bytes += packet.size;
		}
		qsv_soft_encoder_info.destroy(data);
		ours = frames / seconds_since(start);
		status = ok ? 0 : 1;
	}
	zub_encoder_release(encoder);
	zub_data_release(settings);
	zub_shutdown();
	video_output_close(video);
	profiler_name_store_free(names);
	if (status != 0) {
		fprintf(stderr, "the QuickSync encoder failed\n");
		return status;
	}

	const double theirs = ffmpeg_x264_fps(pictures.path(), frames,
					      {"-preset", "veryfast", "-b:v", "2500k", "-maxrate",
					       "2500k", "-bufsize", "2500k", "-bf", "2", "-g", "90",
					       "-x264-params", "threads=1"});
	if (theirs < 0) {
		fprintf(stderr, "ffmpeg failed\n");
		return 1;
	}
	printf("frames: %d at 1280x720 NV12, veryfast, CBR 2500 kbit/s, 2 B-frames, GOP 90, 1 "
	       "thread\n",
	       frames);
	printf("zub_qsv11_soft over the stand-ins: %.1f fps (%zu bytes)\n", ours, bytes);
	printf("ffmpeg libx264:                    %.1f fps (process, including start-up)\n",
	       theirs);
	printf("ratio (ours / ffmpeg): %.2f\n", ours / theirs);
	return 0;
}
