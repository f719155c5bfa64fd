/* Video filter figures on llvmpipe: colour correction, chroma key, scaling and a 65-point
 * .cube LUT applied to a 1080p picture through the core's filter pass, drawn and read back,
 * per frame.  In the same run ffmpeg applies its CPU filters to the same picture for the
 * same number of frames (eq, chromakey, scale with bicubic sampling, lut3d); the CPU ratio
 * is printed for each.  Also the LUT filter's parse and upload of the .cube file against
 * the start-up cost lut3d adds to ffmpeg reading the same file.
 *
 *   bench-video-filters [FRAMES]   (default 60) */
#include "zub.h"
#include "zub-module.h"

#include "gl-read-back.h"
#include "peer-process.h"
#include "test-picture-source.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

constexpr uint32_t width = 1920, height = 1080;

struct Case {
	std::string name;
	std::string lavfi;  /* the picture */
	std::string filter; /* our filter and its settings */
	std::string settings;
	uint32_t out_cx, out_cy;
	std::string ffmpeg_vf;
};

std::vector<Case> cases = {
    {"colour correction", "testsrc2=size=1920x1080", "color_filter_v2",
     "{\"gamma\": 0.5, \"contrast\": 0.3, \"brightness\": -0.1, \"saturation\": 0.5}", width,
     height, "eq=gamma=1.5:contrast=1.3:brightness=-0.1:saturation=1.5"},
    {"chroma key",
     "color=c=0x00FF00:size=1920x1080,drawbox=x=480:y=270:w=960:h=540:"
     "color=0xC06040@1:t=fill",
     "chroma_key_filter_v2", "{}", width, height, "format=yuva420p,chromakey=0x00FF00:0.4:0.08"},
    {"scale 1080p to 720p", "testsrc2=size=1920x1080", "scale_filter",
     "{\"resolution\": \"1280x720\", \"sampling\": \"bicubic\"}", 1280, 720,
     "scale=1280:720:flags=bicubic"},
};

/* A 65-point table that swaps and curves the channels. */
bool write_cube(const std::string &path)
{
	FILE *f = fopen(path.c_str(), "w");
	if (!f)
		return false;
	fprintf(f, "LUT_3D_SIZE 65\n");
	for (int b = 0; b < 65; b++)
		for (int g = 0; g < 65; g++)
			for (int r = 0; r < 65; r++)
				fprintf(f, "%.6f %.6f %.6f\n", g / 64.0, (b / 64.0) * (b / 64.0),
					(r + g) / 128.0);
	return fclose(f) == 0;
}

/* CPU seconds of one update of a LUT filter (the file parsed and uploaded), averaged. */
double lut_update_seconds(const std::string &settings_json, int count)
{
	zub_data_t *settings = zub_data_create_from_json(settings_json.c_str());
	zub_source_t *filter = zub_source_create_private("clut_filter", "lut", settings);
	zub_source_video_tick(filter, 0.0f);
	const double start = bench_cpu_seconds();
	for (int i = 0; i < count; i++) {
		zub_source_update(filter, settings);
		zub_source_video_tick(filter, 0.0f);
	}
	const double used = bench_cpu_seconds() - start;
	zub_data_release(settings);
	zub_source_release(filter);
	return used / count;
}

/* CPU seconds ffmpeg spends on one frame with vf. */
double ffmpeg_one_frame(const std::string &frame, const std::string &vf)
{
	peer::Result r = peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "rawvideo",
				    "-pix_fmt", "rgba", "-s", "1920x1080", "-i", frame, "-vf", vf,
				    "-frames:v", "1", "-f", "null", "-"});
	return r.ok() ? r.cpu_seconds : 0.0;
}

bool make_frame(const std::string &lavfi, const std::string &path)
{
	return peer::run({"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i", lavfi,
			  "-frames:v", "1", "-pix_fmt", "rgba", "-f", "rawvideo", path})
	    .ok();
}

/* Draws the source with its filter into an out_cx x out_cy target and reads it back,
 * `frames` times; CPU seconds per frame. */
double draw_frames(zub_source_t *source, uint32_t out_cx, uint32_t out_cy, int frames)
{
	ReadBackTarget target(out_cx, out_cy);
	const double start = bench_cpu_seconds();
	for (int f = 0; f < frames; f++) {
		zub_source_video_tick(source, 1.0f / 60.0f);
		target.frame([&] { zub_source_video_render(source); });
	}
	const double used = bench_cpu_seconds() - start;
	return used / frames;
}

