/* Stand-in effect SDK: the calls the beauty engine makes, each recorded with its code,
 * handles holding nodes, values, filter and sticker, and processing through the small
 * shader passes of effect-render.cpp (see README.md). */
#include "effect-render.h"
#include "effect-sdk.h"

#include "util/base.h"

#include <jansson.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

using effect_sdk::render_params;

namespace
{

// One composer node, identified by its path. The values map keeps each key sent by update_node,
// and params_of later picks out the keys that affect drawing.
struct node {
	std::string path;
	std::map<std::string, float> values;
	// An amount of 0 means no tint: params_of leaves such a node out, so the neutral gains here
	// are just a starting point.
	render_params::tint style = {{1.0f, 1.0f, 1.0f}, 0.0f}; /* from "Filter_ALL" */
};

// The state behind one bef_effect_handle_t. The setters only store into it; nothing is drawn until
// bef_effect_ai_process_texture turns the stored state into render_params and passes them to gl.
struct handle {
	bool initialized = false;
	int width = 0, height = 0;
	std::string model_dir, device_name;
	int mode = 0, order = 0;
	std::vector<node> nodes;
	std::string color_filter;
	std::array<float, 3> filter_gain = {1.0f, 1.0f, 1.0f};
	std::map<int, float> intensities;
	std::string sticker;
	int processed = 0;
	// Both fields are written before the arguments are checked, so they also show what a rejected
	// set_nodes call passed.
	bool set_nodes_array = false; /* the last set_nodes call passed an array */
	int set_nodes_count = 0;
	effect_sdk::renderer gl;
};

// Guards the globals below and the contents of the handles. Each SDK call holds it to its end,
// drawing included, so a state dump from another thread waits for a running call and never sees it
// half done.
std::mutex mutex;
// Owns the handles, in order of creation. Destroy relies on that order to choose the next latest
// handle.
std::vector<handle *> live;
handle *latest = nullptr;
int created = 0, destroyed = 0;
std::vector<std::string> calls;
std::map<std::string, int> last_codes;
// Tells an empty script from no script: with an empty one set, nothing fails and the environment
// variable is ignored.
bool script_set = false;
std::string script;
bool egl_loaded = false;
/* eglGetCurrentContext, through the engine's look-up. */
void *(*current_context)(void) = nullptr;
// Used outside the mutex, because announce runs before the lock is taken.
std::once_flag announced;

void announce()
{
	std::call_once(announced, [] {
		blog(LOG_INFO, "effect-sdk stand-in: calls recorded, pictures drawn by small "
			       "GLES shaders, no face effects");
	});
}

/* The code scripted for name (a failure item of the script), else 0. */
int scripted(const char *name)
{
	// A script that was set replaces the environment variable entirely; the two are not merged.
	std::string items = script_set ? script : "";
	if (!script_set) {
		const char *env = getenv("TAVI_EFFECT_SDK_FAIL");
		items = env ? env : "";
	}
	// Walks the comma-separated items, and the first one with a matching name wins. With
	// "init=-5,process", the name "init" gives -5 and "process", having no "=", gives
	// BEF_RESULT_FAIL. An item such as "init=0" yields 0, which callers treat as no scripted
	// failure.
	size_t pos = 0;
	while (pos <= items.size()) {
		size_t end = items.find(',', pos);
		if (end == std::string::npos)
			end = items.size();
		std::string item = items.substr(pos, end - pos);
		size_t eq = item.find('=');
		// Without "=", eq is npos and substr returns the whole item, so one comparison serves both
		// forms.
		if (item.substr(0, eq) == name)
			return eq == std::string::npos
				   ? BEF_RESULT_FAIL
				   : (int)strtol(item.c_str() + eq + 1, nullptr, 10);
		pos = end + 1;
	}
	return 0;
}

/* Records a call and its code; returns the code. */
int record(const char *name, int code)
{
	// The list grows with repeated calls, while last_codes keeps just the newest code per name.
	// Both last until tavi_effect_sdk_reset_record.
	calls.push_back(name);
	last_codes[name] = code;
	return code;
}

// The caller's pointer is compared with the live ones and not dereferenced, so null or a pointer
// that is not in the list gives null instead of a read of freed memory. The mutex must be held.
handle *find(bef_effect_handle_t h)
{
	auto it = std::find(live.begin(), live.end(), static_cast<handle *>(h));
	return it == live.end() ? nullptr : *it;
}

// Returns the first node with this path, so if a path was set twice, updates reach the earlier
// entry. The pointer becomes invalid once h->nodes is replaced.
node *find_node(handle *h, const char *path)
{
	for (node &n : h->nodes) {
		if (n.path == path)
			return &n;
	}
	return nullptr;
}

/* Reads the three gains of folder's tint file; false when it is missing or malformed. */
bool read_tint(const std::string &folder, std::array<float, 3> &gain)
{
	// The macro is a string literal and joins with "/" at compile time, giving folder +
	// "/tint.txt".
	FILE *f = fopen((folder + "/" BEF_TINT_FILE).c_str(), "r");
	if (!f)
		return false;
	float g[3];
	const bool ok = fscanf(f, "%f %f %f", &g[0], &g[1], &g[2]) == 3;
	fclose(f);
	// The ok test in the loop condition keeps unread elements of g from being used and leaves gain
	// as it was on failure. A gain of 5.0 in the file becomes 4.0.
	for (int i = 0; ok && i < 3; i++)
		gain[i] = std::clamp(g[i], 0.0f, 4.0f);
	return ok;
}

// Flattens the handle's state into the parameters of one drawing. For smooth, sharp and whiten a
// later node overrides an earlier one: with smooth 0.3 on the first node and 0.5 on the second,
// 0.5 is used. The values are passed on unclamped.
render_params params_of(const handle &h)
{
	render_params p;
	for (const node &n : h.nodes) {
		for (const auto &[key, value] : n.values) {
			if (key == "smooth")
				p.smooth = value;
			else if (key == "sharp")
				p.sharp = value;
			else if (key == "whiten")
				p.whiten = value;
		}
	}
	// Tints add up instead of overriding each other. They keep the node order, and the colour
	// filter goes last.
	for (const node &n : h.nodes) {
		if (n.style.amount > 0.0f)
			p.tints.push_back(n.style);
	}
	if (!h.color_filter.empty()) {
		auto it = h.intensities.find(BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2);
		// No stored intensity means full strength, as in the "filter_intensity" field of the state
		// dump.
		p.tints.push_back({h.filter_gain, it == h.intensities.end() ? 1.0f : it->second});
	}
	return p;
}

/* The common entry of every handle call: announces, checks the script and the handle. */
#define HANDLE_CALL(name, script_name)                                                             \
	announce();                                                                                \
	std::lock_guard<std::mutex> lock(mutex);                                                   \
	if (int code = scripted(script_name))                                                      \
		return record(name, code);                                                         \
	handle *h = find(handle_ptr);                                                              \
	if (!h)                                                                                    \
		return record(name, BEF_RESULT_INVALID_HANDLE);

} // namespace

