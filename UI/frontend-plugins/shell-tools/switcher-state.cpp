/* The scene switcher's rules, its thread, and its saved settings. */
#include "switcher-state.h"
#include "window-titles.h"

#include <algorithm>
#include <system_error>

// Follows the title of the window in front and switches the main window to the scene its rules
// choose. The thread in run() wakes once per interval, reads the title, asks target_for() when it
// has changed, and makes the switch with the mutex released. Scenes are held as weak references,
// so a rule does not keep a deleted scene alive; prune() drops such rules before each choice.
SwitcherState *switcher = nullptr;

WeakSource::WeakSource(zub_source_t *source)
    : weak_(source ? zub_source_get_weak_source(source) : nullptr)
{
}

WeakSource::WeakSource(const WeakSource &other) : weak_(other.weak_)
{
	zub_weak_source_addref(weak_);
}

// The by-value parameter already holds its own reference; after the swap it carries the old one
// away and releases it.
WeakSource &WeakSource::operator=(WeakSource other)
{
	std::swap(weak_, other.weak_);
	return *this;
}

WeakSource::~WeakSource()
{
	zub_weak_source_release(weak_);
}

zub_source_t *WeakSource::get() const
{
	return weak_ ? zub_weak_source_get_source(weak_) : nullptr;
}

std::string WeakSource::name() const
{
	zub_source_t *source = get();
	if (!source)
		return std::string();
	const char *name = zub_source_get_name(source);
	// Copied before the release, as the name belongs to the source.
	std::string result = name ? name : "";
	zub_source_release(source);
	return result;
}

WeakSource WeakSource::by_name(const char *name)
{
	zub_source_t *source = zub_get_source_by_name(name ? name : "");
	WeakSource weak(source);
	zub_source_release(source);
	return weak;
}

static bool exists(const WeakSource &weak)
{
	zub_source_t *source = weak.get();
	zub_source_release(source);
	// The pointer is only compared with null, so the reference can be given back first.
	return source != nullptr;
}

bool SwitcherState::make_rule(SwitchRule &rule, WeakSource scene, const std::string &window)
{
	rule.scene = std::move(scene);
	rule.window = window;
	try {
		rule.expression = std::regex(window, std::regex_constants::ECMAScript);
		rule.has_expression = true;
	} catch (const std::regex_error &) {
		rule.has_expression = false;
	}
	return rule.has_expression;
}

void SwitcherState::prune()
{
	rules.erase(std::remove_if(rules.begin(), rules.end(),
				   [](const SwitchRule &r) { return !exists(r.scene); }),
		    rules.end());
	if (!non_matching_scene.empty() && !exists(non_matching_scene)) {
		non_matching_scene = WeakSource();
		switch_if_not_matching = false;
	}
}

// Exact text wins over expressions, whatever the order: with ".*" for scene A before "Chess" for
// scene B, the title Chess gives B. Expressions then go in list order and must match the whole
// title, so "Chess" does not match "Chess - Game" but "Chess.*" does.
WeakSource SwitcherState::target_for(const std::string &title)
{
	prune();
	for (const SwitchRule &rule : rules)
		if (rule.window == title)
			return rule.scene;
	for (const SwitchRule &rule : rules) {
		if (!rule.has_expression)
			continue;
		try {
			if (std::regex_match(title, rule.expression))
				return rule.scene;
		} catch (const std::regex_error &) {
			/* Too complex for this title: the other rules still get their turn. */
		}
	}
	if (switch_if_not_matching && !non_matching_scene.empty())
		return non_matching_scene;
	return WeakSource();
}

bool SwitcherState::start()
{
	if (thread_.joinable())
		return true;
	try {
		thread_ = std::thread(&SwitcherState::run, this);
	} catch (const std::system_error &e) {
		blog(LOG_WARNING, "Scene switcher: could not start its thread: %s", e.what());
		return false;
	}
	return true;
}

void SwitcherState::stop()
{
	if (!thread_.joinable())
		return;
	{
		std::lock_guard<std::mutex> lock(mutex);
		stop_requested = true;
	}
	cv.notify_all();
	// Joined without the mutex, which the thread must take again to see the request.
	thread_.join();
}

/* The main window may switch scenes on its interface thread while a dialog slot there
 * holds the mutex, so the current-scene calls are made with the mutex released. */
void SwitcherState::run()
{
	std::string previous, title;
	std::unique_lock<std::mutex> lock(mutex);
	int wait_ms = interval;
	for (;;) {
		// The wait releases the mutex. Waking early without a stop request only brings the next
		// check forward.
		if (wait_ms > 0)
			cv.wait_for(lock, std::chrono::milliseconds(wait_ms));
		if (stop_requested) {
			// Cleared so that a later start() does not end at once.
			stop_requested = false;
			return;
		}
		wait_ms = interval;
		foreground_window_title(title);

		zub_source_t *target = nullptr;
		// Rules are asked only when the title changes, so a scene picked by hand stays while the
		// same window is in front.
		if (title != previous)
			target = target_for(title).get();
		previous = title;
		if (!target)
			continue;

		lock.unlock();
		zub_source_t *current = zub_frontend_get_current_scene();
		if (target != current)
			zub_frontend_set_current_scene(target);
		zub_source_release(current);
		zub_source_release(target);
		lock.lock();
	}
}
