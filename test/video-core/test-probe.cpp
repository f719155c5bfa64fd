/* The video probe renders ffmpeg's colour bars at 1920x1080 through the whole frame path
 * into 1280x720 NV12; ffmpeg's own conversion of the same picture must match it with a
 * PSNR of at least 40 dB.  The probe also shows a device the backend refuses. */
#include "video-core-fixture.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "x11-test-server.h"

namespace
{

/* Runs a program with its standard error sent to a file, without a shell. */
int run_logged(const std::vector<std::string> &args, const std::string &log)
{
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
					 0644);
	std::vector<char *> argv;
	for (const std::string &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	pid_t pid = 0;
	int status = 0;
	bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
	posix_spawn_file_actions_destroy(&actions);
	if (!started || waitpid(pid, &status, 0) != pid)
		return -1;
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool file_has(const std::string &path, const std::string &text)
{
	std::ifstream in(path);
	std::string line;
	while (std::getline(in, line))
		if (line.find(text) != std::string::npos)
			return true;
	return false;
}

/* The "average:" value of ffmpeg's psnr summary line, or -1. */
double average_psnr(const std::string &log)
{
	std::ifstream in(log);
	std::string line;
	double value = -1.0;
	while (std::getline(in, line)) {
		size_t at = line.find("PSNR y:");
		size_t avg = line.find("average:");
		if (at != std::string::npos && avg != std::string::npos)
			value = std::stod(line.substr(avg + 8));
	}
	return value;
}

} // namespace

TEST(video_core_probe, BarsMatchFfmpegsOwnConversion)
{
#ifndef TAVI_VIDEO_PROBE
	GTEST_SKIP() << "the probe is not built";
#else
	if (!x11test::file_exists("/usr/bin/ffmpeg"))
		GTEST_SKIP() << "ffmpeg is not installed";
	const std::string picture = "video-core-bars.png", probe = "video-core-probe.y4m",
			  ref = "video-core-ref.y4m";
	ASSERT_EQ(run_logged({"ffmpeg", "-y", "-f", "lavfi", "-i", "smptehdbars=s=1920x1080",
			      "-frames:v", "1", picture},
			     "video-core-bars.log"),
		  0);
	ASSERT_EQ(run_logged({TAVI_VIDEO_PROBE, picture, probe, "30"}, "video-core-probe.log"), 0);
	ASSERT_EQ(
	    run_logged({"ffmpeg", "-y", "-framerate", "30", "-loop", "1", "-i", picture, "-vf",
			"scale=1280:720:flags=bicubic:out_color_matrix=bt709:out_range=tv,"
			"format=yuv420p",
			"-frames:v", "30", ref},
		       "video-core-ref.log"),
	    0);
	ASSERT_EQ(run_logged({"ffmpeg", "-i", probe, "-i", ref, "-lavfi", "[0:v][1:v]psnr", "-f",
			      "null", "-"},
			     "video-core-psnr.log"),
		  0);
	double psnr = average_psnr("video-core-psnr.log");
	EXPECT_GE(psnr, 40.0);
	std::remove(probe.c_str());
	std::remove(ref.c_str());
#endif
}

TEST(video_core_probe, DeviceTheBackendRefusesIsNotSupported)
{
#ifndef TAVI_VIDEO_PROBE
	GTEST_SKIP() << "the probe is not built";
#else
	/* Mesa without the sRGB decode extension: the OpenGL backend refuses the device.  Mesa
	 * reads the override once per process, so it runs in the probe's own. */
	setenv("MESA_EXTENSION_OVERRIDE", "-GL_EXT_texture_sRGB_decode", 1);
	int status = run_logged({TAVI_VIDEO_PROBE, "no-picture.png", "unused.y4m", "1"},
				"video-core-refused.log");
	unsetenv("MESA_EXTENSION_OVERRIDE");
	EXPECT_EQ(status, 1);
	EXPECT_TRUE(file_has("video-core-refused.log", "video reset failed: -2"));
#endif
}
