// The RTC stand-in's in-process channel registry: the engines joined to each channel and
// the scripted remote users, who all see each other as remote users.
#include "engine-internal.h"

#include <algorithm>
#include <set>

using agora::rtc::uid_t;

namespace rtc_standin
{

namespace
{

// Keeps the joined engines with their uids and the scripted uids of each channel, and passes
// joins, departures and metadata on to the engines concerned. One mutex guards the registry and
// stays held during those calls, which take the engine's own mutex and queue events on its loop.
// Engine code must therefore not call in here while holding its mutex. A channel's entry appears
// on first use and goes once it has neither engines nor scripted users.
struct Channel {
	std::map<Engine *, uid_t> engines;
	std::set<uid_t> scripted;
};

std::mutex registry_mutex;
std::map<std::string, Channel> registry;

} // namespace

namespace channels
{

void Join(Engine *engine, const std::string &channel, uid_t uid)
{
	std::lock_guard<std::mutex> lock(registry_mutex);
	Channel &c = registry[channel];
	// Runs before the new engine is added, so it gets no join event for itself.
	for (auto &other : c.engines) {
		other.first->remote_joined(uid);
		engine->remote_joined(other.second);
	}
	for (uid_t user : c.scripted)
		engine->remote_joined(user);
	c.engines[engine] = uid;
}

void Leave(Engine *engine, const std::string &channel, uid_t uid)
{
	std::lock_guard<std::mutex> lock(registry_mutex);
	auto it = registry.find(channel);
	if (it == registry.end())
		return;
	it->second.engines.erase(engine);
	for (auto &other : it->second.engines)
		other.first->remote_left(uid, 0);
	// Scripted users keep the entry alive without engines, so an engine that joins later still
	// meets them.
	if (it->second.engines.empty() && it->second.scripted.empty())
		registry.erase(it);
}

std::vector<uid_t> Others(const std::string &channel, uid_t uid)
{
	std::lock_guard<std::mutex> lock(registry_mutex);
	std::vector<uid_t> out;
	auto it = registry.find(channel);
	if (it == registry.end())
		return out;
	for (auto &e : it->second.engines)
		if (e.second != uid)
			out.push_back(e.second);
	for (uid_t user : it->second.scripted)
		out.push_back(user);
	return out;
}

void SendMetadata(Engine *from, const std::string &channel, const std::string &bytes)
{
	std::lock_guard<std::mutex> lock(registry_mutex);
	auto it = registry.find(channel);
	if (it == registry.end())
		return;
	auto self = it->second.engines.find(from);
	// A sender that is not in the channel is reported as uid 0.
	const uid_t uid = self == it->second.engines.end() ? 0 : self->second;
	for (auto &other : it->second.engines)
		if (other.first != from)
			other.first->metadata_arrived(uid, bytes);
}

} // namespace channels
} // namespace rtc_standin

namespace rtc_test
{

void add_remote_user(const std::string &channel, uid_t uid)
{
	using namespace rtc_standin;
	std::lock_guard<std::mutex> lock(registry_mutex);
	Channel &c = registry[channel];
	// Adding a uid that is already scripted raises no second join event.
	if (!c.scripted.insert(uid).second)
		return;
	for (auto &e : c.engines)
		e.first->remote_joined(uid);
}

void remove_remote_user(const std::string &channel, uid_t uid, int reason)
{
	using namespace rtc_standin;
	std::lock_guard<std::mutex> lock(registry_mutex);
	auto it = registry.find(channel);
	// An unknown uid erases nothing and ends here without an event.
	if (it == registry.end() || !it->second.scripted.erase(uid))
		return;
	for (auto &e : it->second.engines)
		e.first->remote_left(uid, reason);
	if (it->second.engines.empty() && it->second.scripted.empty())
		registry.erase(it);
}

} // namespace rtc_test
