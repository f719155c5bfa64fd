// The GPU encode path over the recording graphics backend: the pool, the thread working
// one frame behind, repeated frames, the keyed-mutex protocol across two encoders, and
// teardown when the last encoder leaves.
#include "outputs-test.h"
#include "zub-gpu-encode.h"
#include "graphics/recording-backend.h"
#include "thread-sanitizer.h"

#include <dlfcn.h>

#include <initializer_list>

namespace
{

/* The core's GPU encoders and its active count, read as the encode thread changes them:
 * the list under its lock, the count atomically. */
std::pair<size_t, int> gpu_encoders_now()
{
	pthread_mutex_lock(&zub->video.gpu_encoder_mutex);
	const size_t listed = zub->video.gpu_encoders.num;
	pthread_mutex_unlock(&zub->video.gpu_encoder_mutex);
	return {listed, __atomic_load_n(&zub->video.gpu_encoder_active, __ATOMIC_ACQUIRE)};
}

std::vector<std::pair<uint64_t, uint64_t>> keys_of(zub_encoder_t *encoder)
{
	return static_cast<TextureEncoderState *>(zub_obj_get_data(encoder))->snapshot();
}

class GpuEncodeTest : public OutputsTest
{
      protected:
	void SetUp() override
	{
		OutputsTest::SetUp();
		backend_ = dlopen(OUTPUTS_REC_BACKEND ".so", RTLD_NOW | RTLD_LOCAL);
		ASSERT_NE(backend_, nullptr) << dlerror();
		auto reset = reinterpret_cast<rec_reset_func>(dlsym(backend_, "rec_reset"));
		control_ = reinterpret_cast<rec_control_func>(dlsym(backend_, "rec_get_control"));
		live_ =
		    reinterpret_cast<rec_live_objects_func>(dlsym(backend_, "rec_live_objects"));
		count_ = reinterpret_cast<rec_count_func>(dlsym(backend_, "rec_count"));
		line_ = reinterpret_cast<rec_line_func>(dlsym(backend_, "rec_line"));
		auto control = control_;
		reset();
		control()->native_nv12 = true;
		control()->recording = false;
		ASSERT_EQ(gs_create(&graphics_, OUTPUTS_REC_BACKEND ".dll", 0), 0);

		open_video();
		gs_enter_context(graphics_);
		ASSERT_TRUE(gs_texture_create_nv12(&zub->video.convert_textures_encode[0],
						   &zub->video.convert_textures_encode[1], 64, 36,
						   GS_RENDER_TARGET | GS_SHARED_KM_TEX));
		gs_leave_context();
		zub->video.graphics = graphics_;
		zub->video.video = video_;
		zub->video.using_nv12_tex = true;
	}

	void TearDown() override
	{
		/* The core's video free does this before its graphics go; this fixture takes
		 * its graphics back first, so a thread left to be joined is joined here. */
		zub_gpu_encode_free_idle(&zub->video);
		EXPECT_FALSE(zub->video.gpu_encode_thread_initialized);
		zub->video.graphics = nullptr;
		zub->video.video = nullptr;
		gs_enter_context(graphics_);
		gs_texture_destroy(zub->video.convert_textures_encode[0]);
		gs_texture_destroy(zub->video.convert_textures_encode[1]);
		gs_leave_context();
		gs_destroy(graphics_);
		OutputsTest::TearDown();
		dlclose(backend_);
	}

	/* An encoder whose second frame fails inside its encode call, on the encode thread. */
	zub_encoder_t *failing_encoder(const char *name)
	{
		zub_data_t *settings = zub_data_create();
		zub_data_set_int(settings, "fail_at", 2);
		zub_encoder_t *encoder = texture_encoder(name, settings);
		zub_data_release(settings);
		return encoder;
	}

	/* Frames first .. first + count - 1 of a 30 fps clock, each as converted once. */
	void queue_frames(int first, int count)
	{
		const uint64_t interval = 1000000000ULL / 30;
		for (int i = first; i < first + count; i++)
			queue((1000 + i) * interval, 1);
	}

	/* Stops the outputs (an ended one stays as it is), waits for their end, checks that the
	 * last encoder to leave took the thread and the pool with it, and lets the outputs and
	 * the encoders go. */
	void end_and_release(std::initializer_list<zub_output_t *> outputs,
			     std::initializer_list<zub_encoder_t *> encoders,
			     unsigned long live_before)
	{
		for (zub_output_t *out : outputs)
			zub_output_stop(out);
		ASSERT_TRUE(wait_until([&] {
			for (zub_output_t *out : outputs)
				if (zub_output_active(out))
					return false;
			return true;
		}));
		EXPECT_FALSE(zub->video.gpu_encode_thread_initialized);
		EXPECT_EQ(live_(), live_before);
		for (zub_output_t *out : outputs)
			zub_output_release(out);
		for (zub_encoder_t *encoder : encoders)
			zub_encoder_release(encoder);
	}

