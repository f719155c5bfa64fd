/* The raw audio output driven by a synthetic input callback on its real clock: opening,
 * inputs and their rules, mixes and masks, clamping, converted inputs, period timestamps.
 * Waits are bounded but nothing asserts how long anything took. */
#include <gtest/gtest.h>

#include "log-capture.h"
#include "media-io/audio-io.h"
#include "util/bmem.h"
#include "util/platform.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace
{

using Fill = std::function<bool(uint64_t start, uint64_t end, uint64_t *out_ts, uint32_t mask,
				struct audio_mix_data *mixes)>;

// One call of the input callback as seen on entry, before the test's fill can change anything: the
// period's bounds, the clock, the mask of mixes and the value that *out_ts came with.
struct Period {
	uint64_t start, end, called_at;
	uint32_t mask;
	uint64_t out_ts_on_entry;
};

/* Waits (bounded) until pred holds under the lock; the test fails when it never does. */
template <typename Pred> bool wait_for(std::mutex &m, std::condition_variable &cv, Pred pred)
{
	// The predicate is checked under the lock before the wait and after each wakeup, so a
	// notification sent earlier is not lost. After 20 seconds the predicate's last value is
	// returned instead of hanging.
	std::unique_lock<std::mutex> lock(m);
	return cv.wait_for(lock, std::chrono::seconds(20), pred);
}

/* The output's input callback: records every period, then lets the test fill the mixes. */
struct Source {
	// Read by the audio thread without the lock, so a test sets it before open(). An empty fill
	// accepts the period and leaves the mixes as they came.
	Fill fill;
	std::mutex m;
	std::condition_variable cv;
	std::vector<Period> periods;
	// Addresses alone, kept so that a test can tell whether an input got the mix buffer itself or
	// another one.
	float *mix_planes[MAX_AUDIO_MIXES][MAX_AV_PLANES] = {};

	static bool callback(void *param, uint64_t start, uint64_t end, uint64_t *out_ts,
			     uint32_t mask, struct audio_mix_data *mixes)
	{
		Source *self = static_cast<Source *>(param);
		// Built before fill runs, because fill may overwrite *out_ts or sleep, and called_at has
		// to be the time of entry.
		Period p = {start, end, os_gettime_ns(), mask, *out_ts};
		{
			std::lock_guard<std::mutex> lock(self->m);
			for (size_t i = 0; i < MAX_AUDIO_MIXES; i++)
				memcpy(self->mix_planes[i], mixes[i].data, sizeof(mixes[i].data));
		}
		// Called without the lock, so a fill that takes long does not block a test that asks for a
		// snapshot.
		bool result = self->fill ? self->fill(start, end, out_ts, mask, mixes) : true;
		{
			std::lock_guard<std::mutex> lock(self->m);
			// Recorded before the callback returns, and so before the output can hand on the
			// samples of that period. Tests that match blocks to periods rely on this order.
			self->periods.push_back(p);
		}
		self->cv.notify_all();
		return result;
	}

	bool wait_periods(size_t n)
	{
		return wait_for(m, cv, [&] { return periods.size() >= n; });
	}
	std::vector<Period> snapshot()
	{
		std::lock_guard<std::mutex> lock(m);
		return periods;
	}
	/* The address of a mix plane as the output's thread last handed it over. */
	uint8_t *plane(size_t mix, size_t channel)
	{
		std::lock_guard<std::mutex> lock(m);
		return reinterpret_cast<uint8_t *>(mix_planes[mix][channel]);
	}
};

// pointers keeps the addresses the input was given, planes the bytes behind them. The bytes are
// copied because the mix buffers are zeroed and refilled for the next period.
struct Block {
	size_t mix;
	uint32_t frames;
	uint64_t timestamp;
	uint8_t *pointers[MAX_AV_PLANES];
	std::vector<std::vector<uint8_t>> planes;
};

/* A connected input: keeps a copy of every block, read in the format it asked for. */
struct Sink {
	// Must match what the input is delivered, converted or not, because the callback computes from
	// it how many bytes and planes to read.
	enum audio_format format;
	enum speaker_layout speakers;
	std::vector<int> *order = nullptr; /* shared call log, for visiting order */
	int id = 0;
	audio_t *disconnect_from = nullptr; /* disconnects itself on its first block */

	std::mutex m;
	std::condition_variable cv;
	std::vector<Block> blocks;

	Sink(enum audio_format f, enum speaker_layout s) : format(f), speakers(s) {}

	static void callback(void *param, size_t mix, struct audio_data *data)
	{
		Sink *self = static_cast<Sink *>(param);
		Block b = {mix, data->frames, data->timestamp, {}, {}};
		memcpy(b.pointers, data->data, sizeof(b.pointers));
		// The size is per plane: frames * 4 for planar stereo float, frames * 8 when interleaved.
		const size_t bytes = get_audio_size(self->format, self->speakers, data->frames);
		for (size_t i = 0; i < get_audio_planes(self->format, self->speakers); i++)
			b.planes.emplace_back(data->data[i], data->data[i] + bytes);
		// No lock is taken: the inputs sharing the log are called on the one audio thread, and the
		// test reads it after the output is closed.
		if (self->order)
			self->order->push_back(self->id);
		// Disconnects from inside the delivery, on the audio thread. The block is stored
		// afterwards, so it still counts.
		if (self->disconnect_from)
			audio_output_disconnect(self->disconnect_from, mix, callback, self);
		{
			std::lock_guard<std::mutex> lock(self->m);
			self->blocks.push_back(std::move(b));
		}
		self->cv.notify_all();
	}

	bool wait_blocks(size_t n)
	{
		return wait_for(m, cv, [&] { return blocks.size() >= n; });
	}
	std::vector<Block> snapshot()
	{
		std::lock_guard<std::mutex> lock(m);
		return blocks;
	}
	size_t count()
	{
		std::lock_guard<std::mutex> lock(m);
		return blocks.size();
	}
};

// index counts samples in the plane, not frames, so channel c of interleaved stereo frame f is at
// f * 2 + c. memcpy avoids reading a T through a byte pointer.
template <typename T> T sample(const Block &b, size_t plane, size_t index)
{
	T v;
	memcpy(&v, b.planes[plane].data() + index * sizeof(T), sizeof(T));
	return v;
}

class AudioOutputTest : public ::testing::Test
{
      protected:
	// Runs before the fixture's members are destroyed, so the output is closed while source and
	// sinks still exist. After an explicit close audio is null, and closing null does nothing.
	void TearDown() override { close_output(); }

	/* Everything the audio thread may touch lives in the fixture, so it outlives the
	 * output even when a test ends early. */
	Sink &sink(enum audio_format format, enum speaker_layout speakers)
	{
		// A deque keeps references to its elements valid when more are appended, so the audio
		// thread and the test can hold on to a Sink.
		return sinks.emplace_back(format, speakers);
	}

	void close_output()
	{
		audio_output_close(audio);
		audio = nullptr;
	}

	void open(enum audio_format format = AUDIO_FORMAT_FLOAT_PLANAR,
		  enum speaker_layout speakers = SPEAKERS_STEREO, uint32_t rate = 48000)
	{
		// source is handed over by address and has to outlive the output. A failed ASSERT below
		// returns from open() but not from the calling test.
		struct audio_output_info info = {"test output",    rate,   format, speakers,
						 Source::callback, &source};
		ASSERT_EQ(audio_output_open(&audio, &info), AUDIO_OUTPUT_SUCCESS);
	}

	bool connect(size_t mix, Sink &sink, const struct audio_convert_info *conversion = nullptr)
	{
		return audio_output_connect(audio, mix, conversion, Sink::callback, &sink);
	}

	Source source;
	std::deque<Sink> sinks;
	std::atomic<bool> flag_a{false}, flag_b{false};
	std::atomic<uint64_t> mark{0};
	std::atomic<int> calls{0};
	std::vector<int> order; /* written on the audio thread only */
	audio_t *audio = nullptr;
};

bool record_noop(void *, uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *)
{
	return true;
}

void sink_noop(void *, size_t, struct audio_data *) {}

} // namespace

