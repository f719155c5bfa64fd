/* The CoreAudio AAC fixture: a run tree of the module with the stand-in library linked into
 * a temporary shell folder. */
#include "ca-test.h"
#include "media-io/audio-io.h"
#include "util/profiler.h"
#include "win-compat.h"

#include <dlfcn.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Builds and takes down the running core that the CoreAudio tests share. start() links the chosen
// library under the temporary directory from SetUp(), points one known folder at it, and only then
// starts the core and loads the module. create() needs that core: it opens an audio output, makes
// the encoder object and calls the type's create callback directly, so the fixture has to destroy
// the instance itself. Each step records what it made in a member, and TearDown() uses those
// members to undo as much as was reached.
bool silent(void *, uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *)
{
	return false;
}

enum speaker_layout layout_of(uint32_t channels)
{
	// Counts without a case of their own, such as 2 or 7, end up as stereo.
	switch (channels) {
	case 1:
		return SPEAKERS_MONO;
	case 3:
		return SPEAKERS_2POINT1;
	case 4:
		return SPEAKERS_4POINT0;
	case 5:
		return SPEAKERS_4POINT1;
	case 6:
		return SPEAKERS_5POINT1;
	case 8:
		return SPEAKERS_7POINT1;
	}
	return SPEAKERS_STEREO;
}

} // namespace

const struct zub_encoder_info *coreaudio_info(zub_encoder_t *encoder)
{
	return &encoder->info;
}

void CoreAudioTest::SetUp()
{
	// mkdtemp() overwrites the X characters in place, so this must be a writable array.
	char tmpl[] = "/tmp/tavi-coreaudio-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	dir = tmpl;
}

void CoreAudioTest::TearDown()
{
	// Goes from the user to the used: the instance before its encoder, the encoder before the
	// core, and the audio output and name store once nothing holds them. The guards matter because
	// a failed ASSERT can leave later members unset.
	if (instance)
		encoder->info.destroy(instance);
	if (encoder)
		zub_encoder_release(encoder);
	if (started)
		zub_shutdown();
	if (audio)
		audio_output_close(audio);
	if (names)
		profiler_name_store_free(names);
	win_compat_set_known_folder(WIN_COMPAT_FOLDER_PROGRAM_FILES, nullptr);
	win_compat_set_known_folder(WIN_COMPAT_FOLDER_PROGRAM_FILES_COMMON, nullptr);
	// FTW_DEPTH visits contents before their directory, so remove() meets empty directories.
	// FTW_PHYS keeps links unfollowed, so the link goes and the built library stays.
	nftw(
		dir.c_str(),
		[](const char *path, const struct stat *, int, struct FTW *) { return remove(path); },
		16, FTW_DEPTH | FTW_PHYS);
}

void CoreAudioTest::start(const char *variant, int folder)
{
	if (*variant) {
		const char *sub = folder == 0 ? "Apple/Apple Application Support" : "iTunes";
		const std::string lib_dir = dir + "/" + sub;
		// The single quotes keep the spaces of "Apple Application Support" inside one shell
		// argument.
		ASSERT_EQ(system(("mkdir -p '" + lib_dir + "'").c_str()), 0);
		const std::string target =
			std::string(COREAUDIO_BUILD_DIR "/") + variant + "/CoreAudioToolbox.so";
		ASSERT_EQ(symlink(target.c_str(), (lib_dir + "/CoreAudioToolbox.so").c_str()), 0);
		win_compat_set_known_folder(folder == 0 ? WIN_COMPAT_FOLDER_PROGRAM_FILES_COMMON
							: WIN_COMPAT_FOLDER_PROGRAM_FILES,
					    dir.c_str());
	}
	names = profiler_name_store_create();
	ASSERT_TRUE(zub_startup("en-US", nullptr, names));
	started = true;
	struct zub_audio_info ai = {48000, SPEAKERS_STEREO};
	ASSERT_TRUE(zub_reset_audio(&ai));
	ASSERT_EQ(zub_open_module(&module, COREAUDIO_MODULE, COREAUDIO_DATA), 0);
	ASSERT_TRUE(zub_init_module(module));
}

zub_data_t *CoreAudioTest::settings(int kbps, bool allow_he, int samplerate)
{
	zub_data_t *s = zub_encoder_defaults("CoreAudio_AAC");
	zub_data_set_int(s, "bitrate", kbps);
	zub_data_set_bool(s, "allow he-aac", allow_he);
	zub_data_set_int(s, "samplerate", samplerate);
	return s;
}

void *CoreAudioTest::create(zub_data_t *s, uint32_t channels, uint32_t rate)
{
	struct audio_output_info ai = {};
	ai.name = "coreaudio test audio";
	ai.samples_per_sec = rate;
	ai.format = AUDIO_FORMAT_FLOAT_PLANAR;
	ai.speakers = layout_of(channels);
	ai.input_callback = silent;
	// EXPECT is used because gtest's ASSERT macros return without a value and can't stand in a
	// function that returns a pointer.
	EXPECT_EQ(audio_output_open(&audio, &ai), AUDIO_OUTPUT_SUCCESS);
	encoder = zub_audio_encoder_create("CoreAudio_AAC", "aac test", s, 0, nullptr);
	EXPECT_NE(encoder, nullptr);
	if (!encoder)
		return nullptr;
	zub_encoder_set_audio(encoder, audio);
	// The settings stay the caller's, who releases them after this call.
	instance = encoder->info.create(s, encoder);
	return instance;
}

std::vector<int32_t> CoreAudioTest::last_channel_map(uint32_t *in_tag, uint32_t *out_tag)
{
	const std::string path = std::string(COREAUDIO_BUILD_DIR) + "/full/CoreAudioToolbox.so";
	// RTLD_NOLOAD yields a handle only if the library is already in the process; it still takes a
	// reference, which dlclose() below gives back.
	void *lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
	if (!lib)
		return {};
	auto get = reinterpret_cast<coreaudio_standin_last_channel_map_t>(
		dlsym(lib, "coreaudio_standin_last_channel_map"));
	std::vector<int32_t> map(8);
	// Trimmed to the count the library reports, so six channels give six entries; without the
	// function the map is empty.
	map.resize(get ? (size_t)get(map.data(), 8, in_tag, out_tag) : 0);
	dlclose(lib);
	return map;
}

std::string CoreAudioTest::line(const std::string &prefix) const
{
	for (const auto &l : log.lines())
		if (l.second.compare(0, prefix.size(), prefix) == 0)
			return l.second;
	return "";
}
