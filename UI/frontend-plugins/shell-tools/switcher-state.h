/* The automatic scene switcher's state: its rules, the non-matching scene, the interval and
 * the thread that follows the window in front.  One mutex guards everything; the interface
 * thread (dialog, save and event callbacks) and the switcher thread share it. */
#pragma once

#include "shell-api.h"
#include "util/base.h"

#include <condition_variable>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

/* A weak reference that releases itself; empty when it holds nothing. */
class WeakSource
{
      public:
	WeakSource() = default;
	/* Takes a new weak reference to source (nothing for null). */
	explicit WeakSource(zub_source_t *source);
	WeakSource(const WeakSource &other);
	WeakSource &operator=(WeakSource other);
	~WeakSource();

	/* A new strong reference, or null when empty or the source is gone. */
	zub_source_t *get() const;
	/* The source's name, or the empty text when it is gone. */
	std::string name() const;
	bool empty() const { return !weak_; }

	/* The source named name, or an empty reference when there is none. */
	static WeakSource by_name(const char *name);

      private:
	zub_weak_source_t *weak_ = nullptr;
};

struct SwitchRule {
	WeakSource scene;
	std::string window;
	std::regex expression;
	/* False for a saved text that does not compile: the rule still matches exactly. */
	bool has_expression = false;
};

/* What a cycle decided: the scene to switch to, if any. */
struct SwitcherState {
	std::mutex mutex;
	std::condition_variable cv;
	bool stop_requested = false;
	std::vector<SwitchRule> rules;
	WeakSource non_matching_scene;
	int interval = 300;
	bool switch_if_not_matching = false;

	/* Thread control; interface thread only. */
	bool running() const { return thread_.joinable(); }
	/* Starts the thread unless it runs; false (logged) when it could not be created. */
	bool start();
	/* Asks the thread to end and waits for it.  Takes the mutex itself. */
	void stop();

	/* Drops rules whose scene is gone and a gone non-matching scene (clearing the flag).
	 * Caller holds the mutex. */
	void prune();
	/* The scene the rules choose for title, or an empty reference.  Runs prune first.
	 * Caller holds the mutex. */
	WeakSource target_for(const std::string &title);

	/* A rule with its expression compiled; false when window is not a valid expression. */
	static bool make_rule(SwitchRule &rule, WeakSource scene, const std::string &window);

	~SwitcherState() { stop(); }

      private:
	void run();
	std::thread thread_;
};

/* The one state of the process, null before load and after the exit event or unload. */
extern SwitcherState *switcher;

/* Reads and writes the "auto-scene-switcher" object of the scene collection. */
void save_scene_switcher(zub_data_t *settings, bool saving, void *data);
void scene_switcher_event(enum zub_frontend_event event, void *data);
void init_scene_switcher();
void free_scene_switcher();