TEST(AudioOutputOpen, RefusesInvalidParametersWithoutTouchingTheHandle)
{
	struct Case {
		const char *what;
		const char *name;
		uint32_t rate;
		enum audio_format format;
		int speakers;
		audio_input_callback_t callback;
	};
	// Each row breaks one rule and keeps the rest valid, so a refusal can be put down to the field
	// named in what.
	const Case cases[] = {
	    {"unknown format", "a", 48000, AUDIO_FORMAT_UNKNOWN, SPEAKERS_STEREO, record_noop},
	    {"no name", nullptr, 48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO, record_noop},
	    {"rate 0", "a", 0, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO, record_noop},
	    {"speakers 0", "a", 48000, AUDIO_FORMAT_FLOAT_PLANAR, 0, record_noop},
	    {"speakers negative", "a", 48000, AUDIO_FORMAT_FLOAT_PLANAR, -1, record_noop},
	    {"no input callback", "a", 48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO, nullptr},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		struct audio_output_info info = {
		    c.name, c.rate, c.format, (enum speaker_layout)c.speakers, c.callback, nullptr};
		// An address that is not null and is never dereferenced here: it shows that a refused open
		// leaves the caller's handle as it was.
		audio_t *sentinel = reinterpret_cast<audio_t *>(0x1);
		audio_t *out = sentinel;
		EXPECT_EQ(audio_output_open(&out, &info), AUDIO_OUTPUT_INVALIDPARAM);
		EXPECT_EQ(out, sentinel);
	}

	struct audio_output_info good = {
	    "a", 48000, AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO, record_noop, nullptr};
	audio_t *out = nullptr;
	EXPECT_EQ(audio_output_open(nullptr, &good), AUDIO_OUTPUT_INVALIDPARAM);
	EXPECT_EQ(audio_output_open(&out, nullptr), AUDIO_OUTPUT_INVALIDPARAM);
	EXPECT_EQ(out, nullptr);
}

