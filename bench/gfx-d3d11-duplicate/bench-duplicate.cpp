/* Screen capture cost per frame, in one run: 600 frames of a 1920x1080 desktop taken by the
 * Direct3D 11 backend's duplicator (gs_duplicator_update_frame on the stand-in's desktop,
 * whose frames are numbered so each one differs), staged and mapped as the output path
 * reads them; beside ffmpeg's x11grab taking 600 frames of an Xvfb screen of the same size
 * into the null muxer.  Prints frames per CPU second of each (best of the runs; x11grab
 * also with the Xvfb server's CPU time, which does its copies) and the ratio. */
#include "d3d11-subsystem.h"
#include "peer-process.h"
#include "x11-test-server.h"

#include <X11/Xlib.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

const uint32_t width = 1920, height = 1080;
const int frames = 600;

gs_device_t *bench_device = nullptr;

gs_texture_t *texture_on_device(uint32_t cx, uint32_t cy, gs_color_format format, uint32_t levels,
				const uint8_t **data, uint32_t flags)
{
	return device_texture_create(bench_device, cx, cy, format, levels, data, flags);
}

double thread_cpu_seconds()
{
	timespec ts;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
	return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

/* User plus system time of a process so far, from /proc; 0 when it cannot be read. */
double process_cpu_seconds(pid_t pid)
{
	std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(in)), {});
	const size_t end = text.rfind(')');
	if (end == std::string::npos)
		return 0;
	/* Fields after the name: state is field 3; utime and stime are 14 and 15. */
	unsigned long utime = 0, stime = 0;
	if (sscanf(text.c_str() + end + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu",
		   &utime, &stime) != 2)
		return 0;
	return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

/* CPU seconds for the frames through the duplicator; negative on failure. */
double d3d11_run(const std::string &picture)
{
	d3d11_standin_desktop desktop{width, height, DXGI_FORMAT_B8G8R8A8_UNORM, picture.c_str(),
				      true};
	if (!d3d11_standin_set_desktop(0, 0, &desktop))
		return -1;
	gs_duplicator_t *dup = device_duplicator_create(bench_device, 0);
	gs_stagesurf_t *stage = device_stagesurface_create(bench_device, width, height, GS_BGRA);
	if (!dup || !stage)
		return -1;
	uint64_t sum = 0;
	const double start = thread_cpu_seconds();
	for (int i = 0; i < frames; i++) {
		device_begin_frame(bench_device);
		if (!gs_duplicator_update_frame(dup))
			return -1;
		device_stage_texture(bench_device, stage, gs_duplicator_get_texture(dup));
		uint8_t *data;
		uint32_t linesize;
		if (!gs_stagesurface_map(stage, &data, &linesize))
			return -1;
		sum += data[0]; /* the frame's number: every frame is read */
		gs_stagesurface_unmap(stage);
	}
	const double cpu = thread_cpu_seconds() - start;
	gs_stagesurface_destroy(stage);
	gs_duplicator_destroy(dup);
	return sum ? cpu : -1;
}

} // namespace

int main(int argc, char **argv)
{
	const int runs = argc > 1 ? atoi(argv[1]) : 3;
	const std::string picture = "/tmp/tavi-bench-desktop-1920x1080.bgra";
	if (!peer::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
			"testsrc=size=1920x1080", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
			"bgra", picture})
		 .ok()) {
		fprintf(stderr, "ffmpeg could not make the desktop picture\n");
		return 1;
	}

	d3d11_standin_reset();
	d3d11_standin_journal_enable(false);
	d3d11_standin_adapter adapter;
	d3d11_standin_adapter_defaults(&adapter);
	d3d11_standin_add_adapter(&adapter);
	d3d11_standin_output output{};
	output.monitor = (HMONITOR)0x1;
	output.desktop = RECT{0, 0, (LONG)width, (LONG)height};
	output.attached = true;
	output.rotation = 1;
	output.output1 = true;
	output.output5 = true;
	d3d11_standin_add_output(0, &output);
	d3d11_compiler_name_format = TAVI_D3D11_COMPILER_FORMAT;
	base_set_log_handler([](int, const char *, va_list, void *) {}, nullptr);
	if (device_create(&bench_device, 0) != 0) {
		fprintf(stderr, "no Direct3D 11 device on the stand-in\n");
		return 1;
	}
	duplicator_texture_create = texture_on_device;

	x11test::xvfb_server xvfb;
	if (!xvfb.start("1920x1080x24")) {
		fprintf(stderr, "Xvfb did not start\n");
		return 1;
	}
	/* The server ends with its last client: this one keeps it (and its display number)
	 * for every run. */
	Display *keeper = XOpenDisplay(xvfb.display.c_str());
	if (!keeper) {
		fprintf(stderr, "cannot connect to %s\n", xvfb.display.c_str());
		return 1;
	}

	double best_d3d11 = 0, best_ffmpeg = 0, best_with_server = 0;
	for (int run = 0; run < runs; run++) {
		const double d3d11 = d3d11_run(picture);
		const double server_before = process_cpu_seconds(xvfb.pid);
		peer::Result grab =
		    peer::run({"ffmpeg", "-v", "error", "-f", "x11grab", "-video_size", "1920x1080",
			       "-framerate", "1000", "-i", xvfb.display, "-frames:v",
			       std::to_string(frames), "-f", "null", "-"},
			      120000);
		const double server = process_cpu_seconds(xvfb.pid) - server_before;
		if (d3d11 <= 0 || !grab.ok() || grab.cpu_seconds <= 0) {
			fprintf(stderr, "run %d failed (d3d11 %.3f s, ffmpeg status %d)\n", run,
				d3d11, grab.exit_status);
			return 1;
		}
		best_d3d11 = std::max(best_d3d11, frames / d3d11);
		best_ffmpeg = std::max(best_ffmpeg, frames / grab.cpu_seconds);
		best_with_server = std::max(best_with_server, frames / (grab.cpu_seconds + server));
		printf("run %d: d3d11 %.3f s, x11grab %.3f s (+ Xvfb %.3f s)\n", run, d3d11,
		       grab.cpu_seconds, server);
	}
	device_destroy(bench_device);
	XCloseDisplay(keeper);

	printf("%d frames of %ux%u BGRA, best of %d runs, frames per CPU second:\n", frames, width,
	       height, runs);
	printf("  gfx-d3d11 duplicator (stand-in desktop), staged and mapped: %.0f\n", best_d3d11);
	printf("  ffmpeg x11grab on Xvfb:                                     %.0f\n", best_ffmpeg);
	printf("  ffmpeg x11grab with the Xvfb server's CPU time:             %.0f\n",
	       best_with_server);
	printf("ratio d3d11 / x11grab: %.2f (with the server: %.2f)\n", best_d3d11 / best_ffmpeg,
	       best_d3d11 / best_with_server);
	return 0;
}
