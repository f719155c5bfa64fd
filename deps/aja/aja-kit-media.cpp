/* The media of the simulated cards: which connector feeds which frame store (traced through
 * the crosspoint matrix), frames captured and shown at the clock, audio rings filled with
 * sines or played, cables between connectors, and the test control of all of it. */
#include "aja-kit-sim.h"
#include "aja-kit-formats.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace ajakit
{
namespace
{

// Stop condition for trace_back when it starts at an output. The range test relies on the eight
// widget IDs being consecutive, as does store_of when it subtracts the first one.
bool is_frame_store(NTV2WidgetID w)
{
	return w >= NTV2_WgtFrameBuffer1 && w <= NTV2_WgtFrameBuffer8;
}

// Stop condition for trace_back when it starts at a frame store. Analog inputs are not included,
// so a store fed by one finds no connector.
bool is_input_connector(NTV2WidgetID w)
{
	return (w >= NTV2_WgtSDIIn1 && w <= NTV2_WgtSDIIn8) ||
	       (w >= NTV2_WgtHDMIIn1 && w <= NTV2_WgtHDMIIn4);
}

/* Follows the matrix back from an input crosspoint, through every widget on the way (by the
 * first of its inputs that is fed), to the first widget that end accepts. */
NTV2WidgetID trace_back(const SimCard &c, NTV2InputCrosspointID in, bool (*end)(NTV2WidgetID))
{
	// The limit ends the walk if the routes form a loop; a chain longer than eight connections
	// counts as not connected.
	for (int depth = 0; depth < 8; depth++) {
		auto fed = c.routes.find(in);
		if (fed == c.routes.end())
			return NTV2_WIDGET_INVALID;
		NTV2WidgetID w = NTV2OutputCrosspointWidget(fed->second);
		if (end(w))
			return w;
		in = NTV2_INPUT_CROSSPOINT_INVALID;
		// Only the first routed input in the order of the container is followed. There is no
		// return to try another one if that branch leads nowhere.
		for (const auto &r : c.routes)
			if (NTV2InputCrosspointWidget(r.first) == w) {
				in = r.first;
				break;
			}
		if (in == NTV2_INPUT_CROSSPOINT_INVALID)
			return NTV2_WIDGET_INVALID;
	}
	return NTV2_WIDGET_INVALID;
}

NTV2InputSource connector_of(NTV2WidgetID w)
{
	if (w >= NTV2_WgtSDIIn1 && w <= NTV2_WgtSDIIn8)
		return NTV2InputSource(NTV2_INPUTSOURCE_SDI1 + (w - NTV2_WgtSDIIn1));
	if (w >= NTV2_WgtHDMIIn1 && w <= NTV2_WgtHDMIIn4)
		return NTV2InputSource(NTV2_INPUTSOURCE_HDMI1 + (w - NTV2_WgtHDMIIn1));
	return NTV2_INPUTSOURCE_INVALID;
}

/* The frame store an output connector shows; NTV2_CHANNEL_INVALID when none feeds it. */
NTV2Channel store_of(const SimCard &c, uint32_t dest)
{
	NTV2InputCrosspointID in;
	if (dest == NTV2_OUTPUTDESTINATION_HDMI)
		in = NTV2_XptHDMIOutInput;
	else if (dest >= NTV2_OUTPUTDESTINATION_SDI1 && dest <= NTV2_OUTPUTDESTINATION_SDI8)
		in = NTV2InputCrosspointID(NTV2_XptSDIOut1Input +
					   (dest - NTV2_OUTPUTDESTINATION_SDI1));
	else
		return NTV2_CHANNEL_INVALID;
	// The trace starts at the connector's own input and moves upstream, so widgets between store
	// and connector do not matter.
	NTV2WidgetID w = trace_back(c, in, is_frame_store);
	return w == NTV2_WIDGET_INVALID ? NTV2_CHANNEL_INVALID
					: NTV2Channel(w - NTV2_WgtFrameBuffer1);
}

// A disabled store neither captures nor counts as capturing, so show_outputs may still show it.
// The control registers are addressed as consecutive, one per channel.
bool capturing(const SimCard &c, uint32_t ch)
{
	ULWord control = c.read(kRegCh1Control + ch);
	return (control & kRegMaskChannelMode) && !(control & kRegMaskChannelDisable);
}

NTV2VideoFormat store_format(const SimCard &c, uint32_t ch)
{
	return NTV2VideoFormat(c.read(kRegCh1VideoFormat + ch));
}

NTV2FrameBufferFormat store_pixels(const SimCard &c, uint32_t ch)
{
	return NTV2FrameBufferFormat((c.read(kRegCh1Control + ch) & kRegMaskFrameBufferFormat) >>
				     8);
}

/* The output connector cabled to an input; kDestinations when none. */
uint32_t cable_into(const SimCard &c, NTV2InputSource input)
{
	// If several outputs are cabled to the same input, the lowest-numbered one wins.
	for (uint32_t d = 0; d < kDestinations; d++)
		if (c.media.cable[d] == input)
			return d;
	return kDestinations;
}

// Moves due signal changes into effect. It runs only when somebody looks at the input, so the
// start is set to the scheduled count rather than the present one, and a late look still gets the
// right frame number.
void apply_pending(SimCard &c, NTV2InputSource input)
{
	InputState &s = c.media.inputs[input];
	if (s.pending.empty())
		return;
	NTV2Channel ch = input_channel(input);
	uint64_t now = c.count(ch, c.now_ns());
	// The queue is taken strictly from the front and stops at the first change that is not yet
	// due. If several are due, the last of them remains.
	while (!s.pending.empty() && s.pending.front().at <= now) {
		s.signal = s.pending.front().signal;
		s.clip = s.pending.front().clip;
		s.start = s.pending.front().at;
		s.pending.erase(s.pending.begin());
	}
}

/* Writes the signal's frame number n into frame. */
void signal_frame(const InputState &s, uint64_t n, std::vector<uint8_t> &frame)
{
	const size_t size = GetVideoWriteSize(s.signal.format, s.signal.pixels);
	if (!size)
		return;
	// The clip loops over its whole frames: with 3 frames, n = 7 shows frame 7 % 3 = 1. Bytes
	// after the last whole frame are ignored, and a clip shorter than one frame falls through to
	// the generated picture.
	if (s.clip && s.clip->size() >= size) {
		const size_t count = s.clip->size() / size;
		const uint8_t *src = s.clip->data() + (n % count) * size;
		frame.assign(src, src + size);
		return;
	}
	// The background is laid down only when the size changes; after that each frame rewrites just
	// its first eight bytes.
	if (frame.size() != size) {
		frame.assign(size, 0x80);
		for (size_t i = 1; i < size; i += 2)
			frame[i] = 0x40;
	}
	// Stores n with its lowest byte first, so a test can read the frame number back: 258 gives 2,
	// 1, then zeros.
	for (int b = 0; b < 8; b++)
		frame[b] = uint8_t(n >> (8 * b));
}

// One second per channel is computed on first use and then repeated. The repeat has no jump
// because frequency() gives whole cycles per second. The channel must be 0 to 7, since the index
// is not checked.
int32_t sine_table(int channel, uint64_t index)
{
	static const std::vector<int32_t> table = [] {
		std::vector<int32_t> t(size_t(8) * kAudioRate);
		for (int ch = 0; ch < 8; ch++)
			for (uint32_t i = 0; i < kAudioRate; i++)
				t[size_t(ch) * kAudioRate + i] = int32_t(std::lround(
				    0.25 * 2147483647.0 *
				    std::sin(2 * M_PI * ajasim::frequency(ch) * i / kAudioRate)));
		return t;
	}();
	return table[size_t(channel) * kAudioRate + index % kAudioRate];
}

void show_outputs(SimCard &c, uint64_t now)
{
	Media &m = c.media;
	for (uint32_t d = NTV2_OUTPUTDESTINATION_HDMI; d < kDestinations; d++) {
		NTV2Channel f = store_of(c, d);
		if (f == NTV2_CHANNEL_INVALID || capturing(c, f))
			continue;
		const uint64_t n = c.count(f, now);
		if (n <= m.last_out[d])
			continue;
		// After a long gap at most eight frames are reported: with last_out 10 and n 30, first is
		// 11 + 12 = 23, leaving 23 to 30.
		const uint64_t first =
		    m.last_out[d] + 1 + (n - m.last_out[d] > 8 ? n - m.last_out[d] - 8 : 0);
		m.last_out[d] = n;
		const NTV2VideoFormat format = store_format(c, f);
		const NTV2FrameBufferFormat pixels = store_pixels(c, f);
		const ULWord index = c.read(kRegCh1OutputFrame + f);
		std::vector<uint8_t> &frame = m.frames[index];
		const size_t size = GetVideoWriteSize(format, pixels);
		if (frame.size() < size)
			frame.resize(size);
		// Each missed number gets its own call, but all carry the bytes the store holds now. Via
		// frame_bytes or set_audio_drift the tap runs with the card's mutex held, so it must not
		// call the card functions below for the same card.
		if (m.video_tap)
			for (uint64_t i = first; i <= n; i++)
				m.video_tap({NTV2OutputDestination(d), i, format, pixels, index,
					     frame.data(), size});
		// The cable keeps a copy, cut to the frame size because the buffer may be larger, so later
		// writes to the buffer do not alter what was sent.
		if (m.cable[d] != NTV2_INPUTSOURCE_INVALID) {
			m.wire_frame[d].assign(frame.begin(), frame.begin() + long(size));
			m.wire_format[d] = format;
		}
	}
}

void play_audio(SimCard &c)
{
	Media &m = c.media;
	for (uint32_t s = 0; s < NTV2_AUDIOSYSTEM_INVALID; s++) {
		AudioSystemState &a = m.audio[s];
		if (!a.output)
			continue;
		const uint64_t target = audio_frames_since(c, a.out_start_ns);
		if (target <= a.out_frames)
			continue;
		const uint64_t ring_frames = kAudioRingSize / kAudioFrameBytes;
		// Older frames have already been overwritten in the ring, so playback jumps to the last
		// ringful.
		if (target - a.out_frames > ring_frames)
			a.out_frames = target - ring_frames;
		std::vector<uint8_t> &mem = audio_memory(a);
		std::vector<uint8_t> block;
		block.reserve(size_t(target - a.out_frames) * kAudioFrameBytes);
		// Copies in runs that stop at the end of the ring. In a ring of 100 frames, going from 90
		// to 120 takes 10 frames and then 20 from the start.
		for (uint64_t i = a.out_frames; i < target;) {
			const size_t pos = size_t(i % ring_frames) * kAudioFrameBytes;
			const uint64_t run =
			    std::min<uint64_t>(target - i, ring_frames - i % ring_frames);
			block.insert(block.end(), mem.begin() + long(pos),
				     mem.begin() + long(pos + run * kAudioFrameBytes));
			i += run;
		}
		a.out_frames = target;
		if (m.audio_tap)
			m.audio_tap({NTV2AudioSystem(s), block.data(), block.size()});
		for (uint32_t ch = 0; ch < NTV2_MAX_NUM_CHANNELS; ch++) {
			const uint32_t d = NTV2_OUTPUTDESTINATION_SDI1 + ch;
			if (m.sdi_out_audio[ch] != s || m.cable[d] == NTV2_INPUTSOURCE_INVALID)
				continue;
			std::deque<uint8_t> &wire = m.wire_audio[d];
			wire.insert(wire.end(), block.begin(), block.end());
			// Caps the cable at its latest second, so it cannot grow without end when nothing
			// captures from it.
			const size_t keep = size_t(kAudioRate) * kAudioFrameBytes;
			if (wire.size() > keep)
				wire.erase(wire.begin(), wire.begin() + long(wire.size() - keep));
		}
	}
}

void capture_frames(SimCard &c, uint64_t now)
{
	Media &m = c.media;
	for (uint32_t ch = 0; ch < NTV2_MAX_NUM_CHANNELS; ch++) {
		if (!capturing(c, ch))
			continue;
		const uint64_t n = c.count(NTV2Channel(ch), now);
		if (n <= m.last_in[ch])
			continue;
		m.last_in[ch] = n;
		// A frame goes into the buffer number latched at the previous tick, and the register's
		// present value is kept for the next. If the register moved from 3 to 4, this frame lands
		// in 3. A negative value means nothing is latched yet.
		const int64_t latched = m.latched_in[ch];
		m.latched_in[ch] = c.read(kRegCh1InputFrame + ch);
		NTV2WidgetID w = trace_back(
		    c, NTV2InputCrosspointID(NTV2_XptFrameBuffer1Input + ch), is_input_connector);
		NTV2InputSource input = connector_of(w);
		if (input == NTV2_INPUTSOURCE_INVALID || latched < 0)
			continue;
		std::vector<uint8_t> &frame = m.frames[uint32_t(latched)];
		const uint32_t wire = cable_into(c, input);
		// A cable takes precedence over any signal set for the input.
		if (wire < kDestinations) {
			frame = m.wire_frame[wire];
			continue;
		}
		apply_pending(c, input);
		const InputState &s = m.inputs[input];
		if (s.signal.format != NTV2_FORMAT_UNKNOWN) {
			// Counted on the input's own channel. One is subtracted because the frame finished at
			// this tick began a tick earlier: a signal starting at 10 delivers its frame 0 at
			// count 11.
			const uint64_t at = c.count(input_channel(input), now);
			signal_frame(s, at > s.start ? at - 1 - s.start : 0, frame);
		}
	}
}

void capture_audio(SimCard &c)
{
	Media &m = c.media;
	const uint64_t ring_frames = kAudioRingSize / kAudioFrameBytes;
	for (uint32_t s = 0; s < NTV2_AUDIOSYSTEM_INVALID; s++) {
		AudioSystemState &a = m.audio[s];
		if (!a.input)
			continue;
		const uint64_t target = audio_frames_since(c, a.in_start_ns);
		if (target <= a.in_frames)
			continue;
		if (target - a.in_frames > ring_frames)
			a.in_frames = target - ring_frames;
		std::vector<uint8_t> &mem = audio_memory(a);
		uint32_t wire = kDestinations;
		// Only embedded audio can come over a cable, and it is looked up among the SDI inputs;
		// other sources get the generated sines.
		if (a.source == NTV2_AUDIO_EMBEDDED && a.embedded < 8)
			wire = cable_into(c, NTV2InputSource(NTV2_INPUTSOURCE_SDI1 + a.embedded));
		for (uint64_t i = a.in_frames; i < target; i++) {
			int32_t *out = reinterpret_cast<int32_t *>(
			    &mem[kAudioInputOffset + size_t(i % ring_frames) * kAudioFrameBytes]);
			if (wire < kDestinations) {
				std::deque<uint8_t> &bytes = m.wire_audio[wire];
				uint8_t frame[kAudioFrameBytes] = {};
				// A cable without enough bytes for a whole frame gives silence, so the capture
				// position keeps pace with the clock.
				if (bytes.size() >= kAudioFrameBytes) {
					std::copy(bytes.begin(), bytes.begin() + kAudioFrameBytes,
						  frame);
					bytes.erase(bytes.begin(),
						    bytes.begin() + kAudioFrameBytes);
				}
				memcpy(out, frame, sizeof(frame));
			} else {
				for (int ch = 0; ch < 8; ch++)
					out[ch] = sine_table(ch, i);
			}
		}
		a.in_frames = target;
	}
}

} // namespace

// Chooses the channel whose frame count times the input. Inputs outside both groups are timed by
// the first channel.
NTV2Channel input_channel(NTV2InputSource input)
{
	if (input >= NTV2_INPUTSOURCE_SDI1 && input <= NTV2_INPUTSOURCE_SDI8)
		return NTV2Channel(input - NTV2_INPUTSOURCE_SDI1);
	if (input >= NTV2_INPUTSOURCE_HDMI1 && input <= NTV2_INPUTSOURCE_HDMI4)
		return NTV2Channel(input - NTV2_INPUTSOURCE_HDMI1);
	return NTV2_CHANNEL1;
}

// Allocates and zeroes the buffer on first use, so systems that are never used cost no memory.
std::vector<uint8_t> &audio_memory(AudioSystemState &system)
{
	if (system.memory.size() != kAudioMemory)
		system.memory.assign(kAudioMemory, 0);
	return system.memory;
}

// The early return keeps the unsigned subtraction from wrapping. A drift of 100 ppm makes the rate
// 1.0001 times nominal; set_audio_drift inverts this formula, so the two must change together.
uint64_t audio_frames_since(const SimCard &card, uint64_t start_ns)
{
	const uint64_t now = card.now_ns();
	if (now <= start_ns)
		return 0;
	const long double rate = kAudioRate * (1.0L + card.media.drift_ppm / 1e6L);
	return uint64_t((long double)(now - start_ns) * rate / 1e9L);
}

// The pointer leads into the card's own state, so a later signal change shows through it. Cables
// are not considered here.
const ajasim::Signal *input_signal(SimCard &card, NTV2InputSource input)
{
	if (input >= NTV2_INPUTSOURCE_INVALID)
		return nullptr;
	apply_pending(card, input);
	return &card.media.inputs[input].signal;
}

// For a cabled input this asks what the far output's store is set to now, without waiting for a
// frame to cross the cable.
NTV2VideoFormat input_format(SimCard &card, NTV2InputSource input)
{
	if (input >= NTV2_INPUTSOURCE_INVALID)
		return NTV2_FORMAT_UNKNOWN;
	const uint32_t wire = cable_into(card, input);
	if (wire < kDestinations) {
		NTV2Channel f = store_of(card, wire);
		return f == NTV2_CHANNEL_INVALID ? NTV2_FORMAT_UNKNOWN : store_format(card, f);
	}
	return input_signal(card, input)->format;
}

// Outputs go before inputs, so that a picture or sound put on a cable in this pass can be captured
// in the same pass.
void sync_media(SimCard &card)
{
	const uint64_t now = card.now_ns();
	show_outputs(card, now);
	play_audio(card);
	capture_frames(card, now);
	capture_audio(card);
}

} // namespace ajakit