TEST(AudioOutputOpen, FormatAndLayoutGiveChannelsPlanesAndBlockSize)
{
	struct Case {
		enum audio_format format;
		int speakers;
		size_t channels, planes, block_size;
	};
	// The block size is one frame in one plane: 6 channels * 2 bytes = 12 for interleaved 16-bit
	// 5.1, but 2 for planar 16-bit 7.1. The last row uses a layout value with no channels; opening
	// still succeeds, with 0 channels and 0 planes.
	const Case cases[] = {
	    {AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO, 2, 2, 4},
	    {AUDIO_FORMAT_FLOAT, SPEAKERS_STEREO, 2, 1, 8},
	    {AUDIO_FORMAT_16BIT, SPEAKERS_5POINT1, 6, 1, 12},
	    {AUDIO_FORMAT_16BIT_PLANAR, SPEAKERS_7POINT1, 8, 8, 2},
	    {AUDIO_FORMAT_U8BIT, SPEAKERS_MONO, 1, 1, 1},
	    {AUDIO_FORMAT_32BIT, SPEAKERS_4POINT1, 5, 1, 20},
	    {AUDIO_FORMAT_FLOAT_PLANAR, 7, 0, 0, 4},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(testing::Message()
			     << "format " << c.format << " speakers " << c.speakers);
		static const char name[] = "layout";
		struct audio_output_info info = {
		    name, 44100, c.format, (enum speaker_layout)c.speakers, record_noop, nullptr};
		audio_t *out = nullptr;
		ASSERT_EQ(audio_output_open(&out, &info), AUDIO_OUTPUT_SUCCESS);
		EXPECT_EQ(audio_output_get_channels(out), c.channels);
		EXPECT_EQ(audio_output_get_planes(out), c.planes);
		EXPECT_EQ(audio_output_get_block_size(out), c.block_size);
		EXPECT_EQ(audio_output_get_sample_rate(out), 44100u);
		const struct audio_output_info *copy = audio_output_get_info(out);
		ASSERT_NE(copy, nullptr);
		// The returned info is a separate copy, but the name in it is the caller's pointer, so the
		// string must live as long as the output.
		EXPECT_NE(copy, &info);
		EXPECT_EQ(copy->name, name);
		EXPECT_EQ(copy->format, c.format);
		EXPECT_FALSE(audio_output_active(out));
		audio_output_close(out);
	}

	EXPECT_EQ(audio_output_get_channels(nullptr), 0u);
	EXPECT_EQ(audio_output_get_planes(nullptr), 0u);
	EXPECT_EQ(audio_output_get_block_size(nullptr), 0u);
	EXPECT_EQ(audio_output_get_sample_rate(nullptr), 0u);
	EXPECT_EQ(audio_output_get_info(nullptr), nullptr);
	EXPECT_FALSE(audio_output_active(nullptr));
	audio_output_close(nullptr);
}

