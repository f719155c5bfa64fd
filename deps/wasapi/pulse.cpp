// The PulseAudio back end of the audio endpoint stand-in: endpoints from the server's
// sinks (render) and sources that are not monitors (capture), the server's defaults,
// a watch that reports default changes, and record and playback streams.
#include "wasapi-internal.h"

#include "util/base.h"
#include "util/platform.h"
#include "util/threading.h"

#include <pulse/pulseaudio.h>
#include <pulse/simple.h>

#include <thread>

namespace
{

using namespace wasapi;

// Answers endpoint questions over short-lived PulseAudio connections and moves audio through
// blocking streams. Listing and default look-ups open a Connection, run the query's callbacks on
// the calling thread and collect Device records. pulse_open turns such a Device into a record
// stream, whose own thread pushes packets into the AudioClient, or into a playback stream that its
// caller writes. pulse_watch separately keeps a threaded loop that compares the server's defaults
// with those seen last and passes changes to notify_default.
uint32_t channel_mask(const pa_channel_map &map)
{
	// The bits are those of the Windows speaker mask: front left and right give 0x1 | 0x2 = 0x3,
	// and adding centre, LFE and both rears gives 0x3F.
	uint32_t mask = 0;
	for (unsigned i = 0; i < map.channels; i++) {
		switch (map.map[i]) {
		case PA_CHANNEL_POSITION_MONO:
		case PA_CHANNEL_POSITION_FRONT_CENTER:
			mask |= 0x4;
			break;
		case PA_CHANNEL_POSITION_FRONT_LEFT:
			mask |= 0x1;
			break;
		case PA_CHANNEL_POSITION_FRONT_RIGHT:
			mask |= 0x2;
			break;
		case PA_CHANNEL_POSITION_LFE:
			mask |= 0x8;
			break;
		case PA_CHANNEL_POSITION_REAR_LEFT:
			mask |= 0x10;
			break;
		case PA_CHANNEL_POSITION_REAR_RIGHT:
			mask |= 0x20;
			break;
		case PA_CHANNEL_POSITION_REAR_CENTER:
			mask |= 0x100;
			break;
		case PA_CHANNEL_POSITION_SIDE_LEFT:
			mask |= 0x200;
			break;
		case PA_CHANNEL_POSITION_SIDE_RIGHT:
			mask |= 0x400;
			break;
		// Other positions add no bit, so the mask can have fewer bits than the map has channels.
		default:
			break;
		}
	}
	// A single channel counts as centre whatever its position; a lone front-left channel gives
	// 0x4, not 0x1.
	if (map.channels == 1)
		mask = 0x4;
	return mask;
}

/* One connection for one question, run on the calling thread. */
class Connection
{
      public:
	// Turns the loop by hand until the context is ready or has failed. On failure ready_ stays
	// false and the destructor frees whatever was created.
	Connection()
	{
		loop_ = pa_mainloop_new();
		if (!loop_)
			return;
		ctx_ = pa_context_new(pa_mainloop_get_api(loop_), "Tavicast endpoints");
		// Without autospawn a question fails when no server runs, instead of starting one.
		if (!ctx_ || pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
			return;
		for (;;) {
			pa_context_state_t st = pa_context_get_state(ctx_);
			if (st == PA_CONTEXT_READY) {
				ready_ = true;
				return;
			}
			if (!PA_CONTEXT_IS_GOOD(st))
				return;
			if (pa_mainloop_iterate(loop_, 1, nullptr) < 0)
				return;
		}
	}
	~Connection()
	{
		// The context goes first because it works through the loop's API table.
		if (ctx_) {
			pa_context_disconnect(ctx_);
			pa_context_unref(ctx_);
		}
		if (loop_)
			pa_mainloop_free(loop_);
	}
	bool ready() const { return ready_; }
	pa_context *context() { return ctx_; }
	// Takes over the caller's reference to op; null counts as failure. The callbacks run inside
	// the iterate calls, so locals passed as their parameter are filled when this returns.
	bool run(pa_operation *op)
	{
		if (!op)
			return false;
		while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
			if (pa_mainloop_iterate(loop_, 1, nullptr) < 0)
				break;
		}
		// A cancelled operation, as after a lost connection, also leaves the loop above but is not
		// DONE.
		bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
		pa_operation_unref(op);
		return done;
	}

