/* The stand-in runtime's script: API version, accepted implementations and scripted
 * statuses, from the test API or the environment (TAVI_MFX_VERSION "1.35",
 * TAVI_MFX_ACCEPT "d3d11,d3d9", TAVI_MFX_FAIL "Call=status[@n],..."). */
#include "mfx-script.h"
#include "mfx-standin.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <string>

namespace
{
// Holds the one script shared by all sessions and decides from it what the runtime's calls answer.
// The runtime asks through the mfx_script functions, which also count calls and note sessions and
// parameters, while tests change or read the same state through the mfx_standin functions. One
// mutex guards that state. The environment is read once, before the first decision or change, so
// values set by a test win over it.
struct scripted_status {
	int status;
	int nth; /* 0: every call */
};

struct script {
	unsigned short major = 1, minor = 35;
	bool d3d11 = true, d3d9 = true;
	std::map<std::string, scripted_status> fails;
	// Calls made so far under each name, including those with no script; a scripted nth is
	// compared with this count.
	std::map<std::string, int> calls;
	int live = 0, inits = 0;
	int last_impl = 0;
	mfx_standin_init_params last_init = {};
	bool loaded = false;
};

std::mutex lock;
script state;

// The caller must hold lock. The loaded flag keeps a later call from overwriting what a test has
// set.
void load_environment()
{
	if (state.loaded)
		return;
	state.loaded = true;
	if (const char *v = getenv("TAVI_MFX_VERSION")) {
		unsigned major = 0, minor = 0;
		if (sscanf(v, "%u.%u", &major, &minor) == 2) {
			state.major = (unsigned short)major;
			state.minor = (unsigned short)minor;
		}
	}
	if (const char *a = getenv("TAVI_MFX_ACCEPT")) {
		// Once the variable is set it decides both: "d3d9" alone turns Direct3D 11 off.
		state.d3d11 = strstr(a, "d3d11") != nullptr;
		state.d3d9 = strstr(a, "d3d9") != nullptr;
	}
	if (const char *f = getenv("TAVI_MFX_FAIL")) {
		std::stringstream list(f);
		std::string item;
		while (std::getline(list, item, ',')) {
			size_t eq = item.find('=');
			if (eq == std::string::npos)
				continue;
			// For "MFXInit=-3@2", eq is 7 and at is 10, so two characters give -3 and the rest
			// gives nth 2. Without "@" the length is larger than the text, substr stops at its
			// end, and nth 0 means every call.
			size_t at = item.find('@', eq);
			int status = atoi(item.substr(eq + 1, at - eq - 1).c_str());
			int nth = at == std::string::npos ? 0 : atoi(item.substr(at + 1).c_str());
			state.fails[item.substr(0, eq)] = {status, nth};
		}
	}
}
} // namespace

int mfx_script_status(const char *call)
{
	std::lock_guard<std::mutex> guard(lock);
	load_environment();
	// Counted before the lookup, so the first call has number 1 and calls without a script count
	// too.
	int count = ++state.calls[call];
	auto f = state.fails.find(call);
	if (f == state.fails.end())
		return 0;
	if (f->second.nth == 0)
		return f->second.status;
	if (f->second.nth == count) {
		int status = f->second.status;
		// A script for one particular call is used up when it fires; one with nth 0 stays until
		// replaced or reset.
		state.fails.erase(f);
		return status;
	}
	return 0;
}

void mfx_script_version(unsigned short *major, unsigned short *minor)
{
	std::lock_guard<std::mutex> guard(lock);
	load_environment();
	*major = state.major;
	*minor = state.minor;
}

bool mfx_script_accepts(bool d3d11, bool d3d9)
{
	std::lock_guard<std::mutex> guard(lock);
	load_environment();
	// Refused attempts count as well.
	state.inits++;
	return (d3d11 && state.d3d11) || (d3d9 && state.d3d9);
}

void mfx_script_session_change(int delta)
{
	std::lock_guard<std::mutex> guard(lock);
	state.live += delta;
}

void mfx_script_session_opened(int impl)
{
	std::lock_guard<std::mutex> guard(lock);
	state.last_impl = impl;
}

void mfx_script_init_params(const mfxVideoParam *par)
{
	mfx_standin_init_params r = {};
	r.low_power = par->mfx.LowPower;
	r.rate_control = par->mfx.RateControlMethod;
	for (mfxU16 i = 0; par->ExtParam && i < par->NumExtParam; i++) {
		const mfxExtBuffer *ext = par->ExtParam[i];
		if (ext && ext->BufferId == MFX_EXTBUFF_CODING_OPTION2) {
			r.coding_option2 = true;
			r.lookahead_depth =
			    reinterpret_cast<const mfxExtCodingOption2 *>(ext)->LookAheadDepth;
		} else if (ext && ext->BufferId == MFX_EXTBUFF_CODING_OPTION3) {
			r.coding_option3 = true;
			r.scenario =
			    reinterpret_cast<const mfxExtCodingOption3 *>(ext)->ScenarioInfo;
		}
	}
	std::lock_guard<std::mutex> guard(lock);
	state.last_init = r;
}

extern "C" {

void mfx_standin_set_version(unsigned short major, unsigned short minor)
{
	std::lock_guard<std::mutex> guard(lock);
	// Loads the environment first; otherwise its first reading would come later and undo this
	// setting.
	load_environment();
	state.major = major;
	state.minor = minor;
}

void mfx_standin_accept(bool d3d11, bool d3d9)
{
	std::lock_guard<std::mutex> guard(lock);
	load_environment();
	state.d3d11 = d3d11;
	state.d3d9 = d3d9;
}

void mfx_standin_fail(const char *call, int status, int nth)
{
	std::lock_guard<std::mutex> guard(lock);
	load_environment();
	int done = state.calls[call];
	// Turns "from now" into an absolute count: after 3 calls, nth 2 is stored as 5. An earlier
	// script for the same call is replaced.
	state.fails[call] = {status, nth == 0 ? 0 : done + nth};
}

int mfx_standin_live_sessions(void)
{
	std::lock_guard<std::mutex> guard(lock);
	return state.live;
}

int mfx_standin_init_calls(void)
{
	std::lock_guard<std::mutex> guard(lock);
	return state.inits;
}

int mfx_standin_last_impl(void)
{
	std::lock_guard<std::mutex> guard(lock);
	return state.last_impl;
}

void mfx_standin_last_init(struct mfx_standin_init_params *params)
{
	std::lock_guard<std::mutex> guard(lock);
	*params = state.last_init;
}

void mfx_standin_reset(void)
{
	std::lock_guard<std::mutex> guard(lock);
	// Sessions still open will each subtract one when closed, so the live count survives the
	// reset; dropping it would send the count below zero.
	int live = state.live;
	state = script();
	state.live = live;
	// The fresh state has loaded unset, so the environment is read again.
	load_environment();
}
}
