/* BeautySetting: the configuration side under the mutex and the command side as queued
 * graphics tasks. */
#include "beauty-setting.h"

#include "beauty-command.h"
#include "beauty-config.h"
#include "beauty-tables.h"

#include "chat-room-manager.h"
#include "save-failure-notice.h"

#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>
#include <zub-video.h>
#include <zub.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{

// Atomic because SetFilterLookup may store it on one thread while WriteToFilter reads it on the
// graphics thread. Null means that there is no filter to write to.
std::atomic<BeautySetting::FilterLookup> filterLookup{nullptr};

/* The command object lives on the graphics thread (or, while no video runs, on the
 * caller's thread under this lock). */
std::mutex commandMutex;
// Null until the first load task creates it, and null again after Release; edits that arrive in
// between are dropped.
zub_data_t *command = nullptr;

// One unit of work on the command object. RunCommandTask takes the steps in a fixed order: create
// or reset for a load, then the edit, then the write to the filter.
struct CommandTask {
	std::function<void(zub_data_t *)> edit;
	bool load = false;
	bool write = true;
};

/* Hands the object to the filter: "beauty" in the filter's own settings, then an
 * update, which the core delivers at the next video tick. */
void WriteToFilter(zub_data_t *object)
{
	// The lookup is called anew for each write, so no filter pointer is kept between tasks. The
	// source it returns comes with a reference, released at the end of this function.
	BeautySetting::FilterLookup lookup = filterLookup.load();
	zub_source_t *filter = lookup ? lookup() : nullptr;
	if (!filter)
		return;
	zub_data_t *settings = zub_source_get_settings(filter);
	zub_data_set_obj(settings, "beauty", object);
	zub_source_update(filter, settings);
	zub_data_release(settings);
	zub_source_release(filter);
}

// Takes ownership of param, a CommandTask made with new, and frees it on every way out, the early
// return included.
void RunCommandTask(void *param)
{
	std::unique_ptr<CommandTask> task(static_cast<CommandTask *>(param));
	std::lock_guard<std::mutex> lock(commandMutex);
	if (task->load) {
		if (!command)
			command = CreateBeautyCommand();
		else
			ResetBeautyCommand(command);
	}
	// Only a load may create the object, so an edit queued before the first load or after Release
	// ends here without effect.
	if (!command)
		return;
	// The edit may be empty: UpdateBeautyFilter queues such a task to send the present state once
	// more.
	if (task->edit)
		task->edit(command);
	if (task->write)
		WriteToFilter(command);
}

/* On the graphics thread while video runs, else at once. */
void RunOnGraphics(zub_task_t run, void *param, bool wait)
{
	// Without video the task runs right here and is finished on return, whatever wait says.
	// Callers must therefore not hold commandMutex, which the tasks lock themselves.
	if (zub_initialized() && zub_get_video())
		zub_queue_task(ZUB_TASK_GRAPHICS, run, param, wait);
	else
		run(param);
}

void SetFlag(zub_data_t *object, const char *flag)
{
	zub_data_set_bool(object, flag, true);
}

// Matches anywhere in the id, so "MakeupStyle_None" counts as none, but only in these two
// spellings: "NONE" would not.
bool HasNone(const std::string &id)
{
	return id.find("None") != std::string::npos || id.find("none") != std::string::npos;
}

/* The object `key` of the configuration's "tavicast" (one reference), null without. */
zub_data_t *TavicastPart(zub_data_t *config, const char *key)
{
	// The part has a reference of its own, so its parent can be released before the part is used.
	zub_data_t *tavicast = zub_data_get_obj(config, "tavicast");
	zub_data_t *part = zub_data_get_obj(tavicast, key);
	zub_data_release(tavicast);
	return part;
}

/* Sets field of the item whose `match` is value in "tavicast" `array`. */
void SetItemDouble(zub_data_t *config, const char *array, const char *match,
		   const std::string &value, const char *field, double number)
{
	// The item found is the one inside the configuration, not a copy, so setting the number
	// changes config in place and nothing has to be written back to the array.
	zub_data_t *tavicast = zub_data_get_obj(config, "tavicast");
	zub_data_t *item = FindConfigItem(tavicast, array, match, value);
	zub_data_set_double(item, field, number);
	zub_data_release(item);
	zub_data_release(tavicast);
}