TEST_F(AudioOutputTest, ConnectRefusesRepeatsAndBadMixesAndDisconnectKeepsOthers)
{
	open();
	// Just two distinct addresses. An input is the pair of callback and parameter within one mix,
	// so &a may join mixes 0 and 1 but not mix 0 twice.
	int a = 0, b = 0;
	EXPECT_TRUE(audio_output_connect(audio, 0, nullptr, sink_noop, &a));
	EXPECT_FALSE(audio_output_connect(audio, 0, nullptr, sink_noop, &a));
	EXPECT_TRUE(audio_output_connect(audio, 1, nullptr, sink_noop, &a));
	EXPECT_TRUE(audio_output_connect(audio, 0, nullptr, sink_noop, &b));
	EXPECT_FALSE(audio_output_connect(audio, MAX_AUDIO_MIXES, nullptr, sink_noop, &a));
	EXPECT_FALSE(audio_output_connect(nullptr, 0, nullptr, sink_noop, &a));
	EXPECT_TRUE(audio_output_active(audio));

	/* Pairs that are not connected, and a mix past the last, change nothing. */
	audio_output_disconnect(audio, 2, sink_noop, &a);
	audio_output_disconnect(audio, 0, sink_noop, nullptr);
	audio_output_disconnect(audio, MAX_AUDIO_MIXES, sink_noop, &a);
	audio_output_disconnect(nullptr, 0, sink_noop, &a);
	EXPECT_FALSE(audio_output_connect(audio, 0, nullptr, sink_noop, &a));
	EXPECT_FALSE(audio_output_connect(audio, 0, nullptr, sink_noop, &b));

	audio_output_disconnect(audio, 0, sink_noop, &a);
	audio_output_disconnect(audio, 1, sink_noop, &a);
	EXPECT_TRUE(audio_output_active(audio));
	audio_output_disconnect(audio, 0, sink_noop, &b);
	EXPECT_FALSE(audio_output_active(audio));

	/* Once removed, the pair may come back. */
	EXPECT_TRUE(audio_output_connect(audio, 0, nullptr, sink_noop, &a));
}