using ajakit::SimCard;

namespace ajasim
{
namespace
{

// An unknown handle skips f altogether, so callers that return a value must set a default first.
// The shared pointer keeps the card alive while f runs.
template <typename F> void with_card(int handle, F f)
{
	std::shared_ptr<SimCard> card = ajakit::card_by_handle(handle);
	if (!card)
		return;
	std::lock_guard<std::mutex> lock(card->mutex);
	f(*card);
}

// Null for an empty path or a file that cannot be opened; signal_frame then draws its generated
// picture.
std::shared_ptr<const std::vector<uint8_t>> read_clip(const std::string &path)
{
	if (path.empty())
		return nullptr;
	FILE *file = fopen(path.c_str(), "rb");
	if (!file)
		return nullptr;
	auto bytes = std::make_shared<std::vector<uint8_t>>();
	uint8_t chunk[1 << 16];
	size_t got;
	while ((got = fread(chunk, 1, sizeof(chunk), file)) > 0)
		bytes->insert(bytes->end(), chunk, chunk + got);
	fclose(file);
	return bytes;
}

} // namespace

double frequency(int channel)
{
	return 300.0 + 100.0 * channel;
}

int32_t input_sample(int channel, uint64_t index)
{
	return ajakit::sine_table(channel, index);
}

void set_signal(int card, NTV2InputSource input, const Signal &signal, uint64_t frame)
{
	if (input >= NTV2_INPUTSOURCE_INVALID)
		return;
	// The file is read before the card is locked, so slow disk access does not hold up the card.
	auto clip = read_clip(signal.clip);
	with_card(card, [&](SimCard &c) {
		ajakit::InputState &s = c.media.inputs[input];
		// The frame argument is an offset from the present count. With 0 the change is due at
		// once, and the apply_pending call below puts it into effect unless an earlier entry is
		// still waiting.
		const uint64_t at = c.count(ajakit::input_channel(input), c.now_ns()) + frame;
		s.pending.push_back({at, signal, clip});
		ajakit::apply_pending(c, input);
	});
}

void set_video_tap(int card, VideoTap tap)
{
	with_card(card, [&](SimCard &c) { c.media.video_tap = std::move(tap); });
}

void set_audio_tap(int card, AudioTap tap)
{
	with_card(card, [&](SimCard &c) { c.media.audio_tap = std::move(tap); });
}

void set_cable(int card, NTV2OutputDestination from, NTV2InputSource to)
{
	if (from >= ajakit::kDestinations)
		return;
	with_card(card, [&](SimCard &c) {
		c.media.cable[from] = to;
		// Dropping what the cable held keeps the new input from receiving the old connection's
		// picture or sound.
		c.media.wire_frame[from].clear();
		c.media.wire_audio[from].clear();
	});
}

void set_audio_drift(int card, double ppm)
{
	with_card(card, [&](SimCard &c) {
		// Brings the audio up to date at the old rate first; otherwise time already passed would
		// be counted at the new one.
		ajakit::sync_media(c);
		/* Restart both clocks where they stand, so the new rate applies from now on. */
		c.media.drift_ppm = ppm;
		const uint64_t now = c.now_ns();
		const long double rate = ajakit::kAudioRate * (1.0L + ppm / 1e6L);
		for (auto &a : c.media.audio) {
			// Places the start so that the frames already handled fit the new rate: two seconds'
			// worth of frames puts it two seconds before now.
			a.in_start_ns = now - uint64_t((long double)a.in_frames * 1e9L / rate);
			a.out_start_ns = now - uint64_t((long double)a.out_frames * 1e9L / rate);
		}
	});
}

void stall_reader(int card, NTV2Channel channel, uint64_t ns)
{
	with_card(card, [&](SimCard &c) {
		if (channel < NTV2_MAX_NUM_CHANNELS)
			c.media.stall_ns[channel] = ns;
	});
}

// The answer is a snapshot taken under the lock and may be outdated on return; an unknown card or
// channel gives 0.
int waiters(int card, NTV2Channel channel)
{
	int n = 0;
	with_card(card, [&](SimCard &c) {
		if (channel < NTV2_MAX_NUM_CHANNELS)
			n = c.media.waiting[channel];
	});
	return n;
}

void set_frame_buffer_count(NTV2DeviceID id, int count)
{
	ajakit::set_frame_buffer_override(id, count);
}

void set_input_sources(NTV2DeviceID id, int64_t mask)
{
	ajakit::set_input_source_override(id, mask);
}

// Needs both the input and the capture flag, whereas output has a single flag to check.
bool audio_input_running(int card, NTV2AudioSystem system)
{
	bool running = false;
	with_card(card, [&](SimCard &c) {
		if (system < NTV2_AUDIOSYSTEM_INVALID)
			running = c.media.audio[system].input && c.media.audio[system].capture;
	});
	return running;
}

bool audio_output_running(int card, NTV2AudioSystem system)
{
	bool running = false;
	with_card(card, [&](SimCard &c) {
		if (system < NTV2_AUDIOSYSTEM_INVALID)
			running = c.media.audio[system].output;
	});
	return running;
}

// Syncs first so that frames due by now are included, then returns a copy the caller may keep. A
// buffer that was never written gives an empty vector.
std::vector<uint8_t> frame_bytes(int card, ULWord frame)
{
	std::vector<uint8_t> out;
	with_card(card, [&](SimCard &c) {
		ajakit::sync_media(c);
		auto it = c.media.frames.find(frame);
		if (it != c.media.frames.end())
			out = it->second;
	});
	return out;
}

} // namespace ajasim