/* Sets "userBeauty" entry while the configuration has that object. */
void SetUserBeauty(zub_data_t *config, const char *entry, const std::string &text)
{
	zub_data_t *user = zub_data_get_obj(config, "userBeauty");
	if (user)
		zub_data_set_string(user, entry, text.c_str());
	zub_data_release(user);
}

} // namespace

BeautySetting::BeautySetting()
    : filterIds_(BeautyFilterIdMap()), beautyFolders_(BeautyResourceMap())
{
}

// The command object has file scope but ends with this instance. It is released under commandMutex
// because a task may be using it, and set to null so that a later edit finds nothing to work on.
BeautySetting::~BeautySetting()
{
	zub_weak_source_release(currentScene_);
	zub_data_release(config_);
	std::lock_guard<std::mutex> lock(commandMutex);
	zub_data_release(command);
	command = nullptr;
}

// Remembers the scene through a weak reference, which does not keep it alive. A null scene clears
// the memory.
void BeautySetting::SetCurrentScene(zub_scene_t *scene)
{
	zub_weak_source_t *weak =
	    scene ? zub_source_get_weak_source(zub_scene_get_source(scene)) : nullptr;
	// The old reference is only swapped out under the mutex and released after unlocking, which
	// keeps the time under the lock short.
	zub_weak_source_t *previous;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		previous = currentScene_;
		currentScene_ = weak;
	}
	zub_weak_source_release(previous);
}

// On success the strong reference taken from the weak one goes to the caller along with the scene,
// so the caller must release the scene's source. The result is null when the scene is gone or none
// was set.
zub_scene_t *BeautySetting::GetCurrentScene() const
{
	zub_source_t *source;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		source = zub_weak_source_get_source(currentScene_);
	}
	zub_scene_t *scene = zub_scene_from_source(source);
	// Without a scene nobody would receive the reference, so it is given back here.
	if (!scene)
		zub_source_release(source);
	return scene;
}

// Puts the model back to its state before any load. The members are detached under mutex_ and
// released outside it, then the command object is dropped on the thread that uses it.
void BeautySetting::Release()
{
	zub_data_t *config;
	zub_weak_source_t *scene;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		config = config_;
		config_ = nullptr;
		scene = currentScene_;
		currentScene_ = nullptr;
		// Has to go together with the configuration; otherwise the next SetMakeup would queue a
		// removal for an item applied before the release.
		appliedMakeup_.clear();
		enabled_ = true;
	}
	zub_data_release(config);
	zub_weak_source_release(scene);
	/* Waited, so that no write queued before it recreates the object afterwards. */
	RunOnGraphics(
	    [](void *) {
		    std::lock_guard<std::mutex> lock(commandMutex);
		    zub_data_release(command);
		    command = nullptr;
	    },
	    nullptr, true);
}

void BeautySetting::SetFilterLookup(FilterLookup lookup)
{
	filterLookup.store(lookup);
}

// Locks mutex_ itself, and that mutex is not recursive, so it must be called before a caller takes
// the lock. This is why the methods below fetch the root as their first step.
std::string BeautySetting::ResourceRoot() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	if (!rootOverride_.empty())
		return rootOverride_;
	char *path = os_get_executable_path_ptr("beauty_res");
	// Copied into a string before the buffer is freed. If no path can be built, the relative
	// folder name is used.
	std::string root = path ? path : "beauty_res";
	bfree(path);
	return root;
}

void BeautySetting::SetResourceRootForTests(const std::string &root)
{
	std::lock_guard<std::mutex> lock(mutex_);
	rootOverride_ = root;
}

// Returns without waiting while video runs, so an edit must capture what it needs by value: the
// caller's locals may be gone when it runs. RunCommandTask frees the task.
void BeautySetting::Queue(Edit edit)
{
	RunOnGraphics(RunCommandTask, new CommandTask{std::move(edit)}, false);
}