	/* What the graphics thread does after converting a frame. */
	void queue(uint64_t ts, int count)
	{
		gs_enter_context(graphics_);
		pthread_mutex_lock(&zub->video.gpu_encoder_mutex);
		gpu_encode_queue_frame(false, ts, count);
		pthread_mutex_unlock(&zub->video.gpu_encoder_mutex);
		gs_leave_context();
	}

	zub_encoder_t *texture_encoder(const char *name, zub_data_t *settings = nullptr)
	{
		zub_encoder_t *encoder =
		    zub_video_encoder_create("test_texture_video", name, settings, nullptr);
		zub_encoder_set_video(encoder, video_);
		return encoder;
	}

	/* Journal lines that start with call and end with tail. */
	int journal_count(const std::string &call, const std::string &tail = ")")
	{
		int n = 0;
		for (size_t i = 0; i < count_(); i++) {
			const std::string line = line_(i);
			n += line.rfind(call, 0) == 0 && line.size() >= tail.size() &&
			     line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
		}
		return n;
	}

	void *backend_ = nullptr;
	rec_control_func control_ = nullptr;
	rec_count_func count_ = nullptr;
	rec_line_func line_ = nullptr;
	rec_live_objects_func live_ = nullptr;
	graphics_t *graphics_ = nullptr;
};

} // namespace

TEST_F(GpuEncodeTest, TwoEncodersShareEachFrameThroughTheKeyedMutex)
{
	const unsigned long live_before = live_();
	zub_encoder_t *a = texture_encoder("a");
	zub_encoder_t *b = texture_encoder("b");
	zub_output_t *out_a = encoded_video_output("oa", a);
	zub_output_t *out_b = encoded_video_output("ob", b);
	ASSERT_TRUE(zub_output_start(out_a));
	ASSERT_TRUE(zub_output_start(out_b));
	EXPECT_TRUE(a->gpu_attached);
	EXPECT_EQ(gpu_encoders_now().first, 2u);
	EXPECT_EQ(live_(), live_before + 6) << "a pool of three texture pairs";

	const uint64_t interval = 1000000000ULL / 30;
	const uint64_t t0 = 1000 * interval;

	/* The first frame waits in the queue until the second is posted. */
	queue(t0, 1);
	queue(t0 + interval, 1);
	ASSERT_TRUE(wait_until([&] { return keys_of(b).size() == 1; }));
	EXPECT_EQ(keys_of(a).size(), 1u);

	/* The render side released the texture with key 1; a takes it with 1 and hands it on
	 * with 2, b, the last, hands it back to the render side with 0. */
	using Keys = std::pair<uint64_t, uint64_t>;
	EXPECT_EQ(keys_of(a)[0], Keys(1, 2));
	EXPECT_EQ(keys_of(b)[0], Keys(2, 0));

	/* A frame shown for three intervals while one frame is queued: the queued record is
	 * repeated, so the thread encodes it three times, two of them counted as skipped. */
	queue(t0 + 2 * interval, 3);
	ASSERT_TRUE(wait_until([&] { return keys_of(b).size() == 4; }));
	ASSERT_TRUE(wait_until([&] { return state_of(out_a)->count() == 4; }));
	auto packets = state_of(out_a)->snapshot();
	for (size_t i = 0; i < packets.size(); i++)
		EXPECT_EQ(packets[i].pts, (int64_t)i);
	EXPECT_EQ(video_output_get_skipped_frames(video_), 2u);
	EXPECT_EQ(video_output_get_total_frames(video_), 4u);

	/* The last encoder to leave stops the thread and frees the pool. */
	end_and_release({out_a, out_b}, {a, b}, live_before);
	EXPECT_EQ(gpu_encoders_now(), std::make_pair(size_t(0), 0));
}

TEST_F(GpuEncodeTest, AFailedPoolLeavesNothingAttached)
{
	auto control = reinterpret_cast<rec_control_func>(dlsym(backend_, "rec_get_control"));
	const unsigned long live_before = live_();
	/* Plain texture pairs, the second of which fails half-way. */
	control()->native_nv12 = false;
	control()->texture_failures_at = (int)control()->texture_creates + 3;

	zub_encoder_t *a = texture_encoder("a");
	zub_output_t *out = encoded_video_output("o", a);
	ASSERT_TRUE(zub_output_start(out)) << "the output runs; the encoder gets no frames";
	EXPECT_FALSE(a->gpu_attached);
	EXPECT_EQ(gpu_encoders_now(), std::make_pair(size_t(0), 0));
	EXPECT_EQ(live_(), live_before) << "the pair made before the failure was freed";

	zub_output_stop(out);
	ASSERT_TRUE(wait_until([&] { return !zub_output_active(out); }));
	zub_output_release(out);
	zub_encoder_release(a);
}

