// The scripted back end of the audio endpoint stand-in (endpoints, defaults, packets,
// device losses and injected failures set by tests) and the choice of back end.
#include "wasapi-internal.h"
#include "wasapi-script.h"

#include "util/base.h"

#include <map>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

namespace
{

using namespace wasapi;

// Holds the test's endpoints, defaults, failures and open clients in one Script under one mutex.
// The backend_ functions answer from it or from PulseAudio, depending on the flag their caller
// passes, while the script_ functions record what clients do and supply what the test has set. The
// exported functions change or read that state, and packets and device losses go straight to the
// registered clients. Functions ending in _locked need the mutex held by their caller.
struct ScriptDevice {
	Device device;
	bool present = true;
	uint32_t padding = 0;
	uint64_t rendered = 0;
	uint64_t silent = 0;
	size_t initialized = 0;
	std::vector<float> samples;
};

// One injected error and how many more calls it hits.
struct Failure {
	HRESULT hr;
	int count;
};

struct Script {
	std::mutex mutex;
	int scripted = -1; /* -1: not decided yet */
	std::vector<ScriptDevice> devices;
	// Keyed by flow and role. An empty id means that the default was set to none.
	std::map<std::pair<int, int>, std::string> defaults;
	std::map<std::string, Failure> failures;
	// Borrowed pointers, valid from script_client_add to script_client_remove.
	std::vector<AudioClient *> clients;
};

Script &script()
{
	static Script s;
	return s;
}

// Also finds unplugged endpoints, so callers that care check present. The pointer holds only under
// the mutex and until devices grows or is cleared.
ScriptDevice *find_locked(const std::string &id)
{
	for (ScriptDevice &d : script().devices) {
		if (d.device.id == id)
			return &d;
	}
	return nullptr;
}

bool scripted_locked()
{
	Script &s = script();
	// The environment is read once, at the first question, unless wasapi_script_enable has decided
	// before. Unset or any other value means PulseAudio.
	if (s.scripted < 0) {
		const char *env = getenv("TAVI_WASAPI_BACKEND");
		s.scripted = env && strcasecmp(env, "scripted") == 0;
	}
	return s.scripted == 1;
}

} // namespace

namespace wasapi
{

bool backend_scripted()
{
	std::lock_guard<std::mutex> lock(script().mutex);
	return scripted_locked();
}

// Appends to out without clearing it.
HRESULT backend_list(bool scripted, EDataFlow flow, std::vector<Device> &out)
{
	if (!scripted)
		return pulse_list(flow, out);
	std::lock_guard<std::mutex> lock(script().mutex);
	for (const ScriptDevice &d : script().devices) {
		if (d.present && (flow == eAll || d.device.flow == flow))
			out.push_back(d.device);
	}
	return S_OK;
}

HRESULT backend_default(bool scripted, EDataFlow flow, ERole role, Device &out)
{
	// The role is dropped here, as the PulseAudio side has one default per flow.
	if (!scripted)
		return pulse_default(flow, out);
	std::lock_guard<std::mutex> lock(script().mutex);
	auto it = script().defaults.find({flow, role});
	if (it == script().defaults.end())
		return E_NOTFOUND;
	ScriptDevice *d = find_locked(it->second);
	// A default that names an unplugged endpoint, or one of the other flow, counts as none.
	if (!d || !d->present || d->device.flow != flow)
		return E_NOTFOUND;
	out = d->device;
	return S_OK;
}

HRESULT backend_find(bool scripted, const std::string &id, Device &out)
{
	if (scripted) {
		std::lock_guard<std::mutex> lock(script().mutex);
		ScriptDevice *d = find_locked(id);
		if (!d || !d->present)
			return E_NOTFOUND;
		out = d->device;
		return S_OK;
	}
	// Sinks are searched first. A failed listing ends the search with its own error rather than
	// E_NOTFOUND.
	for (EDataFlow flow : {eRender, eCapture}) {
		std::vector<Device> list;
		HRESULT hr = pulse_list(flow, list);
		if (FAILED(hr))
			return hr;
		for (const Device &d : list) {
			if (d.id == id) {
				out = d;
				return S_OK;
			}
		}
	}
	return E_NOTFOUND;
}

HRESULT script_fail(const char *step)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	auto it = script().failures.find(step);
	// A used-up entry stays in the map with count 0. With count 2, two calls return hr and the
	// third returns S_OK.
	if (it == script().failures.end() || it->second.count <= 0)
		return S_OK;
	it->second.count--;
	return it->second.hr;
}

void script_client_add(AudioClient *client)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	script().clients.push_back(client);
	// Counts initialisations, not open clients: script_client_remove does not lower it.
	if (ScriptDevice *d = find_locked(client->device().id))
		d->initialized++;
}

// Once this returns, no push or unplugging can reach the client, because both walk the list under
// the same mutex.
void script_client_remove(AudioClient *client)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	auto &c = script().clients;
	for (auto it = c.begin(); it != c.end(); ++it) {
		if (*it == client) {
			c.erase(it);
			break;
		}
	}
}

bool script_device_present(const std::string &id)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	ScriptDevice *d = find_locked(id);
	return d && d->present;
}

uint32_t script_padding(const std::string &id)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	ScriptDevice *d = find_locked(id);
	return d ? d->padding : 0;
}