// Waits for the task, which is what makes it valid to pass the address of a local struct. The
// callback gets null while no engine is loaded, and it must not lead to another call that locks
// commandMutex, which is already held.
void BeautySetting::InspectCommand(const std::function<void(zub_data_t *)> &inspect)
{
	struct Inspection {
		const std::function<void(zub_data_t *)> *inspect;
	} inspection{&inspect};
	RunOnGraphics(
	    [](void *param) {
		    std::lock_guard<std::mutex> lock(commandMutex);
		    (*static_cast<Inspection *>(param)->inspect)(command);
	    },
	    &inspection, true);
}

std::string BeautySetting::AccountFolder() const
{
	// Asks for the account on each call, so the folder follows the account signed in at that
	// moment.
	return BeautyAccountFolder(Singleton<chatRoomManager>::get_instance().GetTaviid());
}

// Chooses the file to read: the account's own if it exists, else the default in the resource
// folder. SaveConfig writes only to the account folder, so a new account reads the default until
// its first save and its own file from then on. Must be called without mutex_, as ResourceRoot
// takes it.
std::string BeautySetting::GetConfigPath()
{
	const std::string folder = AccountFolder();
	if (!folder.empty()) {
		os_mkdirs(folder.c_str());
		const std::string file = folder + kBeautyConfigFile;
		if (os_file_exists(file.c_str()))
			return file;
	}
	return ResourceRoot() + "/" + kBeautyConfigFile;
}

// The caller holds mutex_. The lock is needed even for this lookup, because operator[] may add an
// entry for an unknown key and so change the map. The same goes for LutPathLocked.
std::string BeautySetting::BeautyPathLocked(const std::string &root, const std::string &key)
{
	return root + beautyFolders_[key];
}

std::string BeautySetting::LutPathLocked(const std::string &root, const std::string &id)
{
	return LutPath(root, filterIds_[id]);
}

// Reads the configuration under mutex_ and turns it into edits, then runs them all in a single
// task. The filter thus gets the reset, the engine paths and the account's settings in one update
// instead of a series of partial states.
void BeautySetting::LoadEngine()
{
	// Both paths are worked out before the lock below, since both calls take mutex_ themselves.
	const std::string root = ResourceRoot();
	const std::string path = GetConfigPath();
	std::vector<Edit> edits;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		zub_data_release(config_);
		config_ = zub_data_create_from_json_file(path.c_str());
		// Tests only for presence; ApplyConfigLocked fetches the object again. Without "tavicast"
		// the list of edits stays empty, and the task still starts the engine.
		if (zub_data_t *tavicast = zub_data_get_obj(config_, "tavicast")) {
			zub_data_release(tavicast);
			ApplyConfigLocked(root, edits);
		}
	}
	const std::string model = BeautyModelFolder(root);
	const std::string material = BeautyComposerFolder(root);
	auto *task = new CommandTask;
	// Makes the task create or reset the command object first, so the edits below land on top of
	// the reset values.
	task->load = true;
	task->edit = [model, material, edits](zub_data_t *object) {
		zub_data_t *init = zub_data_create();
		zub_data_set_string(init, "model", model.c_str());
		zub_data_set_string(init, "material", material.c_str());
		zub_data_set_obj(object, BEAUTY_INIT_ENGINE, init);
		zub_data_release(init);
		SetFlag(object, BEAUTY_SET_INIT_ENGINE);
		for (const Edit &edit : edits)
			edit(object);
	};
	RunOnGraphics(RunCommandTask, task, false);
}

