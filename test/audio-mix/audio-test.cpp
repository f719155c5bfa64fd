// The audio tests' fixture, test source type, clock and mixer driver.
#include "audio-test.h"

// Runs each audio test in a freshly started core on a hand-set clock: SetUp installs the clock and
// source type, tests push blocks through their sources, and a MixRun pulls periods into its own
// planes. Time stands still unless a test changes test_now, which SetUp puts back to 1000 s.
uint64_t test_now = 0;

static uint64_t test_clock(void)
{
	return test_now;
}

Block::Block(uint32_t frames, uint64_t ts, float (*value)(uint32_t)) : left(frames), right(frames)
{
	for (uint32_t i = 0; i < frames; i++)
		left[i] = right[i] = value(i);
	audio.frames = frames;
	audio.speakers = SPEAKERS_STEREO;
	audio.format = AUDIO_FORMAT_FLOAT_PLANAR;
	audio.samples_per_sec = TEST_RATE;
	audio.timestamp = ts;
}

const zub_source_audio *Block::get()
{
	// Taken on each call because a copied Block's pointers would still lead to the original's
	// vectors.
	audio.data[0] = reinterpret_cast<const uint8_t *>(left.data());
	audio.data[1] = reinterpret_cast<const uint8_t *>(right.data());
	return &audio;
}

void AudioTest::SetUp()
{
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	zub_audio_set_core_format(TEST_RATE, SPEAKERS_STEREO);
	test_now = 1000ull * 1000000000ull;
	zub_audio_set_clock(test_clock);

	zub_source_info info = {};
	info.id = "test_audio";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_AUDIO;
	info.get_name = [](void *) { return "test audio"; };
	info.create = [](zub_data_t *, zub_source_t *source) -> void * { return source; };
	info.destroy = [](void *) {};
	zub_register_source(&info);
}

void AudioTest::TearDown()
{
	// Channels are emptied before the fixture gives up its references, and both happen while the
	// core is still up.
	for (uint32_t channel = 0; channel < 64; channel++)
		zub_set_output_source(channel, nullptr);
	for (zub_source_t *source : sources_)
		zub_source_release(source);
	sources_.clear();
	zub_audio_set_clock(nullptr);
	zub_shutdown();
}

zub_source_t *AudioTest::make_source(const char *name)
{
	zub_source_t *source = zub_source_create("test_audio", name, nullptr, nullptr);
	// The fixture owns this reference and releases it in TearDown, so a test must not release it
	// too.
	sources_.push_back(source);
	return source;
}

void AudioTest::push(zub_source_t *source, uint32_t frames, uint64_t ts, float (*value)(uint32_t))
{
	Block block(frames, ts, value);
	zub_source_output_audio(source, block.get());
}

MixRun::MixRun() : planes_((size_t)MAX_AUDIO_MIXES * 2 * AUDIO_OUTPUT_FRAMES)
{
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++)
		for (size_t c = 0; c < 2; c++)
			mixes_[mix].data[c] = &planes_[(mix * 2 + c) * AUDIO_OUTPUT_FRAMES];
}

MixRun::~MixRun()
{
	zub_audio_mixer_reset(&mixer);
}

bool MixRun::period(uint64_t start, uint64_t end, uint64_t *out_ts)
{
	// Clears what the previous period left in the reused planes.
	std::fill(planes_.begin(), planes_.end(), 0.0f);
	*out_ts = start;
	// 0x3F sets bits 0 to 5, one for each of six mixes.
	return zub_audio_mix_period(&mixer, TEST_RATE, 2, start, end, out_ts, 0x3F, mixes_);
}
