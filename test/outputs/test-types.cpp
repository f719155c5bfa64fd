// The test encoder, output and service types of the output tests, and the fixture.
#include "outputs-test.h"

#include <cstring>

/* ---------------------------------------------------------------------------------------
 * Null encoders */

namespace
{

// Supplies small encoders, recording outputs and a service that tests steer through settings, and
// the fixture that joins them into pipelines. Encoders fill tiny packets, output callbacks store
// what reaches them in a TestOutputState under its mutex, and tests read that through count and
// snapshot. SignalCounter does the same for an output's signals. SetUp has to start the core
// before it registers the types, and TearDown shuts the core down before it closes the video and
// audio outputs.
struct NullEncoder {
	zub_encoder_t *encoder;
	int keyint;
	// Number of the encode call that fails, counted from 1. With 0 no call fails, because calls is
	// raised before it is compared.
	int fail_at;
	int calls = 0;
	// Counts only the frames that were encoded; a refused call raises calls but not this.
	int64_t frames = 0;
	// null_sei hands out a pointer into this string, so it must stay unchanged while the encoder
	// lives.
	std::string type_sei;
	// Backs packet->data after null_encode has returned; the next call overwrites it.
	uint8_t bytes[6];
};

void *null_create(zub_data_t *settings, zub_encoder_t *encoder)
{
	// Sets the error text before returning null, so a test can follow both the failure and its
	// message.
	if (zub_data_get_bool(settings, "fail_create")) {
		zub_encoder_set_last_error(encoder, "test encoder refused to start");
		return nullptr;
	}
	NullEncoder *enc = new NullEncoder();
	enc->encoder = encoder;
	enc->keyint = (int)zub_data_get_int(settings, "keyint");
	enc->fail_at = (int)zub_data_get_int(settings, "fail_at");
	enc->type_sei = zub_data_get_string(settings, "type_sei");
	return enc;
}

void null_destroy(void *data)
{
	delete static_cast<NullEncoder *>(data);
}

void null_defaults(zub_data_t *settings)
{
	// An interval of 1 makes each video frame a keyframe unless a test asks for more.
	zub_data_set_default_int(settings, "keyint", 1);
}

bool null_encode(void *data, struct encoder_frame *frame, struct encoder_packet *packet,
		 bool *received)
{
	NullEncoder *enc = static_cast<NullEncoder *>(data);
	// Fails exactly one call: with fail_at 3, calls 1 and 2 succeed, the third is refused and the
	// fourth succeeds again.
	if (++enc->calls == enc->fail_at)
		return false;

	// The video and audio types share this function, so the kind of packet is worked out here.
	const bool video =
	    packet->tb_den != 0 && zub_encoder_get_type(enc->encoder) == ZUB_ENCODER_VIDEO;
	// Audio packets all count as keyframes. For video with keyint 3, frames 0, 3 and 6 are keys
	// and the ones between are not.
	const bool key = !video || enc->keyint <= 1 || enc->frames % enc->keyint == 0;
	// An Annex-B start code, a NAL header for an IDR (0x65) or non-IDR (0x41) slice, then the low
	// byte of the frame number. That byte lets a test tell packets apart, but it wraps: frame 256
	// carries 0 again.
	const uint8_t bytes[6] = {
	    0, 0, 0, 1, (uint8_t)(key ? 0x65 : 0x41), (uint8_t)(enc->frames & 0xff)};
	memcpy(enc->bytes, bytes, sizeof(bytes));
	enc->frames++;

	packet->data = enc->bytes;
	packet->size = sizeof(enc->bytes);
	packet->pts = frame->pts;
	// Nothing is reordered, so decode and presentation times are the same.
	packet->dts = frame->pts;
	packet->type = video ? ZUB_ENCODER_VIDEO : ZUB_ENCODER_AUDIO;
	packet->keyframe = key;
	*received = true;
	return true;
}

bool null_sei(void *data, uint8_t **sei, size_t *size)
{
	NullEncoder *enc = static_cast<NullEncoder *>(data);
	// False means that there is no SEI to offer, which is the case unless the type_sei setting has
	// text.
	if (enc->type_sei.empty())
		return false;
	*sei = reinterpret_cast<uint8_t *>(enc->type_sei.data());
	*size = enc->type_sei.size();
	return true;
}

size_t null_frame_size(void *)
{
	return 1024;
}

const char *video_name(void *)
{
	return "Test video";
}

const char *audio_name(void *)
{
	return "Test audio";
}

/* A shared-texture encoder: notes each call; the packet carries the pts. */
void *texture_create(zub_data_t *settings, zub_encoder_t *)
{
	TextureEncoderState *enc = new TextureEncoderState();
	enc->fail_at = (int)zub_data_get_int(settings, "fail_at");
	return enc;
}

void texture_destroy(void *data)
{
	delete static_cast<TextureEncoderState *>(data);
}

bool texture_encode(void *data, uint32_t, int64_t pts, uint64_t lock_key, uint64_t *next_key,
		    struct encoder_packet *packet, bool *received)
{
	TextureEncoderState *enc = static_cast<TextureEncoderState *>(data);
	{
		std::lock_guard<std::mutex> lock(enc->mutex);
		// Logged before the failure test, so a refused call is recorded too and the length of keys
		// serves as the call counter: fail_at 2 refuses the second call. The next key is noted as
		// it came in and is not changed here.
		enc->keys.emplace_back(lock_key, *next_key);
		if ((int)enc->keys.size() == enc->fail_at)
			return false;
	}
	packet->data = enc->bytes;
	packet->size = sizeof(enc->bytes);
	packet->pts = packet->dts = pts;
	packet->type = ZUB_ENCODER_VIDEO;
	packet->keyframe = true;
	*received = true;
	return true;
}

/* ---------------------------------------------------------------------------------------
 * Recording outputs */

void *output_create(zub_data_t *settings, zub_output_t *output)
{
	TestOutputState *state = new TestOutputState();
	state->output = output;
	// Handed to zub_output_begin_data_capture in output_start, so a test can choose the flags of
	// the capture.
	state->begin_flags = (uint32_t)zub_data_get_int(settings, "begin_flags");
	return state;
}

void output_destroy(void *data)
{
	delete static_cast<TestOutputState *>(data);
}

bool output_start(void *data)
{
	TestOutputState *state = static_cast<TestOutputState *>(data);
	if (!zub_output_can_begin_data_capture(state->output, 0))
		return false;
	// Raw outputs have no encoders to initialize and go straight on to the capture.
	if ((zub_output_get_flags(state->output) & ZUB_OUTPUT_ENCODED) &&
	    !zub_output_initialize_encoders(state->output, 0))
		return false;
	// Set before the capture begins, so it already reads true if a callback runs before that call
	// returns.
	state->started = true;
	return zub_output_begin_data_capture(state->output, state->begin_flags);
}

void output_stop(void *data, uint64_t)
{
	TestOutputState *state = static_cast<TestOutputState *>(data);
	state->started = false;
	zub_output_end_data_capture(state->output);
}

void output_packet(void *data, struct encoder_packet *packet)
{
	TestOutputState *state = static_cast<TestOutputState *>(data);
	std::lock_guard<std::mutex> lock(state->mutex);
	// Null packets are counted apart, so packets holds only real ones.
	if (!packet) {
		state->null_packets++;
		return;
	}
	// One counter for all outputs, so arrival numbers give the order of packets across them: 0 and
	// 2 in one state with 1 in another means that they alternated. It is atomic because each
	// state's mutex guards that state alone.
	static std::atomic<uint64_t> arrivals{0};
	struct encoder_packet copy;
	// The encoder's buffer is reused for the next frame, so the state keeps a duplicate, which its
	// destructor releases.
	zub_duplicate_encoder_packet(&copy, packet);
	state->packets.push_back(copy);
	// Pushed under the same lock as the packet, so arrival[i] belongs to packets[i].
	state->arrival.push_back(arrivals++);
}

void output_raw_video(void *data, struct video_data *)
{
	TestOutputState *state = static_cast<TestOutputState *>(data);
	std::lock_guard<std::mutex> lock(state->mutex);
	state->raw_frames++;
}

void output_raw_audio2(void *data, size_t mix, struct audio_data *frames)
{
	TestOutputState *state = static_cast<TestOutputState *>(data);
	std::lock_guard<std::mutex> lock(state->mutex);
	struct audio_data copy = *frames;
	// The samples belong to the caller and are not kept. Clearing the plane pointers stops a test
	// from following them after the callback; the other fields remain usable.
	memset(copy.data, 0, sizeof(copy.data));
	state->raw_audio.emplace_back(mix, copy);
}

const char *output_name(void *)
{
	return "Test output";
}

/* ---------------------------------------------------------------------------------------
 * Service */

struct TestService {
	bool refuse;
};

void *service_create(zub_data_t *settings, zub_service_t *)
{
	// Tests two separate failures: fail_create stops the service from being made, while refuse
	// lets it exist and fails service_initialize.
	if (zub_data_get_bool(settings, "fail_create"))
		return nullptr;
	return new TestService{zub_data_get_bool(settings, "refuse")};
}

void service_destroy(void *data)
{
	delete static_cast<TestService *>(data);
}

bool service_initialize(void *data, zub_output_t *)
{
	return !static_cast<TestService *>(data)->refuse;
}

const char *service_url(void *)
{
	return "rtmp://127.0.0.1/live";
}

void service_max_bitrate(void *, int *video, int *audio)
{
	// Either pointer may be null when the caller wants only one of the limits.
	if (video)
		*video = 6000;
	if (audio)
		*audio = 160;
}

void service_apply(void *, zub_data_t *video, zub_data_t *)
{
	// Writes the same 6000 that service_max_bitrate reports, so applied settings agree with the
	// limit. The audio settings are left alone.
	if (video)
		zub_data_set_int(video, "bitrate", 6000);
}

const char *service_name(void *)
{
	return "Test service";
}

} // namespace