// Runs under the caller's mutex_ and does not touch the command object. It copies what it needs
// from config_ into edits that run later on the graphics thread without that mutex, and notes the
// applied make-up in appliedMakeup_.
void BeautySetting::ApplyConfigLocked(const std::string &root, std::vector<Edit> &edits)
{
	enabled_ = zub_data_get_bool(config_, "enableBeauty");
	const bool on = enabled_;
	edits.push_back([on](zub_data_t *object) {
		SetFlag(object, BEAUTY_SET_ENABLE);
		zub_data_set_bool(object, BEAUTY_ENABLE, on);
	});

	struct Element {
		std::string path, key;
		double intensity;
	};
	std::vector<Element> beauty, makeup;
	zub_data_t *tavicast = zub_data_get_obj(config_, "tavicast");
	zub_data_array_t *items = zub_data_get_array(tavicast, "beauty");
	for (size_t i = 0; i < zub_data_array_count(items); i++) {
		zub_data_t *item = zub_data_array_item(items, i);
		const std::string key = zub_data_get_string(item, "key");
		// Goes through single precision, as the setters do with their float arguments; a stored
		// 0.35 is therefore sent as about 0.34999999.
		const float value = (float)zub_data_get_double(item, "value");
		// Items at zero or below are left out of the list: 0.2 is sent, 0 is not.
		if (value > 0.0f)
			beauty.push_back({BeautyPathLocked(root, key), key, (double)value});
		zub_data_release(item);
	}
	zub_data_array_release(items);

	items = zub_data_get_array(tavicast, "makeup");
	for (size_t i = 0; i < zub_data_array_count(items); i++) {
		zub_data_t *item = zub_data_array_item(items, i);
		const std::string key = zub_data_get_string(item, "key");
		const std::string id = zub_data_get_string(item, "id");
		// An item without a key, or whose id contains "none", stands for nothing applied and is
		// neither sent nor remembered.
		if (!key.empty() && id.find("none") == std::string::npos) {
			makeup.push_back({MakeupItemPath(root, id), key,
					  (double)(float)zub_data_get_double(item, "value")});
			// Lets a later SetMakeup for this key find the loaded item and queue its removal.
			appliedMakeup_[key] = id;
		}
		zub_data_release(item);
	}
	zub_data_array_release(items);
	// Both flags are raised even if nothing was collected, in which case no element is appended.
	edits.push_back([beauty, makeup](zub_data_t *object) {
		SetFlag(object, BEAUTY_SET_BEAUTY_LIST);
		for (const Element &e : beauty)
			AppendBeautyListElement(object, BEAUTY_BEAUTY_LIST, e.path, e.key, e.intensity);
		SetFlag(object, BEAUTY_SET_MAKEUP_LIST);
		for (const Element &e : makeup)
			AppendBeautyListElement(object, BEAUTY_MAKEUP_LIST, e.path, e.key, e.intensity);
	});

	zub_data_t *filter = zub_data_get_obj(tavicast, "filter");
	const std::string filterId = zub_data_get_string(filter, "id");
	// The chosen id alone is not enough: the intensity is stored with the matching entry of
	// "list", so an id with no entry there adds no LUT edit.
	if (zub_data_t *item = FindConfigItem(filter, "list", "id", filterId)) {
		const std::string lut = LutPathLocked(root, filterId);
		const double intensity = (float)zub_data_get_double(item, "value");
		edits.push_back([lut, intensity](zub_data_t *object) {
			SetPayloadString(object, BEAUTY_ADD_LUT, "lutFilePath", lut);
			SetPayloadDouble(object, BEAUTY_ADD_LUT, BEAUTY_INTENSITY, intensity);
			SetFlag(object, BEAUTY_SET_ADD_LUT);
		});
		zub_data_release(item);
	}
	zub_data_release(filter);

	zub_data_t *style = zub_data_get_obj(tavicast, "makeupStyle");
	const std::string styleKey = zub_data_get_string(style, "key");
	const std::string styleId = zub_data_get_string(style, "id");
	if (zub_data_t *item = FindConfigItem(style, "list", "id", styleId)) {
		const std::string path = MakeupStylePath(root, styleId);
		// A style has two strengths: "filterValue" for its filter part and plain "value" for its
		// make-up part.
		const double filterValue = (float)zub_data_get_double(item, "filterValue");
		const double makeupValue = (float)zub_data_get_double(item, "value");
		edits.push_back([path, filterValue, makeupValue](zub_data_t *object) {
			zub_data_set_string(object, BEAUTY_PATH, path.c_str());
			zub_data_set_double(object, BEAUTY_FILTER_VALUE, filterValue);
			zub_data_set_double(object, BEAUTY_MAKEUP_VALUE, makeupValue);
			SetFlag(object, BEAUTY_SET_MAKEUP_STYLE);
		});
		// Styles share the map with single make-up items, under the style's own key, so
		// SetMakeupStyle can take the entry out again.
		appliedMakeup_[styleKey] = styleId;
		zub_data_release(item);
	}
	zub_data_release(style);
	zub_data_release(tavicast);
}

