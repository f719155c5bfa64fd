/* BeautySetting: the process's one beauty settings model.  It keeps the signed-in
 * account's beauty configuration (retouch values, LUT filter, make-up items, make-up
 * style, the on/off switch; one JSON file per account, the shipped one until the first
 * save), turns it into one-shot commands in the beauty command object (beauty-command.h)
 * and hands that object to the camera's beauty filter under "beauty" in its settings.
 *
 * Threads: any thread may call every operation.  The maps, the configuration and the
 * enabled flag sit behind one mutex.  The command object is touched only on the core's
 * graphics thread, where the filter reads it and lowers its flags: every write into it and
 * its hand-over to the filter run as a graphics task (queued without waiting; run at once
 * when called on the graphics thread, or when no video runs), in the order the operations
 * were called.  Several operations before a video tick reach the filter as one update
 * with the latest payloads.
 *
 * Not a widget, no signals.  Reached through Singleton<BeautySetting>::get_instance(). */
#pragma once

#include "singleton.h"

#include <zub-data.h>
#include <zub-scene.h>
#include <zub-source.h>
#include <zub.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class BeautySetting : public Singleton<BeautySetting>
{
	friend class Singleton<BeautySetting>;

      public:
	/* Where the model finds the camera's beauty filter: a new reference, or null when
	 * there is no main window or no filter.  Called on the graphics thread at every
	 * write. */
	using FilterLookup = zub_source_t *(*)();
	static void SetFilterLookup(FilterLookup lookup);

	/* Engine load (camera activation, a filter added to a camera, sign-in): on the first
	 * call creates the command object, else writes its reset values; raises
	 * "set_initEngine" with the model and make-up folders; reloads the configuration of
	 * the current account (GetConfigPath; none when it cannot be read) and, when it holds
	 * "tavicast", turns it into commands (ApplyConfig); writes. */
	void LoadEngine();
	/* Saves the configuration (with "enableBeauty" = enabled) to the current account's
	 * file through a temporary file, keeping the previous file as ".bak"; nothing
	 * without a configuration.  Failures are not reported. */
	void SaveConfig();
	/* The configuration file to read: the current account's file when it exists (its
	 * folder is created), else the shipped "beauty_res/beautyConfig.json". */
	std::string GetConfigPath();

	void EnableBeauty(bool on);
	/* "whiten" values are scaled by 0.7 before they are sent and stored. */
	void SetBeauty(const std::string &key, float intensity);
	void ResetBeautyList();
	/* "TV_origin" removes the LUT; any other id selects its LUT folder.  True. */
	bool SetFilter(const std::string &id, const std::string &name, float intensity);
	void SetMakeup(const std::string &key, const std::string &id, float intensity);
	void SetMakeupIntensity(const std::string &key, const std::string &id, float intensity,
				bool style);
	void RemoveAllMakeup();
	void SetMakeupStyle(const std::string &key, const std::string &id, float filterValue,
			    float makeupValue);
	void ResetMakeupStyle();
	/* Hands the command object to the filter (queued as the operations are). */
	void UpdateBeautyFilter();
	/* Lets go of the configuration, the command object (after every write queued before
	 * it has run; waits for that) and the current scene, so that nothing of the model
	 * outlives the core; the next LoadEngine starts afresh as the first one does.  Called
	 * when the main window closes. */
	void Release();

	/* The scene the main window made current after loading its scene collection.  Held
	 * as a weak reference, so a scene removed later is never reached through it; null
	 * clears it. */
	void SetCurrentScene(zub_scene_t *scene);
	/* A new reference to that scene (zub_scene_release), or null when none is set or it
	 * is gone. */
	zub_scene_t *GetCurrentScene() const;

	/* The beauty switch. */
	bool enabled() const;

	/* The resource root R: the program's folder + "beauty_res" unless tests set
	 * another (empty text restores it). */
	std::string ResourceRoot() const;
	void SetResourceRootForTests(const std::string &root);
	/* Blocks until every queued write has run; then calls inspect with the command
	 * object (null before the first engine load) on the graphics thread.  For tests. */
	void InspectCommand(const std::function<void(zub_data_t *command)> &inspect);

      private:
	BeautySetting();
	~BeautySetting() override;

	using Edit = std::function<void(zub_data_t *command)>;
	/* Runs edit on the command object (when it exists) on the graphics thread, then
	 * hands the object to the filter. */
	void Queue(Edit edit);
	/* Turns the configuration's "tavicast" into the load's command edits and fills the
	 * applied make-up map. */
	void ApplyConfigLocked(const std::string &root, std::vector<Edit> &edits);
	std::string AccountFolder() const;
	/* Takes key's entry out of the applied make-up map; false when it has none. */
	bool TakeAppliedLocked(const std::string &key, std::string &id);
	/* Map lookups add a missing key with an empty folder. */
	std::string BeautyPathLocked(const std::string &root, const std::string &key);
	std::string LutPathLocked(const std::string &root, const std::string &id);

	mutable std::mutex mutex_;
	zub_data_t *config_ = nullptr;
	std::map<std::string, std::string> filterIds_;
	std::map<std::string, std::string> beautyFolders_;
	std::map<std::string, std::string> appliedMakeup_;
	bool enabled_ = true;
	std::string rootOverride_;
	zub_weak_source_t *currentScene_ = nullptr;
};