TEST_F(AudioOutputTest, UnconvertedInputsGetTheClampedMixBuffersThemselves)
{
	struct Value {
		float in, out;
	};
	// The table covers both limits, the nearest floats beyond them and the infinities; values
	// within the limits must come back unchanged.
	static const Value values[] = {
	    {1.5f, 1.0f},     {-1.5f, -1.0f},     {1.0f, 1.0f},         {-1.0f, -1.0f},
	    {0.999f, 0.999f}, {-0.25f, -0.25f},   {1e9f, 1.0f},         {-INFINITY, -1.0f},
	    {INFINITY, 1.0f}, {1.0000001f, 1.0f}, {-1.0000001f, -1.0f}, {0.0f, 0.0f},
	};
	static constexpr size_t n_values = sizeof(values) / sizeof(values[0]);
	static constexpr uint64_t shift = 12345;

	// The table is shifted by one entry in the second plane, so frame 0 holds 1.5 and -1.5 and
	// swapped planes would be noticed.
	source.fill = [&](uint64_t start, uint64_t, uint64_t *out_ts, uint32_t,
			  struct audio_mix_data *mixes) {
		for (size_t plane = 0; plane < 2; plane++)
			for (size_t f = 0; f < AUDIO_OUTPUT_FRAMES; f++)
				mixes[0].data[plane][f] = values[(f + plane) % n_values].in;
		*out_ts = start + shift;
		return true;
	};
	open();

	Sink &plain = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	Sink &zeros = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	Sink &same = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	// A conversion of all zeros asks for nothing, and one that repeats the output's own settings
	// needs nothing, so both inputs should get the mix buffers like the one without a conversion.
	const struct audio_convert_info zero_conversion = {};
	const struct audio_convert_info same_conversion = {48000, AUDIO_FORMAT_FLOAT_PLANAR,
							   SPEAKERS_STEREO};
	ASSERT_TRUE(connect(0, plain));
	ASSERT_TRUE(connect(0, zeros, &zero_conversion));
	ASSERT_TRUE(connect(0, same, &same_conversion));

	ASSERT_TRUE(plain.wait_blocks(2));
	ASSERT_TRUE(zeros.wait_blocks(2));
	ASSERT_TRUE(same.wait_blocks(2));
	/* Blocks first: every block's period is recorded before the block is handed on. */
	std::vector<std::vector<Block>> delivered;
	for (Sink *sink : {&plain, &zeros, &same})
		delivered.push_back(sink->snapshot());
	std::vector<Period> periods = source.snapshot();

	for (const std::vector<Block> &blocks : delivered) {
		for (const Block &b : blocks) {
			EXPECT_EQ(b.mix, 0u);
			EXPECT_EQ(b.frames, (uint32_t)AUDIO_OUTPUT_FRAMES);
			EXPECT_EQ(b.pointers[0], source.plane(0, 0));
			EXPECT_EQ(b.pointers[1], source.plane(0, 1));
			EXPECT_EQ(b.pointers[2], nullptr);
			// Blocks and periods cannot be paired by index, because periods may have run before
			// the inputs were connected, so the timestamp is looked up.
			bool from_a_period = false;
			for (const Period &p : periods)
				from_a_period = from_a_period || b.timestamp == p.start + shift;
			EXPECT_TRUE(from_a_period) << b.timestamp;
			for (size_t plane = 0; plane < 2; plane++)
				for (size_t f = 0; f < AUDIO_OUTPUT_FRAMES; f++)
					ASSERT_EQ(sample<float>(b, plane, f),
						  values[(f + plane) % n_values].out)
					    << "plane " << plane << " frame " << f;
		}
	}
}

TEST_F(AudioOutputTest, MixesAreZeroedEachPeriodAndReachOnlyTheirOwnInputs)
{
	std::atomic<bool> &dirty_on_entry = flag_a;
	std::atomic<bool> &extra_planes_set = flag_b;
	source.fill = [&](uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *mixes) {
		// All mixes are written, also those with no input, so leftovers in a buffer would show in
		// the next period. Mix i gets (i + 1) / 10: 0.1 for mix 0 and 0.5 for mix 4.
		for (size_t i = 0; i < MAX_AUDIO_MIXES; i++) {
			for (size_t plane = 0; plane < MAX_AV_PLANES; plane++) {
				if (plane >= 2) {
					extra_planes_set = extra_planes_set || mixes[i].data[plane];
					continue;
				}
				for (size_t f = 0; f < AUDIO_OUTPUT_FRAMES; f++) {
					dirty_on_entry =
					    dirty_on_entry || mixes[i].data[plane][f] != 0.0f;
					mixes[i].data[plane][f] = (float)(i + 1) / 10.0f;
				}
			}
		}
		return true;
	};
	open();

	Sink &first = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	Sink &fifth = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	ASSERT_TRUE(connect(0, first));
	ASSERT_TRUE(connect(4, fifth));
	ASSERT_TRUE(first.wait_blocks(3));
	ASSERT_TRUE(fifth.wait_blocks(3));

	EXPECT_FALSE(dirty_on_entry);
	EXPECT_FALSE(extra_planes_set);
	for (const Block &b : first.snapshot()) {
		EXPECT_EQ(b.mix, 0u);
		EXPECT_EQ(sample<float>(b, 1, 1000), 0.1f);
	}
	for (const Block &b : fifth.snapshot()) {
		EXPECT_EQ(b.mix, 4u);
		EXPECT_EQ(sample<float>(b, 0, 7), 0.5f);
	}

	std::vector<Period> periods = source.snapshot();
	// The last period is used because the first ones may have run before both inputs were
	// connected. Bits 0 and 4 make 17.
	EXPECT_EQ(periods.back().mask, (1u << 0) | (1u << 4));
	for (const Period &p : periods)
		EXPECT_EQ(p.out_ts_on_entry, p.start);
}

