// The program of the AJA playout tests.
#include "aja-program-test.h"
#include "aja-records.h"
#include "changing-colour.h"

#include "graphics/effect.h"
#include "graphics/graphics.h"
#include "graphics/vec4.h"
#include "util/platform.h"
#include "zub-internal.h"
#include "zub-source-audio.h"

#include <cmath>
#include <unistd.h>

namespace
{

/* A source that plays a 1 kHz tone in real time from its own thread. */
struct Tone {
	// Borrowed from the core, which passes it to tone_create. The thread uses it until the
	// destructor has joined.
	zub_source_t *source;
	std::atomic<bool> running{true};
	std::thread thread;
	explicit Tone(zub_source_t *s) : source(s)
	{
		thread = std::thread([this] {
			std::vector<float> samples(480);
			// n runs on across blocks, so the sine has no phase jump between them.
			uint64_t n = 0, next = os_gettime_ns();
			while (running) {
				for (size_t i = 0; i < samples.size(); i++, n++)
					samples[i] = 0.5f * float(std::sin(2 * M_PI * 1000.0 *
									   double(n) / 48000.0));
				struct zub_source_audio a = {};
				a.data[0] = reinterpret_cast<const uint8_t *>(samples.data());
				a.frames = 480;
				a.speakers = SPEAKERS_MONO;
				a.format = AUDIO_FORMAT_FLOAT;
				a.samples_per_sec = 48000;
				a.timestamp = next;
				zub_source_output_audio(source, &a);
				// 480 samples at 48 kHz last 10 ms, or 10000000 ns. Adding that to the previous
				// deadline rather than to the current time keeps the timestamps gapless and stops
				// late wake-ups from adding up.
				next += 10000000;
				os_sleepto_ns(next);
			}
		});
	}
	~Tone()
	{
		// The flag must be cleared before the join. The thread sees it after its current block and
		// sleep, so this waits about 10 ms.
		running = false;
		thread.join();
	}
};

const char *tone_name(void *)
{
	return "tone";
}

void *tone_create(zub_data_t *, zub_source_t *source)
{
	return new Tone(source);
}

void tone_destroy(void *data)
{
	delete static_cast<Tone *>(data);
}

} // namespace

// Folds in one byte at a time, wrapping at 64 bits, so both the values and their order count.
// Empty input gives the start value.
uint64_t hash_bytes(const uint8_t *data, size_t size)
{
	uint64_t h = 1469598103934665603ull;
	for (size_t i = 0; i < size; i++)
		h = (h ^ data[i]) * 1099511628211ull;
	return h;
}

void AjaProgramTest::receive(void *param, struct video_data *frame)
{
	auto *self = static_cast<AjaProgramTest *>(param);
	// Rows are copied without the padding that linesize may include, so equal pictures give equal
	// hashes whatever their stride. UYVY takes 2 bytes a pixel.
	std::vector<uint8_t> packed(size_t(kWidth) * 2 * kHeight);
	for (uint32_t y = 0; y < kHeight; y++)
		memcpy(&packed[size_t(y) * kWidth * 2],
		       frame->data[0] + size_t(y) * frame->linesize[0], kWidth * 2);
	// Taken after the copying and hashing, so a test reading the records is not held up by them.
	std::lock_guard<std::mutex> lock(self->mutex_);
	self->program_.push_back({frame->timestamp, hash_bytes(packed.data(), packed.size())});
	self->program_bytes_.push_back(std::move(packed));
	// Only the last 64 pictures keep their bytes, while program_ keeps every timestamp and hash.
	// If neither is cleared, after 100 frames program_bytes_[0] belongs to program_[36].
	if (self->program_bytes_.size() > 64)
		self->program_bytes_.erase(self->program_bytes_.begin());
}

void AjaProgramTest::receive_audio(void *param, size_t, struct audio_data *data)
{
	auto *self = static_cast<AjaProgramTest *>(param);
	const int32_t *s = reinterpret_cast<const int32_t *>(data->data[0]);
	std::lock_guard<std::mutex> lock(self->mutex_);
	// Keeps the first of eight interleaved channels, so frame 2 is read from s[16]. This relies on
	// the 32-bit 7.1 conversion requested in start_program.
	for (uint32_t i = 0; i < data->frames; i++)
		self->program_audio_.push_back(s[size_t(i) * 8]);
}