      private:
	pa_mainloop *loop_ = nullptr;
	pa_context *ctx_ = nullptr;
	bool ready_ = false;
};

/* A sink's or a source's description as a device of the given flow. */
template <typename Info> Device device_of(const Info *info, EDataFlow flow)
{
	Device d;
	d.flow = flow;
	// The server's name serves as the id because pulse_open hands it back as the stream's target.
	d.id = info->name;
	d.name = info->description ? info->description : info->name;
	d.rate = info->sample_spec.rate;
	d.channels = info->sample_spec.channels;
	d.mask = channel_mask(info->channel_map);
	return d;
}

void on_sink(pa_context *, const pa_sink_info *info, int eol, void *param)
{
	// The list ends with an extra call that has eol set and carries no entry.
	if (eol || !info)
		return;
	static_cast<std::vector<Device> *>(param)->push_back(device_of(info, eRender));
}

void on_source(pa_context *, const pa_source_info *info, int eol, void *param)
{
	// Monitors are left out here; pulse_open reaches them through the render endpoint they belong
	// to.
	if (eol || !info || info->monitor_of_sink != PA_INVALID_INDEX)
		return;
	static_cast<std::vector<Device> *>(param)->push_back(device_of(info, eCapture));
}

struct Defaults {
	std::string sink;
	std::string source;
};

void on_server(pa_context *, const pa_server_info *info, void *param)
{
	auto *d = static_cast<Defaults *>(param);
	if (!info)
		return;
	// An empty name stands for no default; watch_server reports it as a null id.
	d->sink = info->default_sink_name ? info->default_sink_name : "";
	d->source = info->default_source_name ? info->default_source_name : "";
}

// Appends to out, sinks before sources for eAll. If the second query fails, the sinks already
// added stay in out.
HRESULT list_on(Connection &c, EDataFlow flow, std::vector<Device> &out)
{
	if (flow != eCapture && !c.run(pa_context_get_sink_info_list(c.context(), on_sink, &out)))
		return E_FAIL;
	if (flow != eRender &&
	    !c.run(pa_context_get_source_info_list(c.context(), on_source, &out)))
		return E_FAIL;
	return S_OK;
}

/* The default-endpoint watch: a threaded loop subscribed to server changes. */
struct Watch {
	pa_threaded_mainloop *loop = nullptr;
	pa_context *ctx = nullptr;
	// Once the loop runs, only callbacks on its thread touch this, so it has no lock of its own.
	Defaults last;
};
std::mutex watch_mutex;
Watch *watch;

void watch_server(pa_context *, const pa_server_info *info, void *param)
{
	auto *w = static_cast<Watch *>(param);
	if (!info)
		return;
	Defaults now;
	on_server(nullptr, info, &now);
	const struct {
		EDataFlow flow;
		std::string *last;
		const std::string *now;
	} sides[] = {{eRender, &w->last.sink, &now.sink}, {eCapture, &w->last.source, &now.source}};
	for (const auto &s : sides) {
		if (*s.last == *s.now)
			continue;
		*s.last = *s.now;
		std::wstring id = widen(*s.now);
		// The server has one default per direction, so a new default sink yields three render
		// notifications, one per role.
		for (ERole role : {eConsole, eMultimedia, eCommunications})
			notify_default(false, s.flow, role, s.now->empty() ? nullptr : id.c_str());
	}
}

void watch_event(pa_context *ctx, pa_subscription_event_type_t type, uint32_t, void *param)
{
	// The type also carries bits for new, change or remove; the mask leaves just the facility.
	if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SERVER)
		return;
	// The event does not say what changed, so the defaults are fetched and compared in
	// watch_server.
	pa_operation *op = pa_context_get_server_info(ctx, watch_server, param);
	if (op)
		pa_operation_unref(op);
}

