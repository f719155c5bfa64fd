// The mix callback driven period by period with synthetic timestamps: where a source's
// audio lands in the period, audio buffering, maximum buffering with lag trimming, the
// stop of a source whose input no longer grows, and sources on several channels.
#include "audio-test.h"

// Drives the mix callback by hand through MixRun, one period of 1024 frames at a time, and reads
// back the mixed samples. A test puts sources on output channels, pushes audio with chosen
// timestamps around T0 and then runs periods in rising time order. What a period leaves in
// source->audio, above all the input size in bytes, shows whether audio was consumed, kept or
// dropped. The later tests do the same with a composite source, whose audio comes from a child
// that is itself on no channel.
class MixerTest : public AudioTest
{
};

static const uint64_t T0 = 1000ull * 1000000000ull;

TEST_F(MixerTest, AudioLandsAtItsOffsetInsideThePeriod)
{
	struct Case {
		const char *what;
		int64_t offset_ns; /* the source's first frame relative to the period start */
		bool mixed;
		size_t first_frame; /* output frame that gets the source's first sample */
	};
	// 256 frames last 5333333.3 ns, which frames_ns cuts to 5333333; turned back into frames that
	// is 255.99 and is cut again, hence 255. Audio that starts even 1 ns before the period is left
	// out of it.
	const Case cases[] = {
	    {"at the start", 0, true, 0},
	    {"256 frames in", (int64_t)frames_ns(256), true, 255},
	    {"1 ns before the start", -1, false, 0},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		zub_source_t *source = make_source(c.what);
		zub_set_output_source(0, source);
		push(source, 2048, T0 + (uint64_t)c.offset_ns, ramp);
		size_t before = source->audio.input[0].size;

		MixRun run;
		uint64_t out = 0;
		EXPECT_TRUE(run.period(T0, &out));
		EXPECT_EQ(out, T0);
		if (c.mixed) {
			EXPECT_FLOAT_EQ(run.sample(0, 0, c.first_frame), ramp(0));
			// The last frame proves that the rest of the block follows without a gap: with a start
			// at 255 it holds ramp(768).
			EXPECT_FLOAT_EQ(run.sample(0, 1, AUDIO_OUTPUT_FRAMES - 1),
					ramp(AUDIO_OUTPUT_FRAMES - 1 - c.first_frame));
			// At frame 0 there is no frame before, and the unsigned subtraction would wrap.
			if (c.first_frame) {
				EXPECT_EQ(run.sample(0, 0, c.first_frame - 1), 0.0f);
			}
		} else {
			for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
				ASSERT_EQ(run.sample(0, 0, i), 0.0f) << i;
			/* consumed as a full period all the same */
			EXPECT_EQ(source->audio.input[0].size, before - 4096);
		}
		// Frees the channel, so that this case's source is not mixed into the next one.
		zub_set_output_source(0, nullptr);
	}
}

TEST_F(MixerTest, VolumeAndMixMaskApplyBeforeMixing)
{
	zub_source_t *source = make_source("half");
	zub_set_output_source(0, source);
	zub_source_set_volume(source, 0.5f);
	// 0x3F selects six mixes; clearing bit 2 leaves 0x3B, so mix 2 must stay silent while the
	// others get 1.0 x 0.5.
	zub_source_set_audio_mixers(source, 0x3F & ~(1u << 2));
	push(source, 1024, T0);

	MixRun run;
	uint64_t out = 0;
	ASSERT_TRUE(run.period(T0, &out));
	for (size_t mix = 0; mix < MAX_AUDIO_MIXES; mix++) {
		SCOPED_TRACE(mix);
		float expected = mix == 2 ? 0.0f : 0.5f;
		EXPECT_FLOAT_EQ(run.sample(mix, 0, 0), expected);
		EXPECT_FLOAT_EQ(run.sample(mix, 1, 1023), expected);
	}
}