void AjaProgramTest::start_program()
{
	start_core();
	// start_core left the clock stepped. Here the program runs in real time and nothing advances
	// the card by hand, so its clock has to run freely.
	ajasim::set_stepped_clock(card_, false);
	unsetenv("DISPLAY");
	struct zub_video_info ovi = {};
	ovi.graphics_module = TAVI_GFX_OPENGL_MODULE;
	ovi.fps_num = 30000;
	ovi.fps_den = 1001;
	ovi.base_width = ovi.output_width = kWidth;
	ovi.base_height = ovi.output_height = kHeight;
	ovi.output_format = VIDEO_FORMAT_NV12;
	ovi.gpu_conversion = true;
	ovi.colorspace = VIDEO_CS_709;
	ovi.range = VIDEO_RANGE_PARTIAL;
	ovi.scale_type = ZUB_SCALE_BICUBIC;
	ASSERT_EQ(zub_reset_video(&ovi), ZUB_VIDEO_SUCCESS);
	zub_add_main_render_callback(draw_changing_colour, &frame_);

	// Static, so it is built once per process, while the registration below is repeated for each
	// newly started core.
	static struct zub_source_info tone_info = [] {
		struct zub_source_info info = {};
		info.id = "aja_test_tone";
		info.type = ZUB_SOURCE_TYPE_INPUT;
		info.output_flags = ZUB_SOURCE_AUDIO;
		info.get_name = tone_name;
		info.create = tone_create;
		info.destroy = tone_destroy;
		return info;
	}();
	zub_register_source(&tone_info);
	tone_ = zub_source_create("aja_test_tone", "tone", nullptr, nullptr);
	ASSERT_NE(tone_, nullptr);
	zub_set_output_source(1, tone_);

	// The core renders NV12. This conversion gives receive the packed UYVY layout and the size it
	// assumes.
	struct video_scale_info conversion = {VIDEO_FORMAT_UYVY, kWidth, kHeight,
					      VIDEO_RANGE_PARTIAL, VIDEO_CS_709};
	ASSERT_TRUE(video_output_connect(zub_get_video(), &conversion, receive, this));
	// Reached only if the connect succeeded, since a failed ASSERT returns, so TearDown
	// disconnects just what was connected.
	video_connected_ = true;
	struct audio_convert_info audio = {48000, AUDIO_FORMAT_32BIT, SPEAKERS_7POINT1};
	ASSERT_TRUE(audio_output_connect(zub_get_audio(), 0, &audio, receive_audio, this));
	audio_connected_ = true;
}

zub_output_t *AjaProgramTest::make_output(const std::string &id, int io)
{
	const std::string json = "{\"ui_prop_device\": \"" + card_id_ +
				 "\", \"aja_output_id\": \"" + id +
				 "\", \"ui_prop_output\": " + std::to_string(io) +
				 ", \"ui_prop_vid_fmt\": 32, \"ui_prop_pix_fmt\": 1}";
	zub_data_t *settings = zub_data_create_from_json(json.c_str());
	zub_output_t *output = zub_output_create("aja_output", id.c_str(), settings, nullptr);
	zub_data_release(settings);
	// A failed creation is returned as null and not stored. The fixture releases the stored
	// outputs, so tests must not.
	if (output)
		outputs_.push_back(output);
	return output;
}

void AjaProgramTest::TearDown()
{
	// The order matters: taps and outputs stop first, then the receivers that write into this
	// fixture are disconnected, and the base class shuts the core down last.
	ajasim::set_video_tap(card_, nullptr);
	ajasim::set_audio_tap(card_, nullptr);
	for (zub_output_t *o : outputs_)
		zub_output_release(o);
	outputs_.clear();
	if (video_connected_)
		video_output_disconnect(zub_get_video(), receive, this);
	if (audio_connected_)
		audio_output_disconnect(zub_get_audio(), 0, receive_audio, this);
	zub_remove_main_render_callback(draw_changing_colour, &frame_);
	// Null when start_program stopped early or was not called. Channel 1 is emptied before the
	// fixture drops its own reference.
	if (tone_) {
		zub_set_output_source(1, nullptr);
		zub_source_release(tone_);
	}
	AjaCoreTest::TearDown();
}
