/* The capture side of a simulated card: its configuration, the enabled video and audio,
 * and the stream thread that delivers frames, audio packets, ancillary packets and
 * format changes to the input callback, paced at the mode's rate or stepped by a test. */
#include "sim-internal.h"

#include "util/platform.h"

#include <cmath>
#include <cstdio>

namespace dlsim
{
namespace
{

/* The colour flags a card reports for the format it was told to expect. */
uint32_t detected_for(dl_code_t pixel_format)
{
	// These flags are the baseline that EnableVideoInput sets. A signal whose flags differ from
	// them is reported as a colour format change.
	if (pixel_format == kPixel8BitBGRA)
		return kDetectedRGB444 | kDetected8Bit;
	if (pixel_format == kPixel10BitYUV)
		return kDetectedYCbCr422 | kDetected10Bit;
	return kDetectedYCbCr422 | kDetected8Bit;
}

// Lives as a member of Input and is reached through the input's QueryInterface. What it accepts is
// stored in the slot.
class Config : public Part<IDeckLinkConfiguration, IID_IDeckLinkConfiguration>
{
      public:
	Config(Card *card, std::shared_ptr<Slot> slot) : Part(card), slot_(std::move(slot)) {}
	HRESULT SetInt(dl_code_t id, int64_t value) override
	{
		std::lock_guard<std::mutex> lock(slot_->mutex);
		// The value must share a bit with the connections the card offers. With connections 1 | 2,
		// a value of 2 is accepted while 4 and 0 are refused and change nothing.
		if (id == kConfigVideoInputConnection && (value & slot_->desc.video_connections))
			slot_->input.video_connection = value;
		else if (id == kConfigAudioInputConnection &&
			 (value & slot_->desc.audio_connections))
			slot_->input.audio_connection = value;
		else
			return E_INVALIDARG;
		return S_OK;
	}

      private:
	std::shared_ptr<Slot> slot_;
};

// Client calls and the stream thread share their state under the slot mutex, and the thread lets
// go of it around callbacks so that a callback may call back into the input. Calls that come from
// the stream thread itself must not wait for it, which is why several methods ask on_stream_thread
// first.
class Input : public Part<IDeckLinkInput, IID_IDeckLinkInput>
{
      public:
	Input(Card *card, std::shared_ptr<Slot> slot) : Part(card), slot_(slot), config_(card, slot)
	{
	}
	~Input() override
	{
		stop_thread();
		if (thread_.joinable())
			thread_.detach();
		// Gives back the reference SetCallback took.
		if (callback_)
			callback_->Release();
	}

	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		if (out && iid == IID_IDeckLinkConfiguration) {
			// This failure concerns the configuration interface alone; other queries go on to the
			// base class.
			HRESULT fail = injected("QueryConfiguration");
			if (fail != S_OK) {
				*out = nullptr;
				return fail;
			}
			return config_.QueryInterface(iid, out);
		}
		return Part::QueryInterface(iid, out);
	}

	HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator **iterator) override
	{
		if (!iterator)
			return E_POINTER;
		*iterator = make_mode_iterator(slot_->desc.input_modes);
		return S_OK;
	}

	HRESULT EnableVideoInput(dl_code_t mode, dl_code_t pixel_format, uint32_t flags) override
	{
		HRESULT fail = injected("EnableVideoInput");
		if (fail != S_OK)
			return fail;
		std::lock_guard<std::mutex> lock(slot_->mutex);
		// The width of 16 is just a probe: a known format gives a size, such as 32 for '2vuy', and
		// an unknown one gives 0.
		if (!find_mode(mode) || !row_bytes_for(pixel_format, 16) || pulled_)
			return E_INVALIDARG;
		DeckLinkSimInputState &in = slot_->input;
		in.video_enabled = true;
		in.mode = mode;
		in.pixel_format = pixel_format;
		in.flags = flags;
		/* Inside a format change the card already knows the signal. */
		if (!on_stream_thread()) {
			// Outside a callback the card starts from what the client enabled, and clearing the
			// generation lets the stream compare the signal with it again. Doing this inside a
			// callback could report the same change over and over.
			reported_mode_ = mode;
			reported_flags_ = detected_for(pixel_format);
			reported_generation_ = 0;
		}
		return S_OK;
	}