void BeautySetting::UpdateBeautyFilter()
{
	// An empty edit leaves only the write step, so the command object goes to the filter
	// unchanged.
	Queue(nullptr);
}

bool BeautySetting::enabled() const
{
	std::lock_guard<std::mutex> lock(mutex_);
	return enabled_;
}

// The member and the configuration change at once, the engine only when the queued edit runs.
// Nothing reaches the disk before SaveConfig.
void BeautySetting::EnableBeauty(bool on)
{
	{
		std::lock_guard<std::mutex> lock(mutex_);
		enabled_ = on;
		zub_data_set_bool(config_, "enableBeauty", on);
	}
	Queue([on](zub_data_t *object) {
		SetFlag(object, BEAUTY_SET_ENABLE);
		zub_data_set_bool(object, BEAUTY_ENABLE, on);
	});
}

void BeautySetting::SetBeauty(const std::string &key, float intensity)
{
	// The scaled number is used for everything that follows: an intensity of 0.5 is sent as 0.35,
	// and 0.35 is also what the configuration keeps. Code that reads the stored value back gets
	// the scaled one.
	if (key == "whiten")
		intensity *= 0.7f;
	const std::string root = ResourceRoot();
	std::string path;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		path = BeautyPathLocked(root, key);
		// Not every key need have a "userBeauty" entry; a null name skips that text copy, while
		// the item's own "value" is set either way.
		if (const char *entry = UserBeautyEntry(key))
			SetUserBeauty(config_, entry, FormatFloat(intensity));
		SetItemDouble(config_, "beauty", "key", key, "value", intensity);
	}
	const double value = intensity;
	Queue([path, key, value](zub_data_t *object) {
		SetFlag(object, BEAUTY_SET_SET_BEAUTY);
		SetPayloadString(object, BEAUTY_SET_BEAUTY, "beauty_path", path);
		SetPayloadString(object, BEAUTY_SET_BEAUTY, BEAUTY_KEY, key);
		SetPayloadDouble(object, BEAUTY_SET_BEAUTY, BEAUTY_INTENSITY, value);
	});
}

// Sends the "defaultValue" of each beauty item as a list. Unlike the load it also includes items
// at zero, so a strength that was raised before gets an explicit 0. The configuration is only read
// here.
void BeautySetting::ResetBeautyList()
{
	const std::string root = ResourceRoot();
	std::vector<std::pair<std::string, std::string>> keys;
	std::vector<double> defaults;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!config_)
			return;
		zub_data_t *tavicast = zub_data_get_obj(config_, "tavicast");
		zub_data_array_t *items = zub_data_get_array(tavicast, "beauty");
		for (size_t i = 0; i < zub_data_array_count(items); i++) {
			zub_data_t *item = zub_data_array_item(items, i);
			const std::string key = zub_data_get_string(item, "key");
			// Both vectors grow once per item, so the edit below can pair them by index.
			keys.emplace_back(BeautyPathLocked(root, key), key);
			defaults.push_back((float)zub_data_get_double(item, "defaultValue"));
			zub_data_release(item);
		}
		zub_data_array_release(items);
		zub_data_release(tavicast);
	}
	Queue([keys, defaults](zub_data_t *object) {
		SetFlag(object, BEAUTY_SET_BEAUTY_LIST);
		for (size_t i = 0; i < keys.size(); i++)
			AppendBeautyListElement(object, BEAUTY_BEAUTY_LIST, keys[i].first,
						keys[i].second, defaults[i]);
	});
}