/* ffmpeg reading the raw frame `frames` times through vf; CPU seconds per frame. */
double ffmpeg_frames(const std::string &frame, const std::string &vf, int frames)
{
	peer::Options options;
	options.timeout_ms = 600000;
	peer::Result r =
	    peer::run({"ffmpeg", "-y", "-loglevel", "error", "-stream_loop",
		       std::to_string(frames - 1), "-f", "rawvideo", "-pix_fmt", "rgba", "-s",
		       "1920x1080", "-i", frame, "-vf", vf, "-f", "null", "-"},
		      options);
	if (!r.ok()) {
		fprintf(stderr, "ffmpeg -vf %s failed\n", vf.c_str());
		return 0.0;
	}
	return r.cpu_seconds / frames;
}

} // namespace

int main(int argc, char **argv)
{
	int frames = argc > 1 ? atoi(argv[1]) : 60;
	if (frames <= 0)
		frames = 60;

	char folder[] = "/tmp/bench-video-filters-XXXXXX";
	if (!mkdtemp(folder))
		return 1;
	const std::string dir = folder;
	const std::string cube = dir + "/grade65.cube";
	if (!write_cube(cube))
		return 1;
	const std::string lut_settings = "{\"image_path\": \"" + cube + "\"}";
	cases.push_back({"65-point .cube LUT", "testsrc2=size=1920x1080", "clut_filter",
			 lut_settings, width, height, "lut3d=file=" + cube + ":interp=trilinear"});

	if (!bench_start_core(TAVI_CORE_DATA_DIR))
		return 1;
	zub_module_t *module = nullptr;
	if (zub_open_module(&module, AV_FILTERS_MODULE, AV_FILTERS_DATA) != 0 ||
	    !zub_init_module(module)) {
		fprintf(stderr, "the av-filters module did not load\n");
		return 1;
	}
	register_test_picture_source();

	if (!bench_reset_video(TAVI_GFX_OPENGL_MODULE, width, height))
		return 1;

	struct Figures {
		double ours, theirs;
	};
	std::vector<Figures> figures;
	for (const Case &c : cases) {
		const std::string frame = dir + "/frame.rgba";
		if (!make_frame(c.lavfi, frame)) {
			fprintf(stderr, "ffmpeg could not make the picture\n");
			return 1;
		}
		std::ifstream in(frame, std::ios::binary);
		const std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(in)), {});

		zub_data_t *settings = zub_data_create_from_json("{\"cx\": 1920, \"cy\": 1080}");
		zub_source_t *source =
		    zub_source_create_private("vf_test_picture", "bench", settings);
		zub_data_release(settings);
		test_picture_set(source, width, height, rgba.data());
		settings = zub_data_create_from_json(c.settings.c_str());
		zub_source_t *filter =
		    zub_source_create_private(c.filter.c_str(), "filter", settings);
		zub_data_release(settings);
		zub_source_filter_add(source, filter);

		zub_source_video_tick(filter, 0.0f);
		draw_frames(source, c.out_cx, c.out_cy, 3);
		Figures f;
		zub_source_video_tick(filter, 0.0f);
		f.ours = draw_frames(source, c.out_cx, c.out_cy, frames);
		f.theirs = ffmpeg_frames(frame, c.ffmpeg_vf, frames);
		figures.push_back(f);

		zub_source_filter_remove(source, filter);
		zub_source_release(filter);
		zub_source_release(source);
	}
	const int updates = 5;
	const double lut_init = lut_update_seconds(lut_settings, updates);
	const std::string frame = dir + "/frame.rgba";
	double lut3d_init = 0.0, plain = 0.0;
	for (int i = 0; i < updates; i++) {
		lut3d_init += ffmpeg_one_frame(frame, "lut3d=file=" + cube);
		plain += ffmpeg_one_frame(frame, "null");
	}
	lut3d_init = (lut3d_init - plain) / updates;
	zub_shutdown();

	printf("video filters on a 1920x1080 picture, %d frames (llvmpipe, read back)\n", frames);
	for (size_t i = 0; i < figures.size(); i++) {
		const Figures &f = figures[i];
		printf("%s\n", cases[i].name.c_str());
		printf("  tavicast:  %8.3f ms CPU per frame\n", f.ours * 1000.0);
		printf("  ffmpeg -vf %s: %8.3f ms CPU per frame\n", cases[i].ffmpeg_vf.c_str(),
		       f.theirs * 1000.0);
		printf("  ratio (tavicast / ffmpeg): %.2f\n",
		       f.theirs > 0 ? f.ours / f.theirs : 0.0);
	}
	printf("65-point .cube parsed and uploaded\n");
	printf("  tavicast update:  %8.3f ms CPU\n", lut_init * 1000.0);
	printf("  ffmpeg lut3d start-up (one frame, less -vf null): %8.3f ms CPU\n",
	       lut3d_init * 1000.0);
	printf("  ratio (tavicast / ffmpeg): %.2f\n", lut3d_init > 0 ? lut_init / lut3d_init : 0.0);
	return 0;
}