	HRESULT DisableVideoInput() override
	{
		std::lock_guard<std::mutex> lock(slot_->mutex);
		// The thread keeps running and keeps counting turns, but delivers nothing until video is
		// enabled again.
		slot_->input.video_enabled = false;
		return S_OK;
	}

	HRESULT EnableAudioInput(uint32_t rate, uint32_t type, uint32_t channels) override
	{
		HRESULT fail = injected("EnableAudioInput");
		if (fail != S_OK)
			return fail;
		// Zero channels is refused because 0 stands for disabled audio in the slot.
		if (rate != kAudioRate48kHz || type != kAudioSample16Bit ||
		    (channels != 2 && channels != 8 && channels != 16))
			return E_INVALIDARG;
		std::lock_guard<std::mutex> lock(slot_->mutex);
		slot_->input.audio_channels = channels;
		return S_OK;
	}

	HRESULT DisableAudioInput() override
	{
		std::lock_guard<std::mutex> lock(slot_->mutex);
		slot_->input.audio_channels = 0;
		return S_OK;
	}

	HRESULT SetCallback(IDeckLinkInputCallback *callback) override
	{
		HRESULT fail = injected("SetCallback");
		// Clearing the callback succeeds even with a failure injected, so a client can still let
		// go of its callback during teardown.
		if (fail != S_OK && callback)
			return fail;
		if (callback)
			callback->AddRef();
		IDeckLinkInputCallback *old;
		{
			std::lock_guard<std::mutex> lock(slot_->mutex);
			old = callback_;
			callback_ = callback;
		}
		// Released after the mutex is dropped, since the last release may run client code that
		// calls into the input. The stream holds its own reference during a turn, so a call
		// already under way keeps its object.
		if (old)
			old->Release();
		return S_OK;
	}

	HRESULT StartStreams() override
	{
		HRESULT fail = injected("StartStreams");
		if (fail != S_OK)
			return fail;
		// The stream thread cannot join itself, so a restart inside a callback just lifts the
		// pause. It fails if the callback has already stopped the stream.
		if (on_stream_thread()) {
			/* Inside a callback: the stream goes on once the callback returns. */
			std::lock_guard<std::mutex> lock(slot_->mutex);
			if (pulled_ || !slot_->input.video_enabled || !running_)
				return E_FAIL;
			paused_ = false;
			return S_OK;
		}
		// The join mutex is taken before the slot mutex. stop_thread drops the slot mutex before
		// taking the join mutex, so the two paths cannot block each other.
		std::lock_guard<std::mutex> join(join_mutex_);
		std::unique_lock<std::mutex> lock(slot_->mutex);
		if (pulled_ || !slot_->input.video_enabled)
			return E_FAIL;
		paused_ = false;
		// Starting a running stream resumes it without a new thread and is not counted in starts.
		if (running_)
			return S_OK;
		// The old thread needs the slot mutex to finish, so joining it with the mutex held would
		// hang.
		lock.unlock();
		/* A thread that stopped itself (from a callback) is collected first. */
		if (thread_.joinable())
			thread_.join();
		lock.lock();
		running_ = true;
		slot_->input.streaming = true;
		slot_->input.starts++;
		// Steps left over from an earlier stream must not release frames in the new one.
		slot_->tokens = 0;
		// The new thread takes the slot mutex before its first turn, and this call holds it until
		// it returns. The id below is therefore stored before any callback can ask
		// on_stream_thread.
		thread_ = std::thread([this] { run(); });
		stream_id_ = thread_.get_id();
		return S_OK;
	}

	HRESULT StopStreams() override
	{
		// Called from another thread, this returns once the stream thread has ended. Called from a
		// callback, it returns at once and the thread ends after that callback.
		stop_thread();
		return S_OK;
	}

	HRESULT PauseStreams() override
	{
		std::lock_guard<std::mutex> lock(slot_->mutex);
		// The thread still takes its turns while paused, so the frame index, stream time and frame
		// count move on and resumed frames show a gap.
		paused_ = true;
		return S_OK;
	}

	// Nothing is queued: every frame is handed to the callback as it is made.
	HRESULT FlushStreams() override { return S_OK; }

	void pull()
	{
		{
			std::lock_guard<std::mutex> lock(slot_->mutex);
			// Set before stopping, so that a later EnableVideoInput or StartStreams is refused.
			pulled_ = true;
		}
		stop_thread();
	}