// Stores the choice in both places of the configuration, then queues the engine's part. The second
// argument is not used: the filter's "key" is taken from the list entry with this id.
bool BeautySetting::SetFilter(const std::string &id, const std::string &, float intensity)
{
	const std::string root = ResourceRoot();
	std::string lut;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		lut = LutPathLocked(root, id);
		SetUserBeauty(config_, "filterId", id);
		SetUserBeauty(config_, "filterValue", FormatFloat(intensity));
		zub_data_t *filter = TavicastPart(config_, "filter");
		zub_data_t *item = FindConfigItem(filter, "list", "id", id);
		if (filter) {
			zub_data_set_string(filter, "id", id.c_str());
			// The key is read out of item, so item must not be released before this line.
			zub_data_set_string(filter, "key", zub_data_get_string(item, "key"));
		}
		zub_data_set_double(item, "value", intensity);
		zub_data_release(item);
		zub_data_release(filter);
	}
	// The origin filter means no LUT at all, so the engine is told to remove the present one
	// instead of adding another. The configuration above has recorded the id in either case.
	if (id == kOriginFilterId) {
		Queue([](zub_data_t *object) {
			SetFlag(object, BEAUTY_SET_REMOVE_LUT);
			zub_data_set_bool(object, BEAUTY_REMOVE_LUT, true);
		});
	} else {
		const double value = intensity;
		Queue([lut, value](zub_data_t *object) {
			SetFlag(object, BEAUTY_SET_ADD_LUT);
			SetPayloadString(object, BEAUTY_ADD_LUT, "lutFilePath", lut);
			SetPayloadDouble(object, BEAUTY_ADD_LUT, BEAUTY_INTENSITY, value);
		});
	}
	return true;
}

// Builds the edit that removes one applied make-up, item or style, named by its resource path. The
// path replaces the -1 that stands for unset under this key.
static std::function<void(zub_data_t *)> RemovalEdit(const std::string &path)
{
	return [path](zub_data_t *object) {
		SetFlag(object, BEAUTY_SET_REMOVE_MAKEUP_TYPE);
		zub_data_set_string(object, BEAUTY_REMOVE_MAKEUP_TYPE, path.c_str());
	};
}

// The caller holds mutex_. Looking up and erasing in one step means that each applied entry leads
// to one removal at most; id is written only when the result is true.
bool BeautySetting::TakeAppliedLocked(const std::string &key, std::string &id)
{
	auto applied = appliedMakeup_.find(key);
	if (applied == appliedMakeup_.end())
		return false;
	id = applied->second;
	appliedMakeup_.erase(applied);
	return true;
}

// Replaces what is applied under key. With "a" applied, choosing "b" queues the removal of "a" and
// then the adding of "b"; choosing a none id queues the removal alone and leaves no entry for the
// key. Choosing "a" again removes and adds it anew.
void BeautySetting::SetMakeup(const std::string &key, const std::string &id, float intensity)
{
	const std::string root = ResourceRoot();
	std::vector<Edit> writes;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		std::string previous;
		if (TakeAppliedLocked(key, previous)) {
			const std::string removal = MakeupItemPath(root, previous);
			if (!removal.empty())
				writes.push_back(RemovalEdit(removal));
		}
		if (!HasNone(id)) {
			appliedMakeup_[key] = id;
			const std::string path = MakeupItemPath(root, id);
			const double value = intensity;
			writes.push_back([path, key, value](zub_data_t *object) {
				SetFlag(object, BEAUTY_SET_ADD_MAKEUP);
				zub_data_set_string(object, BEAUTY_PATH, path.c_str());
				zub_data_set_string(object, BEAUTY_KEY, key.c_str());
				zub_data_set_double(object, BEAUTY_INTENSITY, value);
			});
		}
		zub_data_t *tavicast = zub_data_get_obj(config_, "tavicast");
		zub_data_t *item = FindConfigItem(tavicast, "makeup", "key", key);
		// The id is stored even if it means none, so that the next load does not bring the old
		// item back.
		zub_data_set_string(item, "id", id.c_str());
		zub_data_set_double(item, "value", intensity);
		zub_data_release(item);
		zub_data_release(tavicast);
	}
	// Queued after mutex_ is released, because without video each task runs right here, filter
	// lookup included. The order matters: the removal has to come before the new item.
	for (Edit &write : writes)
		Queue(std::move(write));
}