void register_test_x264(void);
void register_test_aac(void);
void register_test_flv(void);

void register_test_types()
{
	struct zub_encoder_info video = {};
	video.id = "test_video";
	video.type = ZUB_ENCODER_VIDEO;
	video.codec = "h264";
	video.get_name = video_name;
	video.create = null_create;
	video.destroy = null_destroy;
	video.encode = null_encode;
	video.get_defaults = null_defaults;
	video.get_sei_data = null_sei;
	zub_register_encoder(&video);

	/* Same codec, another id: a target for rerouting. */
	video.id = "test_video_alt";
	// Differs from the first type's codec in letter case alone, so the two match only where the
	// comparison ignores case. The other fields carry over, and both ids run the same callbacks.
	video.codec = "H264";
	zub_register_encoder(&video);

	struct zub_encoder_info audio = {};
	audio.id = "test_audio";
	audio.type = ZUB_ENCODER_AUDIO;
	audio.codec = "aac";
	audio.get_name = audio_name;
	audio.create = null_create;
	audio.destroy = null_destroy;
	audio.encode = null_encode;
	audio.get_frame_size = null_frame_size;
	audio.get_defaults = null_defaults;
	zub_register_encoder(&audio);

	struct zub_encoder_info texture = {};
	texture.id = "test_texture_video";
	texture.type = ZUB_ENCODER_VIDEO;
	texture.codec = "h264";
	texture.get_name = video_name;
	texture.create = texture_create;
	texture.destroy = texture_destroy;
	// This type sets no encode callback; its frames come in through encode_texture.
	texture.encode_texture = texture_encode;
	texture.caps = ZUB_ENCODER_CAP_PASS_TEXTURE;
	zub_register_encoder(&texture);

	// The four output types share these callbacks and differ only in id and flags. Both the
	// encoded and the raw callbacks are set for each of them.
	struct zub_output_info output = {};
	output.get_name = output_name;
	output.create = output_create;
	output.destroy = output_destroy;
	output.start = output_start;
	output.stop = output_stop;
	output.encoded_packet = output_packet;
	output.raw_video = output_raw_video;
	output.raw_audio2 = output_raw_audio2;

	output.id = "test_encoded_av";
	output.flags =
	    ZUB_OUTPUT_AV | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_CAN_PAUSE | ZUB_OUTPUT_MULTI_TRACK;
	zub_register_output(&output);

	output.id = "test_encoded_video";
	output.flags = ZUB_OUTPUT_VIDEO | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_CAN_PAUSE;
	zub_register_output(&output);

	output.id = "test_service_video";
	output.flags = ZUB_OUTPUT_VIDEO | ZUB_OUTPUT_ENCODED | ZUB_OUTPUT_SERVICE;
	zub_register_output(&output);

	output.id = "test_raw_av";
	// Without ZUB_OUTPUT_ENCODED, output_start skips the encoders.
	output.flags = ZUB_OUTPUT_AV | ZUB_OUTPUT_CAN_PAUSE | ZUB_OUTPUT_MULTI_TRACK;
	zub_register_output(&output);

	struct zub_service_info service = {};
	service.id = "test_service";
	service.get_name = service_name;
	service.create = service_create;
	service.destroy = service_destroy;
	service.initialize = service_initialize;
	service.get_url = service_url;
	service.get_max_bitrate = service_max_bitrate;
	service.apply_encoder_settings = service_apply;
	zub_register_service(&service);

	register_test_x264();
	register_test_aac();
	register_test_flv();
}