      private:
	// The pointer leads into the slot's mode list and is used after the mutex is released, so that
	// list must not change while the stream runs.
	const DeckLinkSimMode *find_mode(dl_code_t code) const
	{
		for (const DeckLinkSimMode &m : slot_->desc.input_modes)
			if (!m.null_entry && m.code == code)
				return &m;
		return nullptr;
	}

	/* Stops the thread; from the thread itself (a callback) it only tells it to end. */
	void stop_thread()
	{
		std::unique_lock<std::mutex> lock(slot_->mutex);
		running_ = false;
		slot_->input.streaming = false;
		// Wakes wait_turn, which would otherwise sleep until the next frame is due or a step
		// arrives.
		slot_->cond.notify_all();
		lock.unlock();
		if (on_stream_thread())
			return;
		std::lock_guard<std::mutex> join(join_mutex_);
		if (thread_.joinable())
			thread_.join();
	}

	// The id is atomic because callers ask both with and without the slot mutex held.
	bool on_stream_thread() const { return std::this_thread::get_id() == stream_id_.load(); }

	/* Under the slot lock: waits for the next frame's turn; false when stopping. */
	bool wait_turn(std::unique_lock<std::mutex> &lock, uint64_t index, uint64_t start_ns,
		       const DeckLinkSimMode &mode)
	{
		if (slot_->stepped) {
			// Ends on a stop, on a step or on a change back to paced delivery. In the last case
			// there may be no token to take, hence the test below.
			slot_->cond.wait(lock, [&] {
				return !running_ || slot_->tokens > 0 || !slot_->stepped;
			});
			if (!running_)
				return false;
			if (slot_->tokens > 0)
				slot_->tokens--;
			return true;
		}
		// Counted from the start of the stream and not from the previous frame, so that delays do
		// not add up. Frame 60 at 1001/60000 is due 1001000000 ns after the start.
		const uint64_t due = start_ns + (uint64_t)((__int128)index * mode.duration *
							   1000000000 / mode.scale);
		// When the frame is already late the minimum makes the difference 0; a plain unsigned
		// subtraction would wrap to a huge wait.
		slot_->cond.wait_for(
		    lock, std::chrono::nanoseconds((int64_t)(due - std::min(due, os_gettime_ns()))),
		    [&] { return !running_ || slot_->stepped; });
		return running_;
	}

	/* A buffer no frame holds any more, so that pictures do not cost fresh memory. */
	Picture free_buffer()
	{
		// A count of 1 means that just the pool holds the buffer. A frame the client keeps raises
		// the count, so the pool grows to the number of buffers in use at the same time. The
		// stream thread alone uses the pool.
		for (Picture &p : pool_)
			if (p.use_count() == 1)
				return p;
		pool_.push_back(std::make_shared<std::vector<uint8_t>>());
		return pool_.back();
	}

	Picture picture(const DeckLinkSimSignal &signal, const DeckLinkSimMode &mode,
			dl_code_t format, uint64_t index)
	{
		const long row = row_bytes_for(format, mode.width);
		Picture bytes = free_buffer();
		// A clip that cannot be read or converted falls through to the numbered pattern, so frames
		// keep coming.
		if (!signal.clip.empty() && read_clip(signal, mode, format, row, index, *bytes))
			return bytes;
		bytes->resize((size_t)row * (size_t)mode.height);
		uint8_t *p = bytes->data();
		for (size_t i = 0; i < bytes->size(); i++)
			p[i] = (uint8_t)(i * 7 + index);
		// Written over the start of the pattern: frame 258 begins with the bytes 2, 1, 0, 0, 0, 0,
		// 0, 0.
		for (size_t i = 0; i < 8 && i < bytes->size(); i++)
			p[i] = (uint8_t)(index >> (8 * i));
		return bytes;
	}