void script_rendered(const std::string &id, const float *samples, uint32_t frames,
		     uint32_t channels, bool silent)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	ScriptDevice *d = find_locked(id);
	if (!d)
		return;
	d->rendered += frames;
	if (silent)
		d->silent += frames;
	// Silent frames are copied as well, so samples must point to frames * channels floats even
	// then: 10 stereo frames add 20 floats.
	d->samples.insert(d->samples.end(), samples, samples + (size_t)frames * channels);
}

} // namespace wasapi

void wasapi_script_enable(bool scripted)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	Script &s = script();
	s.scripted = scripted ? 1 : 0;
	// The client list is kept on purpose of lifetime: streams still open remain registered until
	// they remove themselves. The rest is cleared even when the back end stays the same.
	s.devices.clear();
	s.defaults.clear();
	s.failures.clear();
	blog(LOG_INFO, "wasapi stand-in: %s back end", scripted ? "scripted" : "PulseAudio");
}

bool wasapi_script_enabled(void)
{
	return backend_scripted();
}

void wasapi_script_add_device(enum EDataFlow flow, const char *id, const char *name, uint32_t rate,
			      uint32_t channels, uint32_t channel_mask)
{
	if (!id || !name)
		return;
	std::lock_guard<std::mutex> lock(script().mutex);
	// A known id is updated in place, so its padding, counters and recorded samples survive
	// unplugging and adding again.
	ScriptDevice *d = find_locked(id);
	if (!d) {
		script().devices.emplace_back();
		// Fetched after the insertion, since growing the vector can move its elements.
		d = &script().devices.back();
	}
	d->device.flow = flow;
	d->device.id = id;
	d->device.name = name;
	d->device.rate = rate;
	d->device.channels = channels;
	d->device.mask = channel_mask;
	d->device.scripted = true;
	d->present = true;
}

void wasapi_script_remove_device(const char *id)
{
	if (!id)
		return;
	std::lock_guard<std::mutex> lock(script().mutex);
	ScriptDevice *d = find_locked(id);
	// The entry stays, only marked absent, so what was rendered can still be read.
	if (d)
		d->present = false;
	for (AudioClient *c : script().clients) {
		// Runs with the script's mutex held, so invalidate() must not call back into functions
		// that take it.
		if (c->device().id == id)
			c->invalidate();
	}
}

void wasapi_script_set_default(enum EDataFlow flow, enum ERole role, const char *id)
{
	std::string next = id ? id : "";
	{
		std::lock_guard<std::mutex> lock(script().mutex);
		// A missing entry is created empty, so setting a default to none for the first time counts
		// as no change and notifies nobody.
		std::string &cur = script().defaults[{flow, role}];
		if (cur == next)
			return;
		cur = next;
	}
	// The mutex is released first, so that a notified client can ask for the new default without a
	// deadlock.
	wasapi_script_notify_default(flow, role, id);
}

void wasapi_script_notify_default(enum EDataFlow flow, enum ERole role, const char *id)
{
	if (!id) {
		notify_default(true, flow, role, nullptr);
		return;
	}
	std::wstring w = widen(id);
	notify_default(true, flow, role, w.c_str());
}

size_t wasapi_script_push(const char *id, const float *samples, uint32_t frames,
			  uint64_t qpc_position, uint32_t flags)
{
	if (!id || !samples)
		return 0;
	std::lock_guard<std::mutex> lock(script().mutex);
	size_t reached = 0;
	for (AudioClient *c : script().clients) {
		// Loopback streams match too, as they are capture streams on the render endpoint's id.
		if (c->device().id == id && c->is_capture() && c->is_started()) {
			// The count is in frames, so samples must hold frames * channels floats. The mutex
			// keeps the client registered during the call.
			c->deliver(samples, frames, qpc_position, flags);
			reached++;
		}
	}
	return reached;
}

size_t wasapi_script_capture_streams(const char *id)
{
	if (!id)
		return 0;
	std::lock_guard<std::mutex> lock(script().mutex);
	size_t n = 0;
	// The condition adds 1 or 0.
	for (AudioClient *c : script().clients)
		n += c->device().id == id && c->is_capture() && c->is_started();
	return n;
}

size_t wasapi_script_initialized_clients(const char *id)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	ScriptDevice *d = id ? find_locked(id) : nullptr;
	return d ? d->initialized : 0;
}

uint64_t wasapi_script_rendered_frames(const char *id)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	ScriptDevice *d = id ? find_locked(id) : nullptr;
	return d ? d->rendered : 0;
}

uint64_t wasapi_script_rendered_silent_frames(const char *id)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	ScriptDevice *d = id ? find_locked(id) : nullptr;
	return d ? d->silent : 0;
}

size_t wasapi_script_rendered_samples(const char *id, float *out, size_t max)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	ScriptDevice *d = id ? find_locked(id) : nullptr;
	if (!d || !out)
		return 0;
	// Copies from the oldest sample and removes nothing, so a second call starts at the same
	// place. With 960 floats stored and max 100, the first 100 are copied.
	size_t n = std::min(max, d->samples.size());
	memcpy(out, d->samples.data(), n * sizeof(float));
	return n;
}

void wasapi_script_set_padding(const char *id, uint32_t frames)
{
	std::lock_guard<std::mutex> lock(script().mutex);
	if (ScriptDevice *d = id ? find_locked(id) : nullptr)
		d->padding = frames;
}

void wasapi_script_fail(const char *step, HRESULT hr, int count)
{
	if (!step)
		return;
	std::lock_guard<std::mutex> lock(script().mutex);
	// Replaces an earlier entry for the step instead of adding to its count; a count of 0 switches
	// the failure off.
	script().failures[step] = {hr, count};
}
