/* The stand-in's scripted windows and outputs: client sizes and monitors of windows, the
 * outputs of each adapter, and what the DXGI factory offers (IDXGIFactory5, tearing,
 * whether factories are still current). */
#include "d3d11-internal.h"

#include <map>
#include <set>

namespace d3d11s
{
namespace
{

// The whole script of windows and outputs, kept in one instance. Readers copy what they need under
// the mutex and return the copy, so no reference into the containers leaves the lock.
struct Displays {
	std::mutex mutex;
	std::map<HWND, Window> windows;
	Window default_window{1280, 720, nullptr};
	// Keyed by adapter index; the position in the vector is the output's index on that adapter.
	std::map<UINT, std::vector<d3d11_standin_output>> outputs;
	bool factory5 = true;
	bool tearing = false;
	// Factories remember this value when they are made and count as current while it is unchanged.
	unsigned generation = 0;
	bool hold_latency = false;
	/* Copies of the monitors' names; never freed, since outputs handed out point here. */
	std::set<std::string> names;
};

Displays &displays()
{
	static Displays *d = new Displays; /* lives to the end: objects may die after exit */
	return *d;
}

} // namespace

Window window_of(HWND window)
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	auto it = d.windows.find(window);
	return it == d.windows.end() ? d.default_window : it->second;
}

std::vector<d3d11_standin_output> outputs_of(UINT adapter)
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	auto it = d.outputs.find(adapter);
	return it == d.outputs.end() ? std::vector<d3d11_standin_output>() : it->second;
}

// Numbers run from 1 across adapters in index order: with two outputs on adapter 0 and one on
// adapter 1, the last has index 0 and number 3. Adding an output to a lower adapter therefore
// shifts the numbers after it.
std::vector<ScriptedOutput> every_output()
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	std::vector<ScriptedOutput> all;
	for (const auto &adapter : d.outputs)
		for (UINT i = 0; i < adapter.second.size(); i++)
			all.push_back(ScriptedOutput{adapter.first, i, (UINT)all.size() + 1,
						     adapter.second[i]});
	return all;
}

// Returns 0 for an output that is not scripted, as real numbers start at 1. It locks the mutex
// through every_output, so it must not be called with the mutex held.
UINT gdi_number(UINT adapter, UINT index)
{
	for (const ScriptedOutput &o : every_output())
		if (o.adapter == adapter && o.index == index)
			return o.number;
	return 0;
}

bool factory5_offered()
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	return d.factory5;
}

bool tearing_offered()
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	return d.tearing;
}

unsigned display_generation()
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	return d.generation;
}

bool latency_held()
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	return d.hold_latency;
}

// The generation is left alone, because setting it back could make an outdated factory current
// again. The names stay too, since copies of outputs may still point at them.
void display_reset()
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	d.windows.clear();
	d.default_window = Window{1280, 720, nullptr};
	d.outputs.clear();
	d.factory5 = true;
	d.tearing = false;
	d.hold_latency = false;
}

} // namespace d3d11s

using namespace d3d11s;

// Yields the scripted monitor whatever the flags say, which is null for a window scripted without
// one.
HMONITOR MonitorFromWindow(HWND window, DWORD flags)
{
	(void)flags;
	return window_of(window).monitor;
}

BOOL GetClientRect(HWND window, RECT *rect)
{
	if (!rect)
		return false;
	Window w = window_of(window);
	*rect = RECT{0, 0, (LONG)w.width, (LONG)w.height};
	return true;
}

void d3d11_standin_add_output(UINT adapter, const struct d3d11_standin_output *output)
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	d3d11_standin_output copy = *output;
	// The caller's string may not outlive the call, so the name is pointed at a kept copy. Set
	// elements do not move on later insertions, and a repeated name shares the first copy.
	if (copy.name)
		copy.name = d.names.insert(copy.name).first->c_str();
	d.outputs[adapter].push_back(copy);
}

// A null window sets the default, which applies to windows that have no entry of their own.
void d3d11_standin_set_window(HWND window, UINT width, UINT height, HMONITOR monitor)
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	(window ? d.windows[window] : d.default_window) = Window{width, height, monitor};
}

void d3d11_standin_set_dxgi(bool factory5, bool tearing)
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	d.factory5 = factory5;
	d.tearing = tearing;
}

// Factories that exist now stop being current; those made afterwards pick up the new value.
void d3d11_standin_outdate_factories(void)
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	d.generation++;
}

void d3d11_standin_hold_latency(bool hold)
{
	Displays &d = displays();
	std::lock_guard<std::mutex> lock(d.mutex);
	d.hold_latency = hold;
}