void watch_state(pa_context *ctx, void *param)
{
	auto *w = static_cast<Watch *>(param);
	if (pa_context_get_state(ctx) != PA_CONTEXT_READY)
		return;
	// Set before subscribing so that the first event already finds its handler.
	pa_context_set_subscribe_callback(ctx, watch_event, w);
	pa_operation *op = pa_context_subscribe(ctx, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr);
	if (op)
		pa_operation_unref(op);
	/* The defaults at the start are the reference, not a change. */
	op = pa_context_get_server_info(ctx, on_server, &w->last);
	if (op)
		pa_operation_unref(op);
}

// Owns the connection s and the reading thread; client is only borrowed and must outlive this
// object.
class RecordStream : public PulseStream
{
      public:
	RecordStream(AudioClient *client, pa_simple *s, uint32_t channels, uint32_t rate)
	    : client_(client), s_(s), channels_(channels), rate_(rate)
	{
		// Started in the body, when all members are initialised, because run() reads them at once.
		thread_ = std::thread([this] { run(); });
	}
	~RecordStream() override
	{
		// The thread must be joined before s_ is freed, as it may still be inside a read. The join
		// waits for that read to return.
		running_ = false;
		thread_.join();
		pa_simple_free(s_);
	}
	bool write(const float *, uint32_t) override { return false; }
	bool queued(uint32_t *frames) override
	{
		*frames = 0;
		return true;
	}

      private:
	void run()
	{
		os_set_thread_name("wasapi stand-in: PulseAudio record");
		// Packets last 10 ms: at 48000 Hz that is 480 frames, or 960 floats in stereo.
		const uint32_t frames = rate_ / 100;
		std::vector<float> buf((size_t)frames * channels_);
		while (running_) {
			int err = 0;
			if (pa_simple_read(s_, buf.data(), buf.size() * sizeof(float), &err) < 0) {
				blog(LOG_INFO,
				     "wasapi stand-in: PulseAudio record stream ended: %s",
				     pa_strerror(err));
				// A read error is final: the client is told that its device is gone and the thread
				// ends. The destructor still joins it.
				client_->invalidate();
				return;
			}
			uint64_t now = os_gettime_ns();
			// The read returns when the packet is complete, so its start lies one duration back.
			// 480 frames at 48000 Hz last 10,000,000 ns, which is 100,000 units of 100 ns.
			uint64_t dur = (uint64_t)frames * 1000000000ULL / rate_;
			client_->deliver(buf.data(), frames, (now - dur) / 100, 0);
		}
	}

	AudioClient *client_;
	pa_simple *s_;
	uint32_t channels_;
	uint32_t rate_;
	std::atomic<bool> running_{true};
	std::thread thread_;
};

class PlaybackStream : public PulseStream
{
      public:
	PlaybackStream(pa_simple *s, uint32_t rate) : s_(s), rate_(rate) {}
	~PlaybackStream() override { pa_simple_free(s_); }
	// Blocks while the server's buffer is full. 480 stereo frames are 1920 * 2 = 3840 bytes.
	bool write(const float *samples, uint32_t frames) override
	{
		int err = 0;
		size_t bytes = (size_t)frames * sizeof(float);
		return pa_simple_write(s_, samples, bytes * channels(), &err) >= 0;
	}
	bool queued(uint32_t *frames) override
	{
		int err = 0;
		// Latency comes in microseconds and is turned into frames: 20000 us at 48000 Hz is 960
		// frames. The value -1 marks an error.
		pa_usec_t us = pa_simple_get_latency(s_, &err);
		if (us == (pa_usec_t)-1)
			return false;
		*frames = (uint32_t)(us * rate_ / 1000000ULL);
		return true;
	}
	// Must be called before the first write, since the byte count there depends on it.
	void set_channels(uint32_t c) { channels_ = c; }
	uint32_t channels() const { return channels_; }

      private:
	pa_simple *s_;
	uint32_t rate_;
	uint32_t channels_ = 2;
};

} // namespace