TEST_F(AudioOutputTest, InputsOfAMixAreVisitedLastConnectedFirst)
{
	open();
	Sink &a = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	Sink &b = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	Sink &c = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	Sink *sinks[] = {&a, &b, &c};
	for (int i = 0; i < 3; i++) {
		sinks[i]->id = i;
		sinks[i]->order = &order;
	}
	ASSERT_TRUE(connect(2, a) && connect(2, b) && connect(2, c));
	ASSERT_TRUE(a.wait_blocks(3));
	// Closing ends the audio thread's writes, so order can be read without a lock.
	close_output();

	/* From the first period that saw c, the last connected, each period visits c, b, a. */
	size_t first_full = 0;
	// Entries before the first 2 come from periods in which c was not yet connected, such as 0
	// alone or 1, 0.
	while (first_full < order.size() && order[first_full] != 2)
		first_full++;
	ASSERT_GE(order.size(), first_full + 6);
	ASSERT_EQ((order.size() - first_full) % 3, 0u);
	for (size_t i = first_full; i < order.size(); i += 3) {
		EXPECT_EQ(order[i], 2);
		EXPECT_EQ(order[i + 1], 1);
		EXPECT_EQ(order[i + 2], 0);
	}
}

TEST_F(AudioOutputTest, RefusedPeriodDeliversToNoInput)
{
	source.fill = [](uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *) {
		return false;
	};
	open();
	Sink &input = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	ASSERT_TRUE(connect(0, input));
	size_t before = source.snapshot().size();
	/* A delivery would happen on the audio thread before the next period's callback. */
	ASSERT_TRUE(source.wait_periods(before + 3));
	EXPECT_EQ(input.count(), 0u);
}

TEST_F(AudioOutputTest, InterleavedOutputClampsEveryChannelOfItsOnePlane)
{
	const size_t floats = AUDIO_OUTPUT_FRAMES * 2;
	std::atomic<bool> &second_plane_set = flag_a;
	source.fill = [&](uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *mixes) {
		second_plane_set = second_plane_set || mixes[0].data[1];
		// The two channels have opposite signs: 3 must become 1 and -3 must become -1 over all 2 *
		// AUDIO_OUTPUT_FRAMES samples, not just the first half.
		for (size_t i = 0; i < floats; i++)
			mixes[0].data[0][i] = (i % 2) ? -3.0f : 3.0f;
		return true;
	};
	open(AUDIO_FORMAT_FLOAT, SPEAKERS_STEREO);
	Sink &input = sink(AUDIO_FORMAT_FLOAT, SPEAKERS_STEREO);
	ASSERT_TRUE(connect(0, input));
	ASSERT_TRUE(input.wait_blocks(2));
	EXPECT_FALSE(second_plane_set);
	for (const Block &b : input.snapshot()) {
		ASSERT_EQ(b.planes.size(), 1u);
		ASSERT_EQ(b.planes[0].size(), floats * sizeof(float));
		for (size_t i = 0; i < floats; i++)
			ASSERT_EQ(sample<float>(b, 0, i), (i % 2) ? -1.0f : 1.0f) << i;
	}
}