extern "C" {

int bef_effect_ai_load_egl_library_with_func(bef_gl_lookup_func lookup)
{
	announce();
	std::lock_guard<std::mutex> lock(mutex);
	if (int code = scripted("egl"))
		return record("bef_effect_ai_load_egl_library_with_func", code);
	current_context =
	    lookup ? reinterpret_cast<void *(*)(void)>(lookup("eglGetCurrentContext")) : nullptr;
	// When lookup is null, current_context is null as well, so the && stops before the null
	// function would be called. Processing is refused while this flag is false.
	egl_loaded = current_context && lookup("eglGetError");
	return record("bef_effect_ai_load_egl_library_with_func",
		      egl_loaded ? BEF_RESULT_SUC : BEF_RESULT_GL_MISSING);
}

int bef_effect_ai_load_glesv2_library_with_func(bef_gl_lookup_func lookup)
{
	announce();
	std::lock_guard<std::mutex> lock(mutex);
	if (int code = scripted("glesv2"))
		return record("bef_effect_ai_load_glesv2_library_with_func", code);
	return record("bef_effect_ai_load_glesv2_library_with_func",
		      effect_sdk::load_gles(lookup) ? BEF_RESULT_SUC : BEF_RESULT_GL_MISSING);
}

int bef_effect_ai_create(bef_effect_handle_t *out)
{
	announce();
	std::lock_guard<std::mutex> lock(mutex);
	// Cleared before the script is consulted, so the caller gets null on a scripted failure too.
	if (out)
		*out = nullptr;
	if (int code = scripted("create"))
		return record("bef_effect_ai_create", code);
	if (!out)
		return record("bef_effect_ai_create", BEF_RESULT_INVALID_ARGUMENT);
	handle *h = new handle;
	live.push_back(h);
	latest = h;
	created++;
	*out = h;
	return record("bef_effect_ai_create", BEF_RESULT_SUC);
}

int bef_effect_ai_init(bef_effect_handle_t handle_ptr, int width, int height, const char *model_dir,
		       const char *device_name)
{
	// The macro takes the lock for the rest of the function, declares h, and returns early on a
	// scripted code or an unknown handle. It needs a parameter called handle_ptr.
	HANDLE_CALL("bef_effect_ai_init", "init");
	struct stat st;
	const std::string dir = model_dir ? model_dir : "";
	if (width <= 0 || height <= 0)
		return record("bef_effect_ai_init", BEF_RESULT_INVALID_ARGUMENT);
	// The marker must be a regular file; a folder of that name is refused. The handle is changed
	// only after both checks, so a failed init keeps the earlier size and state.
	if (stat((dir + "/" BEF_MODEL_MARKER).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
		return record("bef_effect_ai_init", BEF_RESULT_MODEL_MISSING);
	h->width = width;
	h->height = height;
	h->model_dir = dir;
	h->device_name = device_name ? device_name : "";
	h->initialized = true;
	return record("bef_effect_ai_init", BEF_RESULT_SUC);
}

int bef_effect_ai_composer_set_mode(bef_effect_handle_t handle_ptr, int mode, int order)
{
	HANDLE_CALL("bef_effect_ai_composer_set_mode", "set_mode");
	h->mode = mode;
	h->order = order;
	return record("bef_effect_ai_composer_set_mode", BEF_RESULT_SUC);
}

int bef_effect_ai_composer_set_nodes(bef_effect_handle_t handle_ptr, const char **paths, int count)
{
	HANDLE_CALL("bef_effect_ai_composer_set_nodes", "set_nodes");
	h->set_nodes_array = paths != nullptr;
	h->set_nodes_count = count;
	if (count < 0 || (count > 0 && !paths))
		return record("bef_effect_ai_composer_set_nodes", BEF_RESULT_INVALID_ARGUMENT);
	// Built beside the old list, because find_node still has to search h->nodes for values to
	// carry over. With A and B active, a call with B and C keeps B's values, starts C empty and
	// drops A's.
	std::vector<node> next;
	for (int i = 0; i < count; i++) {
		const char *path = paths[i] ? paths[i] : "";
		node *old = find_node(h, path);
		next.push_back(old ? *old : node{path, {}, {{1.0f, 1.0f, 1.0f}, 0.0f}});
	}
	h->nodes = std::move(next);
	return record("bef_effect_ai_composer_set_nodes", BEF_RESULT_SUC);
}

int bef_effect_ai_composer_update_node(bef_effect_handle_t handle_ptr, const char *path,
				       const char *key, float value)
{
	HANDLE_CALL("bef_effect_ai_composer_update_node", "update_node");
	node *n = path && key ? find_node(h, path) : nullptr;
	if (!n)
		return record("bef_effect_ai_composer_update_node", BEF_RESULT_INVALID_ARGUMENT);
	// Unknown keys are stored as well and appear in the state dump, but params_of ignores them.
	n->values[key] = value;
	if (strcmp(key, "Filter_ALL") == 0) {
		// Zeroed first, so a missing or malformed tint file turns the tint off, although the call
		// still returns success. The file is read again at each update.
		n->style.amount = 0.0f;
		if (read_tint(n->path, n->style.gain))
			n->style.amount = std::clamp(value, 0.0f, 1.0f);
	}
	return record("bef_effect_ai_composer_update_node", BEF_RESULT_SUC);
}

int bef_effect_ai_set_color_filter_v2(bef_effect_handle_t handle_ptr, const char *path)
{
	HANDLE_CALL("bef_effect_ai_set_color_filter_v2", "set_color_filter");
	h->color_filter = path ? path : "";
	// Reset before reading, since read_tint leaves the gains alone on failure and the previous
	// filter's would otherwise remain. The new path stays recorded even when the call fails.
	h->filter_gain = {1.0f, 1.0f, 1.0f};
	if (h->color_filter.empty())
		return record("bef_effect_ai_set_color_filter_v2", BEF_RESULT_SUC);
	const bool ok = read_tint(h->color_filter, h->filter_gain);
	return record("bef_effect_ai_set_color_filter_v2", ok ? BEF_RESULT_SUC : BEF_RESULT_FAIL);
}

int bef_effect_ai_set_intensity(bef_effect_handle_t handle_ptr, int type, float value)
{
	HANDLE_CALL("bef_effect_ai_set_intensity", "set_intensity");
	// Limited to 0 to 1 for each type, so 1.7 is stored and reported as 1.
	h->intensities[type] = std::clamp(value, 0.0f, 1.0f);
	return record("bef_effect_ai_set_intensity", BEF_RESULT_SUC);
}

int bef_effect_ai_set_effect(bef_effect_handle_t handle_ptr, const char *path)
{
	HANDLE_CALL("bef_effect_ai_set_effect", "set_effect");
	h->sticker = path ? path : "";
	return record("bef_effect_ai_set_effect", BEF_RESULT_SUC);
}

int bef_effect_ai_set_width_height(bef_effect_handle_t handle_ptr, int width, int height)
{
	HANDLE_CALL("bef_effect_ai_set_width_height", "set_width_height");
	if (width <= 0 || height <= 0)
		return record("bef_effect_ai_set_width_height", BEF_RESULT_INVALID_ARGUMENT);
	// Takes effect at the next process call. It replaces the size given to init and does not
	// itself require an init.
	h->width = width;
	h->height = height;
	return record("bef_effect_ai_set_width_height", BEF_RESULT_SUC);
}

int bef_effect_ai_algorithm_texture(bef_effect_handle_t handle_ptr, unsigned int texture,
				    double timestamp)
{
	HANDLE_CALL("bef_effect_ai_algorithm_texture", "algorithm");
	return record("bef_effect_ai_algorithm_texture",
		      h->initialized && texture ? BEF_RESULT_SUC : BEF_RESULT_FAIL);
}

int bef_effect_ai_process_texture(bef_effect_handle_t handle_ptr, unsigned int input,
				  unsigned int output, double timestamp)
{
	HANDLE_CALL("bef_effect_ai_process_texture", "process");
	// Needs an initialised handle, two non-zero textures and a successful EGL load; a missing
	// OpenGL ES table is left for the renderer to report. Only successful drawings are counted in
	// processed.
	if (!h->initialized || !input || !output || !egl_loaded)
		return record("bef_effect_ai_process_texture", BEF_RESULT_FAIL);
	if (!h->gl.process(input, output, h->width, h->height, params_of(*h)))
		return record("bef_effect_ai_process_texture", BEF_RESULT_FAIL);
	h->processed++;
	return record("bef_effect_ai_process_texture", BEF_RESULT_SUC);
}

int bef_effect_ai_destroy(bef_effect_handle_t handle_ptr)
{
	// Written out instead of using HANDLE_CALL, so a script cannot make destroy fail and leave a
	// handle behind.
	announce();
	std::lock_guard<std::mutex> lock(mutex);
	handle *h = find(handle_ptr);
	if (!h)
		return record("bef_effect_ai_destroy", BEF_RESULT_INVALID_HANDLE);
	/* Without a current context the objects cannot be deleted; they go with it. */
	if (current_context && current_context())
		h->gl.release();
	// Taken off the list before the delete, so find can no longer return it. If it was the latest,
	// the newest survivor takes over: after creating A, B and C, destroying C makes B the latest.
	live.erase(std::find(live.begin(), live.end(), h));
	if (latest == h)
		latest = live.empty() ? nullptr : live.back();
	destroyed++;
	delete h;
	return record("bef_effect_ai_destroy", BEF_RESULT_SUC);
}

char *tavi_effect_sdk_state_json(void)
{
	std::lock_guard<std::mutex> lock(mutex);
	json_t *root = json_object();
	json_object_set_new(root, "live_handles", json_integer((json_int_t)live.size()));
	json_object_set_new(root, "created", json_integer(created));
	json_object_set_new(root, "destroyed", json_integer(destroyed));
	// With no live handle these fields are left out; the counters, calls and codes are still
	// written. The dump does not record itself as a call.
	if (const handle *h = latest) {
		json_object_set_new(root, "width", json_integer(h->width));
		json_object_set_new(root, "height", json_integer(h->height));
		json_object_set_new(root, "model_dir", json_string(h->model_dir.c_str()));
		json_object_set_new(root, "device_name", json_string(h->device_name.c_str()));
		json_object_set_new(root, "mode", json_integer(h->mode));
		json_object_set_new(root, "order", json_integer(h->order));
		json_t *nodes = json_array();
		json_t *values = json_object();
		for (const node &n : h->nodes) {
			json_array_append_new(nodes, json_string(n.path.c_str()));
			json_t *keys = json_object();
			// Values are floats widened to double, so 0.1f prints as roughly 0.1000000015; compare
			// with a tolerance.
			for (const auto &[key, value] : n.values)
				json_object_set_new(keys, key.c_str(), json_real(value));
			// The _new functions take over the reference they are given, so the single json_decref
			// of root below releases the whole tree.
			json_object_set_new(values, n.path.c_str(), keys);
		}
		json_object_set_new(root, "nodes", nodes);
		json_object_set_new(root, "set_nodes_array", json_boolean(h->set_nodes_array));
		json_object_set_new(root, "set_nodes_count", json_integer(h->set_nodes_count));
		json_object_set_new(root, "values", values);
		json_object_set_new(root, "color_filter", json_string(h->color_filter.c_str()));
		auto it = h->intensities.find(BEF_INTENSITY_TYPE_GLOBAL_FILTER_V2);
		json_object_set_new(root, "filter_intensity",
				    json_real(it == h->intensities.end() ? 1.0 : it->second));
		json_t *intensities = json_object();
		for (const auto &[type, value] : h->intensities)
			json_object_set_new(intensities, std::to_string(type).c_str(),
					    json_real(value));
		json_object_set_new(root, "intensities", intensities);
		json_object_set_new(root, "sticker", json_string(h->sticker.c_str()));
		json_object_set_new(root, "processed", json_integer(h->processed));
	}
	json_t *call_list = json_array();
	for (const std::string &c : calls)
		json_array_append_new(call_list, json_string(c.c_str()));
	json_object_set_new(root, "calls", call_list);
	json_t *codes = json_object();
	for (const auto &[name, code] : last_codes)
		json_object_set_new(codes, name.c_str(), json_integer(code));
	json_object_set_new(root, "last_codes", codes);
	char *text = json_dumps(root, JSON_COMPACT);
	json_decref(root);
	return text;
}

void tavi_effect_sdk_free(void *ptr)
{
	// Frees inside the library, with the same allocator that json_dumps used.
	free(ptr);
}

void tavi_effect_sdk_reset_record(void)
{
	std::lock_guard<std::mutex> lock(mutex);
	// The created and destroyed counters and the failure script are kept too.
	calls.clear();
	last_codes.clear();
}

void tavi_effect_sdk_set_failures(const char *text)
{
	std::lock_guard<std::mutex> lock(mutex);
	script_set = text != nullptr;
	// Copied, so the caller may release text once this returns.
	script = text ? text : "";
}

} // extern "C"