TEST_F(MixerTest, LateSourceAddsBufferingAndTheTimelineFollows)
{
	LogCapture log;
	zub_source_t *source = make_source("late");
	zub_set_output_source(0, source);
	/* 100 ms behind the first period, with plenty of audio */
	push(source, 48000, T0 - 100000000ull, ramp);

	MixRun run;
	uint64_t out = 0;
	std::vector<uint64_t> starts;
	for (int i = 0; i < 6; i++)
		starts.push_back(T0 + frames_ns((uint64_t)i * 1024));

	// A period lasts 21.33 ms, so 100 ms of lateness takes 4.69 periods, rounded up to 5. Those
	// are 106.67 ms, logged as 106, and five calls return false before the first output.
	for (int i = 0; i < 5; i++)
		EXPECT_FALSE(run.period(starts[i], starts[i] + frames_ns(1024), &out)) << i;
	EXPECT_TRUE(log.has(LOG_INFO, "adding 106 milliseconds of audio buffering, total audio "
				      "buffering is now 106 milliseconds (source: late)\n"))
	    << log.dump();
	EXPECT_EQ(run.mixer.total_buffering_ticks, 5);

	// The sixth call delivers the period of the first one: output now runs five periods behind the
	// callback's own time, but with the original timestamps.
	ASSERT_TRUE(run.period(starts[5], starts[5] + frames_ns(1024), &out));
	EXPECT_EQ(out, T0);
	/* the period that was current when buffering began, from the frame 100 ms in (the
	 * truncating frame arithmetic may land one frame later) */
	const float frame = ramp(1);
	// The source began 100 ms x 48 = 4800 frames before T0, so T0 holds ramp(4800). The tolerance
	// of one and a half steps admits one frame of shift, not two.
	EXPECT_NEAR(run.sample(0, 0, 0), ramp(4800), frame * 1.5f);
	EXPECT_NEAR(run.sample(0, 1, 1023), ramp(4800 + 1023), frame * 1.5f);
	// Does not depend on where the audio landed: the difference holds if no frame inside the
	// period was lost or repeated.
	EXPECT_FLOAT_EQ(run.sample(0, 1, 1023) - run.sample(0, 1, 0), ramp(1023));
}

TEST_F(MixerTest, BufferingStopsAtItsMaximumAndThenLagIsTrimmed)
{
	LogCapture log;
	zub_source_t *far = make_source("far");
	zub_set_output_source(0, far);
	// Being 2 s late would need 94 periods of buffering, far above the maximum of 45.
	push(far, 200000, T0 - 2000000000ull + 1, ones);

	MixRun run;
	uint64_t out = 0;
	uint64_t start = T0;
	int falses = 0;
	// The first 45 calls wait and the 46th delivers. 45 periods x 21.33 ms make the 960 ms in the
	// log.
	for (int i = 0; i < 46; i++) {
		falses += !run.period(start, start + frames_ns(1024), &out);
		start += frames_ns(1024);
	}
	EXPECT_EQ(run.mixer.total_buffering_ticks, 45);
	EXPECT_EQ(falses, 45);
	EXPECT_TRUE(log.has(LOG_WARNING, "Max audio buffering reached!"));
	EXPECT_TRUE(log.has_prefix(LOG_INFO, "adding 960 milliseconds of audio buffering, total "
					     "audio buffering is now 960 milliseconds"))
	    << log.dump();

	/* A new source 50 ms behind the next mixed period loses exactly the lagging frames
	 * and is mixed in that same period. */
	zub_set_output_source(0, nullptr);
	zub_source_t *lag = make_source("lag");
	zub_set_output_source(1, lag);
	// Guards the read of array[0] below, which is the period that the next call will mix.
	ASSERT_GT(run.mixer.buffered_timestamps.num, 0u);
	uint64_t next = run.mixer.buffered_timestamps.array[0].start;
	// Sets the clock to the source's time, so that its timestamps are taken as they are instead of
	// being shifted.
	test_now = next;
	push(lag, 4800, next - 50000000ull, ramp);

	ASSERT_TRUE(run.period(start, start + frames_ns(1024), &out));
	EXPECT_EQ(out, next);
	// 50 ms x 48 = 2400 frames are cut from the front. The 2400 frames that remain are enough for
	// the 1024 of this period.
	EXPECT_FLOAT_EQ(run.sample(0, 0, 0), ramp(2400));
	EXPECT_FLOAT_EQ(run.sample(0, 0, 1023), ramp(2400 + 1023));
	// Unchanged, so the lag was dealt with by dropping frames and not by more waiting.
	EXPECT_EQ(run.mixer.total_buffering_ticks, 45);
}

TEST_F(MixerTest, InputThatStopsGrowingIsDroppedOnTheThirdPeriod)
{
	zub_source_t *source = make_source("trickle");
	// 100 frames are 400 bytes, less than the 4096 a period takes, so the source cannot fill one.
	push(source, 100, T0);

	MixRun run;
	uint64_t out = 0;
	uint64_t start = T0;
	// For two periods the short input is kept in case more arrives. The third finds it still at
	// 400 bytes, empties it and clears its timestamp, so that a later push starts afresh.
	for (int i = 0; i < 2; i++) {
		run.period(start, start + frames_ns(1024), &out);
		start += frames_ns(1024);
		EXPECT_EQ(source->audio.input[0].size, 400u) << i;
		EXPECT_NE(source->audio.audio_ts, 0u) << i;
	}
	run.period(start, start + frames_ns(1024), &out);
	EXPECT_EQ(source->audio.input[0].size, 0u);
	EXPECT_EQ(source->audio.audio_ts, 0u);
}