TEST_F(AudioOutputTest, ConvertedInputsGetResampledBlocksDatedBackByTheDelay)
{
	source.fill = [](uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *mixes) {
		// Constant signals stay constant through a resampler once its filter has filled, so the
		// converted values can be predicted.
		for (size_t f = 0; f < AUDIO_OUTPUT_FRAMES; f++) {
			mixes[1].data[0][f] = 0.5f;
			mixes[1].data[1][f] = -0.25f;
		}
		return true;
	};
	open();

	/* Format only: same rate, so the blocks line up with the periods. */
	Sink &s16 = sink(AUDIO_FORMAT_16BIT, SPEAKERS_STEREO);
	// Rate 0 and SPEAKERS_UNKNOWN keep the output's own 48000 and stereo.
	const struct audio_convert_info to_s16 = {0, AUDIO_FORMAT_16BIT, SPEAKERS_UNKNOWN};
	/* Rate, format and layout. */
	Sink &mono = sink(AUDIO_FORMAT_32BIT_PLANAR, SPEAKERS_MONO);
	const struct audio_convert_info to_mono = {44100, AUDIO_FORMAT_32BIT_PLANAR, SPEAKERS_MONO};
	ASSERT_TRUE(connect(1, s16, &to_s16));
	ASSERT_TRUE(connect(1, mono, &to_mono));

	const size_t n = 12;
	ASSERT_TRUE(s16.wait_blocks(n));
	ASSERT_TRUE(mono.wait_blocks(n));
	const std::vector<Block> s16_blocks = s16.snapshot();
	std::vector<Period> periods = source.snapshot();

	for (const Block &b : s16_blocks) {
		ASSERT_EQ(b.frames, (uint32_t)AUDIO_OUTPUT_FRAMES);
		EXPECT_NE(b.pointers[0], source.plane(1, 0));
		bool on_a_period = false;
		for (const Period &p : periods)
			on_a_period = on_a_period || b.timestamp == p.start;
		EXPECT_TRUE(on_a_period);
		for (uint32_t f = 0; f < b.frames; f++) {
			// Full scale is 32768, so 0.5 becomes 16384 and -0.25 becomes -8192.
			ASSERT_EQ(sample<int16_t>(b, 0, f * 2), 16384) << f;
			ASSERT_EQ(sample<int16_t>(b, 0, f * 2 + 1), -8192) << f;
		}
	}

	std::vector<Block> blocks = mono.snapshot();
	uint64_t frames = 0;
	// Just the first n blocks are counted, since mono may have received more by now.
	for (size_t i = 0; i < n; i++)
		frames += blocks[i].frames;
	const uint64_t expected = n * AUDIO_OUTPUT_FRAMES * 44100 / 48000;
	// At most 44100 / 48000 of the input frames can have come out; up to 64 may still be held back
	// in the resampler.
	EXPECT_LE(frames, expected);
	EXPECT_GE(frames + 64, expected);
	/* Both channels of (0.5, -0.25) reach mono with one gain, once the filter has filled;
	 * the gain (between -6 and -3 dB) is libswresample's choice. */
	const Block &late = blocks[n - 1];
	// Dividing by 2^31 turns the sample into the range -1 to 1. The channels add up to 0.25, so a
	// gain of 0.5 would give 0.125 there.
	const double gain = sample<int32_t>(late, 0, late.frames / 2) / 2147483648.0 / (0.5 - 0.25);
	EXPECT_GE(gain, 0.5 - 1e-4);
	EXPECT_LE(gain, 0.70711);
	// The delay moves a timestamp to before the start of a period, by less than 2 ms. The first
	// block is left out of the check.
	for (size_t i = 1; i < n; i++) {
		bool before_a_period = false;
		for (const Period &p : periods)
			before_a_period =
			    before_a_period || (blocks[i].timestamp < p.start &&
						p.start - blocks[i].timestamp < 2000000);
		EXPECT_TRUE(before_a_period) << "block " << i;
	}
}

TEST_F(AudioOutputTest, InputWhoseResamplerCannotBeMadeIsNotAdded)
{
	/* Installed before the thread starts and kept until it is gone. */
	LogCapture log;
	open();
	Sink &input = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	// Layout value 7 has no channels, so no resampler can be made for it, while the different rate
	// and format call for one.
	const struct audio_convert_info bad = {44100, AUDIO_FORMAT_FLOAT, (enum speaker_layout)7};
	EXPECT_FALSE(connect(3, input, &bad));
	EXPECT_TRUE(log.has(LOG_ERROR, "audio_input_init: Failed to create resampler"));
	EXPECT_FALSE(audio_output_active(audio));
	/* Not kept half-connected: a good request for the same pair still succeeds. */
	EXPECT_TRUE(connect(3, input));
	// log is a local and would be gone before TearDown runs, so the output is closed here.
	close_output();
}