TEST_F(GpuEncodeTest, AnEncoderFailingOnTheEncodeThreadLeavesWithoutWaitingForItself)
{
	const unsigned long live_before = live_();
	zub_encoder_t *a = failing_encoder("a");
	zub_output_t *out = encoded_video_output("o", a);
	SignalCounter signals(out, {"stop", "deactivate"});
	ASSERT_TRUE(zub_output_start(out));

	queue_frames(0, 3);

	/* The failure detaches the encoder from the encode thread itself; the thread ends
	 * after that frame and is left, with its pool, to the next one to touch the path. */
	ASSERT_TRUE(wait_until([&] {
		std::lock_guard<std::mutex> lock(state_of(out)->mutex);
		return signals.count("deactivate") == 1 && signals.count("stop") == 1 &&
		       state_of(out)->null_packets == 1 && !zub_output_active(out);
	}));
	EXPECT_TRUE(log.has(LOG_ERROR, "Error encoding with encoder 'a'"));
	EXPECT_EQ(gpu_encoders_now(), std::make_pair(size_t(0), 0));
	EXPECT_EQ(state_of(out)->count(), 1u);

	/* What the video's free does before the frame path and the graphics go. */
	zub_gpu_encode_free_idle(&zub->video);
	EXPECT_FALSE(zub->video.gpu_encode_thread_initialized);
	EXPECT_EQ(zub->video.gpu_encode_inactive, nullptr);
	EXPECT_EQ(live_(), live_before);

	zub_output_release(out);
	zub_encoder_release(a);
}

TEST_F(GpuEncodeTest, AnEncoderAddedRightAfterOneFailedOnTheThreadGetsAPathOfItsOwn)
{
#if defined(UNDER_THREAD_SANITIZER)
	/* The test holds the graphics context while b's start takes the encoder list lock,
	 * the reverse of the order the core keeps: ThreadSanitizer reports the cycle the
	 * test itself makes. */
	GTEST_SKIP() << "holds locks in an order the core never takes";
#endif
	const unsigned long live_before = live_();
	zub_encoder_t *a = failing_encoder("a");
	zub_output_t *out_a = encoded_video_output("oa", a);
	zub_encoder_t *b = texture_encoder("b");
	zub_output_t *out_b = encoded_video_output("ob", b);
	ASSERT_TRUE(zub_output_start(out_a));

	/* Holding a's start and stop lock keeps its output's stop from detaching it, so the
	 * encode thread itself does; holding the graphics context keeps anything that thread
	 * might still do under it from running before b is attached. */
	pthread_mutex_lock(&a->init_mutex);
	gs_enter_context(graphics_);
	queue_frames(0, 3);
	const bool detached = wait_until([&] {
		pthread_mutex_lock(&zub->video.gpu_encoder_mutex);
		const bool none = zub->video.gpu_encoders.num == 0;
		pthread_mutex_unlock(&zub->video.gpu_encoder_mutex);
		return none;
	});
	const bool started = detached && zub_output_start(out_b);
	gs_leave_context();
	pthread_mutex_unlock(&a->init_mutex);
	ASSERT_TRUE(detached);
	ASSERT_TRUE(started);
	EXPECT_TRUE(b->gpu_attached);
	EXPECT_EQ(live_(), live_before + 6) << "one pool of three texture pairs, the old one freed";

	/* The new thread, working one frame behind, encodes through b alone. */
	queue_frames(3, 3);
	ASSERT_TRUE(wait_until([&] { return state_of(out_b)->count() == 2; }));
	using Keys = std::pair<uint64_t, uint64_t>;
	EXPECT_EQ(keys_of(b), (std::vector<Keys>{{1, 0}, {1, 0}}));
	EXPECT_EQ(state_of(out_a)->count(), 1u);

	end_and_release({out_a, out_b}, {a, b}, live_before);
}

TEST_F(GpuEncodeTest, ThePoolFollowsTheOutputFormat)
{
	struct Case {
		enum video_format format;
		const char *made;
		const char *not_made;
	} cases[] = {
	    {VIDEO_FORMAT_NV12, "device_texture_create_nv12(", "device_texture_create_p010("},
	    {VIDEO_FORMAT_P010, "device_texture_create_p010(", "device_texture_create_nv12("},
	};
	auto reset = reinterpret_cast<rec_reset_func>(dlsym(backend_, "rec_reset"));
	for (const Case &c : cases) {
		SCOPED_TRACE(c.made);
		open_video(64, 36, 30, c.format);
		zub->video.video = video_;
		rec_control saved = *control_();
		reset();
		*control_() = saved;
		control_()->recording = true;

		zub_encoder_t *a = texture_encoder("a");
		zub_output_t *out = encoded_video_output("o", a);
		ASSERT_TRUE(zub_output_start(out));
		/* Three pairs at the output size, render targets shared with a keyed mutex. */
		EXPECT_EQ(journal_count(c.made, ", 64, 36, 68)"), 3);
		EXPECT_EQ(journal_count(c.not_made), 0);

		zub_output_stop(out);
		ASSERT_TRUE(wait_until([&] { return !zub_output_active(out); }));
		zub_output_release(out);
		zub_encoder_release(a);
		control_()->recording = false;
	}
}
