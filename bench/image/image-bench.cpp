/* Decode time of a 3840x2160 PNG through the image decoder, with the ffmpeg command line
 * decoding the same file as the reference (its time includes starting the process).
 * The pictures are made with ffmpeg in the working folder on first run. */
#include "graphics/image-file.h"
#include "util/bmem.h"
#include "peer-process.h"

#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

bool run(const std::vector<std::string> &args)
{
	return peer::run(args, 600000).ok();
}

/* A busy 4K picture (test pattern plus noise so it does not compress to nothing). */
std::string picture(const char *name, const char *pix_fmt)
{
	std::string path = std::string("bench-image-") + name;
	struct stat st;
	if (stat(path.c_str(), &st) != 0)
		run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
		     "testsrc2=size=3840x2160,noise=alls=20:allf=t", "-frames:v", "1", "-pix_fmt",
		     pix_fmt, path});
	return path;
}

void decode(benchmark::State &state, const char *name, const char *pix_fmt,
	    gs_image_alpha_mode mode)
{
	const std::string path = picture(name, pix_fmt);
	for (auto _ : state) {
		gs_color_format format;
		uint32_t cx = 0, cy = 0;
		uint8_t *data = gs_create_texture_file_data2(path.c_str(), mode, &format, &cx, &cy);
		if (!data || cx != 3840 || cy != 2160) {
			state.SkipWithError("decode failed");
			bfree(data);
			break;
		}
		benchmark::DoNotOptimize(data);
		bfree(data);
	}
	state.SetItemsProcessed(state.iterations() * 3840 * 2160);
}

void BM_DecodePng4kRgba(benchmark::State &state)
{
	decode(state, "4k-rgba.png", "rgba", GS_IMAGE_ALPHA_STRAIGHT);
}
void BM_DecodePng4kRgbaPremultiplied(benchmark::State &state)
{
	decode(state, "4k-rgba.png", "rgba", GS_IMAGE_ALPHA_PREMULTIPLY);
}
void BM_DecodePng4kRgbaPremultipliedLinear(benchmark::State &state)
{
	decode(state, "4k-rgba.png", "rgba", GS_IMAGE_ALPHA_PREMULTIPLY_SRGB);
}
void BM_DecodePng4kRgbScaled(benchmark::State &state)
{
	decode(state, "4k-rgb.png", "rgb24", GS_IMAGE_ALPHA_STRAIGHT);
}

/* The peer: the ffmpeg command line decoding the same file to raw RGBA. */
void BM_FfmpegCliDecodePng4kRgba(benchmark::State &state)
{
	const std::string path = picture("4k-rgba.png", "rgba");
	for (auto _ : state) {
		if (!run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", path, "-f",
			  "rawvideo", "-pix_fmt", "rgba", "/dev/null"})) {
			state.SkipWithError("ffmpeg failed");
			break;
		}
	}
	state.SetItemsProcessed(state.iterations() * 3840 * 2160);
}

BENCHMARK(BM_DecodePng4kRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePng4kRgbaPremultiplied)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePng4kRgbaPremultipliedLinear)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePng4kRgbScaled)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FfmpegCliDecodePng4kRgba)->Unit(benchmark::kMillisecond)->UseRealTime();

/* Prints our decode time over the ffmpeg command line's for the same file. */
void print_ratio()
{
	const std::string path = picture("4k-rgba.png", "rgba");
	auto time = [](auto fn) {
		const int n = 5;
		auto t0 = std::chrono::steady_clock::now();
		for (int i = 0; i < n; i++)
			fn();
		return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
			       .count() /
		       n;
	};
	double ours = time([&] {
		gs_color_format format;
		uint32_t cx, cy;
		bfree(gs_create_texture_file_data(path.c_str(), &format, &cx, &cy));
	});
	double peer = time([&] {
		run({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-i", path, "-f", "rawvideo",
		     "-pix_fmt", "rgba", "/dev/null"});
	});
	printf("3840x2160 RGBA PNG: image decoder %.1f ms, ffmpeg command line %.1f ms, ratio %.2f\n",
	       ours, peer, ours / peer);
}

} // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	if (benchmark::ReportUnrecognizedArguments(argc, argv))
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	print_ratio();
	benchmark::Shutdown();
	return 0;
}