/* ---------------------------------------------------------------------------------------
 * Recording state and signals */

TestOutputState::~TestOutputState()
{
	// Releases the duplicates made in output_packet. No lock is taken, so callbacks must have
	// ended by now.
	for (auto &packet : packets)
		zub_encoder_packet_release(&packet);
}

size_t TestOutputState::count()
{
	std::lock_guard<std::mutex> lock(mutex);
	return packets.size();
}

std::vector<struct encoder_packet> TestOutputState::snapshot()
{
	std::lock_guard<std::mutex> lock(mutex);
	// Copies the packet structs but not the data they point to, so a snapshot must not be used
	// after the state is destroyed, nor released by the caller.
	return packets;
}

SignalCounter::SignalCounter(zub_output_t *output, const std::vector<std::string> &names)
    : output_(output)
{
	/* Held, so that the output outlives the connections whatever order a test releases in. */
	zub_output_addref(output);
	signal_handler_t *handler = zub_output_get_signal_handler(output);
	for (const auto &name : names) {
		// The callback gets a single pointer, so a slot pairs the counter with the signal's name.
		// Each slot is allocated by itself to keep its address while slots_ grows, and the same
		// address is needed to disconnect.
		Slot *slot = new Slot{this, name};
		slots_.push_back(slot);
		signal_handler_connect(handler, name.c_str(), on_signal, slot);
	}
}