// Follows the same steps as SetMakeup, removal first and then the new style, but keeps its numbers
// with the style's entry in "list". Each style thus remembers its own two strengths when another
// one is chosen.
void BeautySetting::SetMakeupStyle(const std::string &key, const std::string &id,
				   float filterValue, float makeupValue)
{
	const std::string root = ResourceRoot();
	std::vector<Edit> writes;
	{
		std::lock_guard<std::mutex> lock(mutex_);
		std::string previous;
		if (TakeAppliedLocked(key, previous))
			writes.push_back(RemovalEdit(MakeupStylePath(root, previous)));
		if (!HasNone(id)) {
			appliedMakeup_[key] = id;
			const std::string path = MakeupStylePath(root, id);
			const double filter = filterValue, makeup = makeupValue;
			writes.push_back([path, filter, makeup](zub_data_t *object) {
				SetFlag(object, BEAUTY_SET_MAKEUP_STYLE);
				zub_data_set_string(object, BEAUTY_PATH, path.c_str());
				zub_data_set_double(object, BEAUTY_FILTER_VALUE, filter);
				zub_data_set_double(object, BEAUTY_MAKEUP_VALUE, makeup);
			});
		}
		zub_data_t *style = TavicastPart(config_, "makeupStyle");
		zub_data_t *item = FindConfigItem(style, "list", "id", id);
		zub_data_set_double(item, "value", makeupValue);
		zub_data_set_double(item, "filterValue", filterValue);
		zub_data_set_string(style, "id", id.c_str());
		zub_data_release(item);
		zub_data_release(style);
	}
	for (Edit &write : writes)
		Queue(std::move(write));
}

void BeautySetting::ResetMakeupStyle()
{
	// This id counts as none, so only the removal of an applied style is queued; the two 0.5
	// values go to the configuration entry of that id, if the list has one.
	SetMakeupStyle("Makeup_ALL", "MakeupStyle_None", 0.5f, 0.5f);
}

// Changes the strength of make-up without removing or adding it, so appliedMakeup_ stays as it is.
void BeautySetting::SetMakeupIntensity(const std::string &key, const std::string &id,
				       float intensity, bool style)
{
	const std::string root = ResourceRoot();
	const std::string path = style ? MakeupStylePath(root, id) : MakeupItemPath(root, id);
	{
		std::lock_guard<std::mutex> lock(mutex_);
		if (!style) {
			SetItemDouble(config_, "makeup", "key", key, "value", intensity);
		} else {
			zub_data_t *styles = TavicastPart(config_, "makeupStyle");
			zub_data_t *item = FindConfigItem(styles, "list", "id", id);
			// For a style the key selects which of its two strengths is meant. Another key leaves
			// the configuration alone, yet the edit below is still queued.
			if (key == "Makeup_ALL")
				zub_data_set_double(item, "value", intensity);
			else if (key == "Filter_ALL")
				zub_data_set_double(item, "filterValue", intensity);
			zub_data_release(item);
			zub_data_release(styles);
		}
	}
	const double value = intensity;
	Queue([path, key, value](zub_data_t *object) {
		SetFlag(object, BEAUTY_SET_SET_MAKEUP_INTENSITY);
		zub_data_t *payload = zub_data_get_obj(object, BEAUTY_SET_MAKEUP_INTENSITY);
		if (payload) {
			zub_data_set_double(payload, BEAUTY_INTENSITY, value);
			// Path and key go on the command object itself, under the same keys that the adding
			// edit uses; only the intensity belongs to the payload.
			zub_data_set_string(object, BEAUTY_PATH, path.c_str());
			zub_data_set_string(object, BEAUTY_KEY, key.c_str());
		}
		zub_data_release(payload);
	});
}

void BeautySetting::RemoveAllMakeup()
{
	Queue([](zub_data_t *object) { SetFlag(object, BEAUTY_REMOVE_MAKEUP_LIST); });
}

void BeautySetting::SaveConfig()
{
	const std::string folder = AccountFolder();
	std::lock_guard<std::mutex> lock(mutex_);
	// With no configuration loaded there is nothing to save, and without an account folder there
	// is no place for it.
	if (!config_ || folder.empty())
		return;
	os_mkdirs(folder.c_str());
	zub_data_set_bool(config_, "enableBeauty", enabled_);
	const std::string file = folder + kBeautyConfigFile;
	const bool saved = zub_data_save_json_safe(config_, file.c_str(), "tmp", "bak");
	if (!saved)
		blog(LOG_WARNING, "BeautySetting::SaveConfig: the configuration was not written");
	// Called after success as well as failure, with the outcome passed along.
	NoteSaveResult(SavedFile::BeautySettings, file, saved);
}