TEST_F(AudioOutputTest, InputMayDisconnectItselfFromItsCallback)
{
	open();
	Sink &once = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	Sink &stays = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	Sink &later = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	once.disconnect_from = audio;
	// Inputs are visited last connected first, so the order is later, once, stays. Removing once
	// in the middle of the walk must not make stays miss its block.
	ASSERT_TRUE(connect(0, stays));
	ASSERT_TRUE(connect(0, once));
	ASSERT_TRUE(connect(0, later));
	ASSERT_TRUE(stays.wait_blocks(4));
	ASSERT_TRUE(later.wait_blocks(4));
	EXPECT_EQ(once.count(), 1u);
	EXPECT_FALSE(connect(0, stays));
	EXPECT_TRUE(connect(0, once));
}

TEST_F(AudioOutputTest, PeriodsStayConsecutiveAndCatchUpAfterAStall)
{
	const uint64_t rate = 48000;
	const uint64_t stall_ns = 150000000;
	std::atomic<uint64_t> &stall_end = mark;
	source.fill = [&](uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *) {
		// The third call, index 2 in periods, sleeps for 150 ms and holds up the audio thread.
		if (++calls == 3) {
			std::this_thread::sleep_for(std::chrono::nanoseconds(stall_ns));
			stall_end = os_gettime_ns();
		}
		return true;
	};
	open(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO, (uint32_t)rate);
	ASSERT_TRUE(source.wait_periods(20));
	std::vector<Period> periods = source.snapshot();

	const uint64_t origin = periods[0].start;
	for (size_t k = 0; k < periods.size(); k++) {
		// Ends are computed from the origin and the total frame count, so the rounding of one
		// period does not add up over many. The 128-bit product leaves room before the division.
		const uint64_t end =
		    origin + (uint64_t)((unsigned __int128)(k + 1) * AUDIO_OUTPUT_FRAMES *
					1000000000ULL / rate);
		EXPECT_EQ(periods[k].end, end) << "period " << k;
		if (k > 0) {
			EXPECT_EQ(periods[k].start, periods[k - 1].end) << "period " << k;
		}
		/* A period runs once its start has passed. */
		EXPECT_GE(periods[k].called_at, periods[k].start) << "period " << k;
	}

	/* Every period that fell due during the stall ran once it was over. */
	const uint64_t period_ns = AUDIO_OUTPUT_FRAMES * 1000000000ULL / rate;
	size_t overdue = 0;
	// Starts after the stalled period, index 2, and counts those that were due by the end of the
	// stall but ran after it.
	for (size_t k = 3; k < periods.size(); k++)
		if (periods[k].start <= stall_end && periods[k].called_at >= stall_end)
			overdue++;
	EXPECT_GE(overdue, (size_t)(stall_ns / period_ns));
}

TEST_F(AudioOutputTest, CloseFreesEveryInputAndResampler)
{
	// Taken before open, so whatever open and connect allocate must be given back by close.
	const long before = bnum_allocs();
	open();
	Sink &a = sink(AUDIO_FORMAT_16BIT, SPEAKERS_5POINT1);
	Sink &b = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	Sink &c = sink(AUDIO_FORMAT_FLOAT_PLANAR, SPEAKERS_STEREO);
	const struct audio_convert_info surround = {32000, AUDIO_FORMAT_16BIT, SPEAKERS_5POINT1};
	ASSERT_TRUE(connect(0, a, &surround));
	// The same sink on two mixes makes two separate inputs that both ask for a conversion, and
	// both must be freed.
	ASSERT_TRUE(connect(5, a, &surround));
	ASSERT_TRUE(connect(5, b));
	ASSERT_TRUE(connect(2, c));
	ASSERT_TRUE(a.wait_blocks(4));
	close_output();
	EXPECT_EQ(bnum_allocs(), before);
}