SignalCounter::~SignalCounter()
{
	signal_handler_t *handler = zub_output_get_signal_handler(output_);
	for (Slot *slot : slots_) {
		// Disconnected before it is deleted, so the handler is never left with a pointer to a
		// freed slot.
		signal_handler_disconnect(handler, slot->name.c_str(), on_signal, slot);
		delete slot;
	}
	// Comes last, because the handler used above belongs to the output.
	zub_output_release(output_);
}

void SignalCounter::on_signal(void *param, calldata_t *data)
{
	Slot *slot = static_cast<Slot *>(param);
	SignalCounter *self = slot->owner;
	std::lock_guard<std::mutex> lock(self->mutex_);
	self->seen_.push_back(slot->name);
	// Only a stop carries a result. Each new stop replaces the code and the error of the one
	// before.
	if (slot->name == "stop") {
		self->last_code = calldata_int(data, "code");
		const char *error = calldata_string(data, "last_error");
		// A null string becomes an empty one, which also clears the text of an earlier failure.
		self->last_error = error ? error : "";
	}
}

int SignalCounter::count(const std::string &name)
{
	std::lock_guard<std::mutex> lock(mutex_);
	// Adds each comparison as 0 or 1: after start, stop, start the count for "start" is 2.
	int n = 0;
	for (const auto &seen : seen_)
		n += seen == name;
	return n;
}

/* ---------------------------------------------------------------------------------------
 * Fixture */

void OutputsTest::SetUp()
{
	/* The media threads keep names from this store until they are closed, after the core
	 * is gone. */
	names_ = profiler_name_store_create();
	// A failed assertion returns from SetUp, so no types are registered with a core that did not
	// start.
	ASSERT_TRUE(zub_startup("en-US", nullptr, names_));
	register_test_types();
}