	/* Frame index of the clip (looped), converted to format when needed.  The clip is
	 * read into memory once, so that the stream keeps the card's pace. */
	bool read_clip(const DeckLinkSimSignal &signal, const DeckLinkSimMode &mode,
		       dl_code_t format, long row, uint64_t index, std::vector<uint8_t> &out)
	{
		const long clip_row = row_bytes_for(signal.clip_format, mode.width);
		const size_t size = (size_t)clip_row * (size_t)mode.height;
		// An unknown clip format has a row size of 0 and must be refused before the division by
		// the frame size below.
		if (!clip_row ||
		    (signal.clip_format != format && !can_convert(signal.clip_format, format)))
			return false;
		// The path is remembered even when loading fails, so a missing file is not opened again
		// for each frame. New content under the same path is not noticed.
		if (clip_path_ != signal.clip) {
			clip_path_ = signal.clip;
			clip_.clear();
			FILE *f = fopen(signal.clip.c_str(), "rb");
			if (f) {
				fseeko(f, 0, SEEK_END);
				const off_t length = ftello(f);
				fseeko(f, 0, SEEK_SET);
				if (length > 0 && length <= kClipMax) {
					clip_.resize((size_t)length);
					// A short read drops the whole clip, so partly filled frames are not shown.
					if (fread(clip_.data(), 1, clip_.size(), f) != clip_.size())
						clip_.clear();
				}
				fclose(f);
			}
		}
		// A partial frame at the end is ignored: 10000000 bytes with frames of 4147200 give two
		// frames. A clip shorter than one frame counts as unusable.
		const size_t frames = clip_.size() / size;
		if (!frames)
			return false;
		// Loops over the clip: with two frames, index 5 shows the second one.
		const uint8_t *picture = clip_.data() + (index % frames) * size;
		if (signal.clip_format == format) {
			out.assign(picture, picture + size);
		} else {
			out.resize((size_t)row * (size_t)mode.height);
			convert_picture(signal.clip_format, picture, clip_row, format, out.data(),
					row, mode.width, mode.height);
		}
		return true;
	}

	/* Samples of frame index: a sine per listed channel, 16-bit. */
	static std::vector<int16_t> samples(const DeckLinkSimSignal &signal, uint32_t channels,
					    uint64_t first, uint32_t count)
	{
		// Starts out as zeros, which is what keeps channels without a frequency silent.
		std::vector<int16_t> out((size_t)count * channels);
		for (uint32_t c = 0; c < channels && c < signal.frequencies.size(); c++) {
			const double step = 2 * M_PI * signal.frequencies[c] / 48000.0;
			// The phase comes from the sample's number in the whole stream, so the sine runs on
			// without a jump from one packet to the next.
			for (uint32_t i = 0; i < count; i++)
				out[(size_t)i * channels + c] = (int16_t)std::lround(
				    8000 * std::sin(step * (double)(first + i)));
		}
		return out;
	}