TEST_F(MixerTest, SourceOnTwoChannelsIsRenderedOnceAndMixedTwice)
{
	zub_source_t *source = make_source("twice");
	zub_set_output_source(0, source);
	zub_set_output_source(5, source);
	push(source, 2048, T0, ones);

	MixRun run;
	uint64_t out = 0;
	ASSERT_TRUE(run.period(T0, &out));
	EXPECT_FLOAT_EQ(run.sample(0, 0, 10), 2.0f);
	// Root nodes count channels in use, not distinct sources, so the same source appears twice.
	EXPECT_EQ(run.mixer.root_nodes.num, 2u);
	/* one period consumed, not two */
	EXPECT_EQ(source->audio.input[0].size, 4096u);
}

TEST_F(MixerTest, SourcesOffTheChannelsAreTickedButNotMixed)
{
	zub_source_t *source = make_source("unseen");
	push(source, 1024, T0);
	MixRun run;
	uint64_t out = 0;
	ASSERT_TRUE(run.period(T0, &out));
	EXPECT_EQ(run.sample(0, 0, 0), 0.0f);
	// The input is consumed although nobody hears it; otherwise it would pile up for as long as
	// the source is off the channels.
	EXPECT_EQ(source->audio.input[0].size, 0u);
	EXPECT_FALSE(source->audio.pending);
}

TEST_F(MixerTest, QueuedAudioTasksRunAfterTheMix)
{
	static int ran;
	// A static keeps its value when the test is repeated in one process, so it is reset here. It
	// is static because the task lambda cannot capture.
	ran = 0;
	zub_queue_task(
	    ZUB_TASK_AUDIO, [](void *) { ran++; }, nullptr, false);
	MixRun run;
	uint64_t out = 0;
	EXPECT_TRUE(run.period(T0, &out));
	EXPECT_EQ(ran, 1);
}

namespace
{
/* A composite type that renders one child's audio as its own. */
struct Composite {
	zub_source_t *self;
	zub_source_t *child;
	int renders = 0;
};

bool composite_render(void *data, uint64_t *ts_out, zub_source_audio_mix *mix, uint32_t mixers,
		      size_t channels, size_t)
{
	Composite *c = static_cast<Composite *>(data);
	c->renders++;
	// Returning false leaves ts_out and mix untouched. The child has to be rendered before its
	// parent, since its finished mix is read below.
	if (!c->child || zub_source_audio_pending(c->child))
		return false;
	zub_source_audio_mix child = {};
	zub_source_get_audio_mix(c->child, &child);
	for (size_t m = 0; m < MAX_AUDIO_MIXES; m++) {
		if (!(mixers & (1u << m)))
			continue;
		// Adds instead of assigning, so anything already in the planes stays in the sum.
		for (size_t ch = 0; ch < channels; ch++)
			for (size_t i = 0; i < AUDIO_OUTPUT_FRAMES; i++)
				mix->output[m].data[ch][i] += child.output[m].data[ch][i];
	}
	*ts_out = zub_source_get_audio_timestamp(c->child);
	return true;
}

void register_composite()
{
	zub_source_info info = {};
	info.id = "test_composite";
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_COMPOSITE;
	info.get_name = [](void *) { return "composite"; };
	info.create = [](zub_data_t *, zub_source_t *source) -> void * {
		return new Composite{source, nullptr};
	};
	info.destroy = [](void *data) { delete static_cast<Composite *>(data); };
	// Names the child to the library. Before a child is set there is nothing to report, and the
	// callback must not get a null source.
	info.enum_active_sources = [](void *data, zub_source_enum_proc_t callback, void *param) {
		Composite *c = static_cast<Composite *>(data);
		if (c->child)
			callback(c->self, c->child, param);
	};
	info.audio_render = composite_render;
	zub_register_source(&info);
}
} // namespace

TEST_F(MixerTest, CompositeContributesOnceThroughItsOwnRender)
{
	register_composite();
	zub_source_t *child = make_source("child");
	zub_source_t *scene = zub_source_create("test_composite", "scene", nullptr, nullptr);
	sources_.push_back(scene);
	// The pointer that create returned. The source owns it, and destroy deletes it.
	Composite *composite = static_cast<Composite *>(scene->context.data);
	composite->child = child;
	zub_set_output_source(0, scene);
	push(child, 2048, T0, ones);

	MixRun run;
	uint64_t out = 0;
	ASSERT_TRUE(run.period(T0, &out));
	EXPECT_EQ(composite->renders, 1);
	EXPECT_FLOAT_EQ(run.sample(0, 0, 0), 1.0f);
	EXPECT_FLOAT_EQ(run.sample(3, 1, 1023), 1.0f);
	/* the child was rendered and consumed once, for the composite's mix only */
	EXPECT_EQ(child->audio.input[0].size, 4096u);
	// The composite has no clock of its own: its timestamp is the one that its render copied from
	// the child.
	EXPECT_EQ(zub_source_get_audio_timestamp(scene), T0);
}