namespace wasapi
{

HRESULT pulse_list(EDataFlow flow, std::vector<Device> &out)
{
	Connection c;
	if (!c.ready())
		return AUDCLNT_E_DEVICE_INVALIDATED;
	return list_on(c, flow, out);
}

// Every failure, an unreachable server included, is reported as E_NOTFOUND.
HRESULT pulse_default(EDataFlow flow, Device &out)
{
	Connection c;
	if (!c.ready())
		return E_NOTFOUND;
	Defaults d;
	std::vector<Device> list;
	if (!c.run(pa_context_get_server_info(c.context(), on_server, &d)) ||
	    FAILED(list_on(c, flow, list)))
		return E_NOTFOUND;
	// The name must match a listed endpoint. A default source that is a monitor was dropped by
	// on_source and so is not found.
	const std::string &want = flow == eCapture ? d.source : d.sink;
	for (const Device &dev : list) {
		if (dev.id == want) {
			out = dev;
			return S_OK;
		}
	}
	return E_NOTFOUND;
}

// Repeated calls with the same value do nothing. Switching off must not happen on the watch's own
// thread, because stopping the loop waits for that thread.
void pulse_watch(bool on)
{
	std::lock_guard<std::mutex> lock(watch_mutex);
	if (on && !watch) {
		auto *w = new Watch;
		w->loop = pa_threaded_mainloop_new();
		w->ctx = w->loop ? pa_context_new(pa_threaded_mainloop_get_api(w->loop),
						  "Tavicast endpoint watch")
				 : nullptr;
		if (!w->ctx) {
			if (w->loop)
				pa_threaded_mainloop_free(w->loop);
			delete w;
			return;
		}
		// The callback and the connection are set up before the loop starts, so no loop lock is
		// needed here.
		pa_context_set_state_callback(w->ctx, watch_state, w);
		pa_context_connect(w->ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
		pa_threaded_mainloop_start(w->loop);
		watch = w;
	} else if (!on && watch) {
		Watch *w = watch;
		watch = nullptr;
		// Stopping comes first: after it no callback can run, so the context and w can be released
		// without the loop lock.
		pa_threaded_mainloop_stop(w->loop);
		pa_context_disconnect(w->ctx);
		pa_context_unref(w->ctx);
		pa_threaded_mainloop_free(w->loop);
		delete w;
	}
}

std::unique_ptr<PulseStream> pulse_open(AudioClient *client, const Device &device, bool capture)
{
	pa_sample_spec spec = {PA_SAMPLE_FLOAT32LE, device.rate, (uint8_t)device.channels};
	uint32_t frame_bytes = device.channels * 4;
	pa_buffer_attr attr;
	// The value -1 leaves a size to the server.
	attr.maxlength = (uint32_t)-1;
	// Aims at 200 ms of queued playback: 48000 / 5 * 8 = 76800 bytes for stereo at 48000 Hz.
	attr.tlength = device.rate / 5 * frame_bytes;
	attr.prebuf = (uint32_t)-1;
	attr.minreq = (uint32_t)-1;
	// Record fragments of 10 ms match the packet size that RecordStream reads.
	attr.fragsize = device.rate / 100 * frame_bytes;
	std::string name = device.id;
	// Loopback capture records the sink's monitor source, which PulseAudio names after the sink.
	if (capture && device.flow == eRender)
		name += ".monitor";
	int err = 0;
	pa_simple *s = pa_simple_new(nullptr, "Tavicast",
				     capture ? PA_STREAM_RECORD : PA_STREAM_PLAYBACK, name.c_str(),
				     capture ? "capture" : "monitor", &spec, nullptr, &attr, &err);
	if (!s) {
		blog(LOG_INFO, "wasapi stand-in: PulseAudio refused a stream on '%s': %s",
		     name.c_str(), pa_strerror(err));
		return nullptr;
	}
	// From here on the stream object owns s and frees it.
	if (capture)
		return std::unique_ptr<PulseStream>(
		    new RecordStream(client, s, device.channels, device.rate));
	auto *p = new PlaybackStream(s, device.rate);
	p->set_channels(device.channels);
	return std::unique_ptr<PulseStream>(p);
}

} // namespace wasapi
