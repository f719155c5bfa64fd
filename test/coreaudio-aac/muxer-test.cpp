/* "CoreAudio_AAC" as an output's audio encoder: 10 s recorded by "ffmpeg_muxer" through the
 * core from the run tree (every module loaded), read back by ffprobe. */
#include "record-session.h"
#include "peer-process.h"
#include "win-compat.h"
#include "zub-data.h"

#include <gtest/gtest.h>

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

namespace
{

// Records a short MP4 through a full session with "CoreAudio_AAC" as the audio encoder, then has
// ffprobe judge the file. The fixture puts the library in place before the session starts, because
// the modules look for it as they load. Each case sets a "samplerate" for the encoder and names
// the rate the file must show: 0 keeps the pipeline's 48000, and 44100 forces a conversion. The
// recording's own running time bounds the length of the audio.
struct MuxCase {
	const char *name;
	int samplerate;
	const char *probed_rate;
};

// gtest finds this by argument type and prints the case name in messages in place of the raw bytes
// of the struct.
void PrintTo(const MuxCase &c, std::ostream *os)
{
	*os << c.name;
}

class CoreAudioMuxer : public ::testing::TestWithParam<MuxCase>
{
      protected:
	void SetUp() override
	{
		char tmpl[] = "/tmp/tavi-coreaudio-mux-XXXXXX";
		ASSERT_NE(mkdtemp(tmpl), nullptr);
		dir = tmpl;
		const std::string lib_dir = dir + "/iTunes";
		// The result is not checked, as a missing directory makes the symlink() below fail.
		mkdir(lib_dir.c_str(), 0700);
		ASSERT_EQ(symlink(COREAUDIO_BUILD_DIR "/full/CoreAudioToolbox.so",
				  (lib_dir + "/CoreAudioToolbox.so").c_str()),
			  0);
		win_compat_set_known_folder(WIN_COMPAT_FOLDER_PROGRAM_FILES, dir.c_str());
	}
	void TearDown() override
	{
		win_compat_set_known_folder(WIN_COMPAT_FOLDER_PROGRAM_FILES, nullptr);
		// Removes the recording along with the library link; the link is not followed.
		nftw(
			dir.c_str(),
			[](const char *path, const struct stat *, int, struct FTW *) {
				return remove(path);
			},
			16, FTW_DEPTH | FTW_PHYS);
	}
	std::string dir;
};

TEST_P(CoreAudioMuxer, TenSecondsReadBackAsAacLc)
{
	const MuxCase &c = GetParam();
	const std::string file = dir + "/coreaudio.mp4";
	double ran = 0; /* seconds from the start to the stop's end */
	{
		// The enclosing block destroys the session before ffprobe opens the file.
		RecordSession session;
		ASSERT_TRUE(session.start("en-US", TEST_RUN_TREE));
		RecordConfig config;
		config.width = 160;
		config.height = 90;
		config.preset = "ultrafast";
		config.audio_encoder_id = "CoreAudio_AAC";
		config.audio_kbps = 128;
		ASSERT_TRUE(session.open_media(config));
		// The rate is written into the encoder's settings ahead of zub_output_start(), so it is in
		// place when recording begins.
		zub_data_t *as = zub_encoder_get_settings(session.audio_encoder());
		zub_data_set_int(as, "samplerate", c.samplerate);
		zub_encoder_update(session.audio_encoder(), as);
		zub_data_release(as);

		zub_data_t *s = zub_data_create();
		zub_data_set_string(s, "path", file.c_str());
		zub_output_t *output = session.create_output("ffmpeg_muxer", "coreaudio", s);
		zub_data_release(s);
		const auto started = std::chrono::steady_clock::now();
		ASSERT_TRUE(zub_output_start(output)) << zub_output_get_last_error(output);
		// 300 frames for ten seconds of pictures means 30 a second.
		ASSERT_TRUE(session.push_frames(300));
		ASSERT_TRUE(session.stop_and_wait(20000));
		// Taken after the stop has finished, so sound recorded while stopping is covered by the
		// limit too.
		ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
		EXPECT_EQ(session.stop_code(), 0);
	}
	// These options print bare key=value lines, which the plain text searches below rely on.
	const peer::Result probe =
		peer::run({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
			   "stream=codec_name,profile,sample_rate,channels,duration", "-of",
			   "default=noprint_wrappers=1", file});
	ASSERT_TRUE(probe.ok()) << probe.output;
	EXPECT_NE(probe.output.find("codec_name=aac"), std::string::npos) << probe.output;
	EXPECT_NE(probe.output.find("profile=LC"), std::string::npos) << probe.output;
	EXPECT_NE(probe.output.find(std::string("sample_rate=") + c.probed_rate),
		  std::string::npos)
		<< probe.output;
	EXPECT_NE(probe.output.find("channels=2"), std::string::npos) << probe.output;
	const size_t at = probe.output.find("duration=");
	ASSERT_NE(at, std::string::npos);
	// Skips the 9 characters of "duration="; atof() stops at the line end, and text that is no
	// number gives 0, which fails the lower bound.
	const double duration = atof(probe.output.c_str() + at + 9);
	/* Ten seconds of pictures; the audio runs on the clock, so a loaded machine that
	 * takes longer to push them records that much more sound, never more than ran. */
	EXPECT_GE(duration, 9.7);
	// A run of 10.2 s is held to 11.0 s, and a slow one of 14 s to 14.5 s.
	EXPECT_LE(duration, std::max(11.0, ran + 0.5));
}

INSTANTIATE_TEST_SUITE_P(Rates, CoreAudioMuxer,
			 ::testing::Values(MuxCase{"PipelineRate", 0, "48000"},
					   MuxCase{"Resampled44100", 44100, "44100"}),
			 [](const ::testing::TestParamInfo<MuxCase> &info) {
				 return info.param.name;
			 });

} // namespace