void OutputsTest::TearDown()
{
	zub_shutdown();
	video_output_close(video_);
	audio_output_close(audio_);
	profiler_name_store_free(names_);
}

video_t *OutputsTest::open_video(uint32_t width, uint32_t height, uint32_t fps,
				 enum video_format format)
{
	// A second call replaces the first output, so pointers from an earlier call must no longer be
	// used.
	video_output_close(video_);
	struct video_output_info info = {};
	info.name = "test video";
	info.format = format;
	info.fps_num = fps;
	info.fps_den = 1;
	info.width = width;
	info.height = height;
	info.cache_size = 4;
	info.colorspace = VIDEO_CS_709;
	info.range = VIDEO_RANGE_PARTIAL;
	// EXPECT and not ASSERT, since GoogleTest's ASSERT macros return without a value and this
	// function has one to return.
	EXPECT_EQ(video_output_open(&video_, &info), VIDEO_OUTPUT_SUCCESS);
	return video_;
}

namespace
{

// Reports success without writing the timestamp or the mix, so the audio output runs with no
// source behind it.
bool silence(void *, uint64_t, uint64_t, uint64_t *, uint32_t, struct audio_mix_data *)
{
	return true;
}

} // namespace

audio_t *OutputsTest::open_audio()
{
	struct audio_output_info info = {};
	info.name = "test audio";
	info.samples_per_sec = 48000;
	info.format = AUDIO_FORMAT_FLOAT_PLANAR;
	info.speakers = SPEAKERS_STEREO;
	info.input_callback = silence;
	EXPECT_EQ(audio_output_open(&audio_, &info), AUDIO_OUTPUT_SUCCESS);
	return audio_;
}

// Uses video_ and audio_, so open_video and open_audio come first. The two encoders and the output
// are handed to the caller in the result.
OutputsTest::FlvRecording OutputsTest::flv_recording(const char *path)
{
	FlvRecording r;
	r.video = zub_video_encoder_create("test_x264", "x264", nullptr, nullptr);
	r.audio = zub_audio_encoder_create("test_aac", "aac", nullptr, 0, nullptr);
	zub_encoder_set_video(r.video, video_);
	zub_encoder_set_audio(r.audio, audio_);
	zub_data_t *settings = zub_data_create();
	zub_data_set_string(settings, "path", path);
	r.output = zub_output_create("test_flv", "flv", settings, nullptr);
	zub_data_release(settings);
	zub_output_set_video_encoder(r.output, r.video);
	zub_output_set_audio_encoder(r.output, r.audio, 0);
	return r;
}

void OutputsTest::push_frames(video_t *video, int count, uint64_t ts, uint64_t interval,
			      const std::function<void(struct video_frame &, int)> &fill)
{
	/* One frame at a time: a lock that finds the cache full would repeat a frame. */
	for (int i = 0; i < count; i++) {
		struct video_frame frame;
		// Read before the frame is handed over; read later, it could already include this frame
		// and the wait below would never see a change.
		const uint32_t delivered = video_output_get_total_frames(video);
		// Timestamps are computed from the start: with ts 1000 and interval 10, the third frame
		// gets 1020.
		ASSERT_TRUE(video_output_lock_frame(video, &frame, 1, ts + (uint64_t)i * interval));
		if (fill)
			fill(frame, i);
		video_output_unlock_frame(video);
		ASSERT_TRUE(
		    wait_until([&] { return video_output_get_total_frames(video) != delivered; }));
	}
}

// Binds the encoder to the fixture's current video output, so open_video must have been called.
zub_encoder_t *OutputsTest::video_encoder(const char *name, zub_data_t *settings)
{
	zub_encoder_t *encoder = zub_video_encoder_create("test_video", name, settings, nullptr);
	zub_encoder_set_video(encoder, video_);
	return encoder;
}

zub_output_t *OutputsTest::encoded_video_output(const char *name, zub_encoder_t *encoder)
{
	zub_output_t *output = zub_output_create("test_encoded_video", name, nullptr, nullptr);
	zub_output_set_video_encoder(output, encoder);
	zub_output_set_media(output, video_, nullptr);
	return output;
}