	// Each round waits for its turn, reports a changed signal, delivers the frame with its audio
	// and counts it. The slot mutex is held except while waiting, building pictures and calling
	// the client.
	void run()
	{
		const uint64_t start_ns = os_gettime_ns();
		uint64_t index = 0;
		std::unique_lock<std::mutex> lock(slot_->mutex);
		for (;;) {
			const DeckLinkSimMode *mode = find_mode(slot_->input.mode);
			if (!mode || !wait_turn(lock, index, start_ns, *mode))
				break;
			// Looked up again because waiting releases the mutex and another mode may have been
			// enabled meanwhile.
			mode = find_mode(slot_->input.mode);
			if (!mode)
				break;
			// A copy, as the signal can be replaced while the picture is built without the mutex.
			const DeckLinkSimSignal signal = slot_->signal;
			IDeckLinkInputCallback *callback = callback_;
			// Keeps the callback alive for this round even if SetCallback replaces it in the
			// meantime.
			if (callback)
				callback->AddRef();

			uint32_t events = 0;
			// A signal mode of 0 follows the enabled mode. A code the card does not list gives
			// null, and then no change is reported.
			const DeckLinkSimMode *signal_mode =
			    signal.mode ? find_mode(signal.mode) : mode;
			if ((slot_->input.flags & kInputFlagEnableFormatDetection) && signal_mode &&
			    reported_generation_ != slot_->signal_generation) {
				if (signal_mode->code != reported_mode_)
					events |= kFormatEventDisplayModeChanged;
				if (signal.detected != reported_flags_)
					events |= kFormatEventColorspaceChanged;
				// Recorded even when nothing differs, so the same signal is not compared again on
				// the next frame.
				reported_mode_ = signal_mode->code;
				reported_flags_ = signal.detected;
				reported_generation_ = slot_->signal_generation;
			}
			if (events && callback) {
				slot_->input.format_changes++;
				// The client may pause, enable another mode and restart from inside this callback,
				// and those calls take the slot mutex.
				lock.unlock();
				IDeckLinkDisplayMode *m = make_mode(*signal_mode);
				callback->VideoInputFormatChanged(events, m, signal.detected);
				m->Release();
				lock.lock();
				// The callback may have enabled another mode; the frame of this same round is then
				// made in it.
				mode = find_mode(slot_->input.mode);
				if (!running_ || !mode) {
					callback->Release();
					break;
				}
			}
			// Read after the format callback, so a pixel format enabled there applies to this
			// frame. Copied because the mutex is released next.
			const dl_code_t format = slot_->input.pixel_format;
			const uint32_t channels = slot_->input.audio_channels;
			const bool deliver = !paused_ && slot_->input.video_enabled;
			lock.unlock();

			if (deliver && callback) {
				const dl_time_t time = (dl_time_t)index * mode->duration;
				Picture bytes = picture(signal, *mode, format, index);
				IDeckLinkVideoInputFrame *frame = make_input_frame(
				    mode->width, mode->height, row_bytes_for(format, mode->width),
				    format, std::move(bytes), time, mode->duration, mode->scale,
				    signal.ancillary);
				IDeckLinkAudioInputPacket *audio = nullptr;
				if (channels) {
					// Both ends of the packet are computed from the start of the stream, so
					// rounding does not build up. At 1001/60000 frame 0 covers samples 0 to 799
					// and frame 1 covers 800 to 1600, which is 800 and then 801 samples; five
					// frames hold exactly 4004.
					const uint64_t first =
					    (uint64_t)((__int128)index * mode->duration * 48000 /
						       mode->scale);
					const uint64_t next =
					    (uint64_t)((__int128)(index + 1) * mode->duration *
						       48000 / mode->scale);
					int64_t time_ns =
					    (int64_t)((__int128)first * 1000000000 / 48000);
					// Shifts the reported time and not the samples. With three entries, frame 4
					// uses the second one.
					if (!signal.audio_jitter_ns.empty())
						time_ns +=
						    signal.audio_jitter_ns
							[index % signal.audio_jitter_ns.size()];
					audio = make_audio_packet(samples(signal, channels, first,
									  (uint32_t)(next - first)),
								  channels, time_ns);
				}
				// Called without the mutex. The audio pointer is null while audio is disabled.
				callback->VideoInputFrameArrived(frame, audio);
				// Drops the stream's reference. A client that keeps the frame needs its own, which
				// also keeps the buffer out of reuse.
				frame->Release();
				if (audio)
					audio->Release();
			}
			if (callback)
				callback->Release();
			lock.lock();
			index++;
			// Counted after the callback has returned, so whoever sees the new count knows the
			// client is done with this turn. Turns that delivered nothing count as well.
			slot_->input.frames++;
			slot_->cond.notify_all();
			if (!running_)
				break;
		}
		// Lets anyone waiting on the slot notice that the stream has ended.
		slot_->cond.notify_all();
	}

	std::shared_ptr<Slot> slot_;
	Config config_;
	IDeckLinkInputCallback *callback_ = nullptr;
	static constexpr off_t kClipMax = 1ll << 30;
	std::vector<Picture> pool_;
	std::string clip_path_;
	std::vector<uint8_t> clip_;
	std::mutex join_mutex_; /* one thread joins or starts the stream at a time */
	std::thread thread_;
	std::atomic<std::thread::id> stream_id_{};
	// This flag and the two below are read and written under the slot mutex.
	bool running_ = false;
	bool paused_ = false;
	bool pulled_ = false;
	// What the card last told the client or was told to expect; a new signal is compared with
	// these values.
	dl_code_t reported_mode_ = 0;
	uint32_t reported_flags_ = 0;
	uint64_t reported_generation_ = 0;
};

} // namespace

CardPart *make_input(Card *card, std::shared_ptr<Slot> slot)
{
	return new Input(card, std::move(slot));
}

void pull_input(CardPart *input)
{
	// The cast is not checked, so the pointer must come from make_input.
	static_cast<Input *>(input)->pull();
}

} // namespace dlsim
