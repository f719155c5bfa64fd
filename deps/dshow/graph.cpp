/* The filter graph (filters by name, direct connection through the pins), its media
 * control (run, pause and stop of every filter) and the capture graph builder. */
#include "internal.h"

#include <mutex>
#include <vector>

namespace
{

/* The filters of a graph when it was asked, held until the last enumerator is gone. */
struct FilterList {
	// Copies of the list share this one vector; the deleter set in FilterGraph::EnumFilters drops
	// the filter references with the last copy.
	std::shared_ptr<std::vector<IBaseFilter *>> filters;
	size_t size() const { return filters->size(); }
	IBaseFilter *item(size_t i) const
	{
		(*filters)[i]->AddRef();
		return (*filters)[i];
	}
};
using EnumFilters = dshow::ListEnumerator<IEnumFilters, IID_IEnumFilters, IBaseFilter, FilterList>;

/* Disconnects both ends of every connected pin of filter. */
void disconnect_all(IBaseFilter *filter)
{
	IEnumPins *pins = nullptr;
	if (FAILED(filter->EnumPins(&pins)))
		return;
	IPin *pin = nullptr;
	while (pins->Next(1, &pin, nullptr) == S_OK) {
		IPin *peer = nullptr;
		if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
			// The peer goes first, while this pin can still name it: once the pin itself is
			// disconnected, ConnectedTo may no longer find the other end.
			peer->Disconnect();
			peer->Release();
		}
		pin->Disconnect();
		pin->Release();
	}
	pins->Release();
}

class FilterGraph;

// A thin handle that forwards to the graph and holds a reference on it, so the graph lives at
// least as long as its controls. The run state is kept in the graph, which makes all controls of
// one graph agree.
class MediaControl : public ComObject<IMediaControl, IID_IMediaControl>
{
      public:
	explicit MediaControl(FilterGraph *graph);
	~MediaControl() override;
	HRESULT Run() override;
	HRESULT Pause() override;
	HRESULT Stop() override;
	HRESULT GetState(LONG timeout_ms, OAFilterState *state) override;

      private:
	FilterGraph *graph_;
};

// Two locks with separate jobs: mutex_ guards the filter list and is held only briefly, run_mutex_
// serializes state changes and stays held across the filters' own calls. Where both are needed,
// run_mutex_ is taken first, then mutex_ inside snapshot(); the reverse order could deadlock.
class FilterGraph : public ComObject<IFilterGraph, IID_IFilterGraph>
{
      public:
	~FilterGraph() override
	{
		// Filters may outlive the graph through other references, so they are stopped and told to
		// leave before the graph's reference goes.
		stop();
		for (auto &entry : filters_) {
			entry.filter->JoinFilterGraph(nullptr, nullptr);
			entry.filter->Release();
		}
	}

	HRESULT QueryInterface(REFIID iid, void **out) override
	{
		// The control is a separate object, not a base of the graph, so this id must be caught
		// before the general lookup. Each query makes a new control.
		if (out && iid == IID_IMediaControl) {
			*out = nullptr;
			HRESULT hr = dshow::injected("MediaControl");
			if (FAILED(hr))
				return hr;
			*out = static_cast<IMediaControl *>(new MediaControl(this));
			return S_OK;
		}
		return ComObject::QueryInterface(iid, out);
	}

	HRESULT AddFilter(IBaseFilter *filter, const wchar_t *name) override
	{
		if (!filter)
			return E_POINTER;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			// Only the pointer must be unique. Two filters may carry the same name, and
			// FindFilterByName then returns the one added earlier.
			for (auto &entry : filters_)
				if (entry.filter == filter)
					return E_INVALIDARG;
			filter->AddRef();
			filters_.push_back({filter, name ? name : L""});
		}
		// Called without mutex_, so the filter may call back into the graph, where it is already
		// listed. If it refuses to join, the entry and its reference are taken back.
		HRESULT hr = filter->JoinFilterGraph(this, name);
		if (FAILED(hr))
			remove(filter);
		return hr;
	}
	HRESULT RemoveFilter(IBaseFilter *filter) override
	{
		if (!filter)
			return E_POINTER;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			// Membership is checked first so that a filter foreign to this graph keeps its
			// connections.
			bool found = false;
			for (auto &entry : filters_)
				found = found || entry.filter == filter;
			if (!found)
				return VFW_E_NOT_FOUND;
		}
		// The list's reference keeps the filter alive through disconnecting and leaving; it is
		// dropped last, in remove().
		disconnect_all(filter);
		filter->JoinFilterGraph(nullptr, nullptr);
		remove(filter);
		return S_OK;
	}
	HRESULT EnumFilters(IEnumFilters **out) override
	{
		if (!out)
			return E_POINTER;
		// The snapshot arrives with one reference per filter, and the deleter gives them back.
		// Filters added or removed later do not change an enumerator already handed out.
		auto held = std::shared_ptr<std::vector<IBaseFilter *>>(
		    new std::vector<IBaseFilter *>(snapshot()), [](std::vector<IBaseFilter *> *v) {
			    release(*v);
			    delete v;
		    });
		*out = new ::EnumFilters(FilterList{held});
		return S_OK;
	}
	HRESULT FindFilterByName(const wchar_t *name, IBaseFilter **out) override
	{
		if (!name || !out)
			return E_POINTER;
		std::lock_guard<std::mutex> lock(mutex_);
		for (auto &entry : filters_) {
			if (entry.name == name) {
				*out = entry.filter;
				entry.filter->AddRef();
				return S_OK;
			}
		}
		*out = nullptr;
		return VFW_E_NOT_FOUND;
	}
	HRESULT ConnectDirect(IPin *out, IPin *in, const AM_MEDIA_TYPE *type) override
	{
		if (!out || !in)
			return E_POINTER;
		return out->Connect(in, type);
	}
	HRESULT Reconnect(IPin *) override { return E_NOTIMPL; }
	HRESULT Disconnect(IPin *pin) override
	{
		if (!pin)
			return E_POINTER;
		return pin->Disconnect();
	}
	HRESULT SetDefaultSyncSource() override { return S_OK; }

	// Pauses every filter before running the first. The first failure skips all remaining Pause
	// and Run calls, then every filter is stopped, even those not reached. With three filters of
	// which the second fails to pause, the third is not paused, none is run, all three get Stop
	// and the state is State_Stopped.
	HRESULT run()
	{
		// Held while the filters are called, and not recursive: a filter must not call the graph's
		// run, pause, stop or state on the same thread from inside these calls.
		std::lock_guard<std::mutex> lock(run_mutex_);
		std::vector<IBaseFilter *> filters = snapshot();
		HRESULT hr = S_OK;
		for (IBaseFilter *f : filters)
			if (SUCCEEDED(hr))
				hr = f->Pause();
		for (IBaseFilter *f : filters)
			if (SUCCEEDED(hr))
				hr = f->Run(0);
		if (FAILED(hr)) {
			for (IBaseFilter *f : filters)
				f->Stop();
		}
		state_ = SUCCEEDED(hr) ? State_Running : State_Stopped;
		release(filters);
		return hr;
	}
	HRESULT pause()
	{
		std::lock_guard<std::mutex> lock(run_mutex_);
		std::vector<IBaseFilter *> filters = snapshot();
		HRESULT hr = S_OK;
		for (IBaseFilter *f : filters)
			if (SUCCEEDED(hr))
				hr = f->Pause();
		// A failed pause leaves the recorded state as it was.
		if (SUCCEEDED(hr))
			state_ = State_Paused;
		release(filters);
		return hr;
	}
	HRESULT stop()
	{
		std::lock_guard<std::mutex> lock(run_mutex_);
		std::vector<IBaseFilter *> filters = snapshot();
		for (IBaseFilter *f : filters)
			f->Stop();
		state_ = State_Stopped;
		release(filters);
		return S_OK;
	}
	// Waits for a state change in progress, so it reports the outcome and not a halfway state.
	FILTER_STATE state()
	{
		std::lock_guard<std::mutex> lock(run_mutex_);
		return state_;
	}

      private:
	struct Entry {
		IBaseFilter *filter;
		std::wstring name;
	};

	// Copies the list with one added reference per filter, so callers can call filters without
	// holding mutex_ and a concurrent RemoveFilter cannot destroy one in use. Every result must be
	// passed to release().
	std::vector<IBaseFilter *> snapshot()
	{
		std::lock_guard<std::mutex> lock(mutex_);
		std::vector<IBaseFilter *> out;
		for (auto &entry : filters_) {
			entry.filter->AddRef();
			out.push_back(entry.filter);
		}
		return out;
	}
	static void release(std::vector<IBaseFilter *> &filters)
	{
		for (IBaseFilter *f : filters)
			f->Release();
	}
	void remove(IBaseFilter *filter)
	{
		// The entry is erased under the lock but released after it, because the last Release may
		// destroy the filter, and its cleanup should not run with mutex_ held. A filter not in the
		// list is ignored.
		IBaseFilter *gone = nullptr;
		{
			std::lock_guard<std::mutex> lock(mutex_);
			for (auto it = filters_.begin(); it != filters_.end(); ++it) {
				if (it->filter == filter) {
					gone = it->filter;
					filters_.erase(it);
					break;
				}
			}
		}
		if (gone)
			gone->Release();
	}

	std::mutex mutex_;
	std::vector<Entry> filters_;
	std::mutex run_mutex_;
	FILTER_STATE state_ = State_Stopped;
};

MediaControl::MediaControl(FilterGraph *graph) : graph_(graph)
{
	graph_->AddRef();
}
MediaControl::~MediaControl()
{
	graph_->Release();
}
HRESULT MediaControl::Run()
{
	return graph_->run();
}
HRESULT MediaControl::Pause()
{
	return graph_->pause();
}
HRESULT MediaControl::Stop()
{
	return graph_->stop();
}
// The timeout is ignored; the call blocks for as long as a state change holds run_mutex_.
HRESULT MediaControl::GetState(LONG, OAFilterState *state)
{
	if (!state)
		return E_POINTER;
	*state = graph_->state();
	return S_OK;
}

/* True when pin is an unconnected pin of direction dir whose category (when it has one)
 * and first media type's major type (when asked) match. */
bool pin_matches(IPin *pin, PIN_DIRECTION dir, const GUID *category, const GUID *type)
{
	PIN_DIRECTION d;
	if (FAILED(pin->QueryDirection(&d)) || d != dir)
		return false;
	IPin *peer = nullptr;
	if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
		peer->Release();
		return false;
	}
	// When a category is asked for, a pin without a property set, or one whose Get fails, is
	// rejected and not treated as a wildcard.
	if (category) {
		IKsPropertySet *ks = nullptr;
		GUID cat = GUID_NULL;
		DWORD got = 0;
		bool ok = false;
		if (SUCCEEDED(pin->QueryInterface(IID_IKsPropertySet, (void **)&ks))) {
			ok = SUCCEEDED(ks->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0,
					       &cat, sizeof(cat), &got)) &&
			     cat == *category;
			ks->Release();
		}
		if (!ok)
			return false;
	}
	if (type) {
		IEnumMediaTypes *types = nullptr;
		AM_MEDIA_TYPE *mt = nullptr;
		bool ok = false;
		if (SUCCEEDED(pin->EnumMediaTypes(&types))) {
			// Only the first offered type counts: a pin offering video first and audio second does
			// not match a request for audio. An empty list matches nothing.
			if (types->Next(1, &mt, nullptr) == S_OK) {
				ok = mt->majortype == *type;
				dshow::delete_task_media_type(mt);
			}
			types->Release();
		}
		if (!ok)
			return false;
	}
	return true;
}

/* The first pin of filter that pin_matches; one reference. */
IPin *find_pin(IBaseFilter *filter, PIN_DIRECTION dir, const GUID *category, const GUID *type)
{
	IEnumPins *pins = nullptr;
	if (FAILED(filter->EnumPins(&pins)))
		return nullptr;
	IPin *pin = nullptr, *found = nullptr;
	// found is tested before Next, so a match is neither overwritten nor followed by another
	// fetch. The matching pin keeps the reference from Next, which passes to the caller.
	while (!found && pins->Next(1, &pin, nullptr) == S_OK) {
		if (pin_matches(pin, dir, category, type))
			found = pin;
		else
			pin->Release();
	}
	pins->Release();
	return found;
}

class GraphBuilder : public ComObject<ICaptureGraphBuilder2, IID_ICaptureGraphBuilder2>
{
      public:
	~GraphBuilder() override
	{
		if (graph_)
			graph_->Release();
	}
	HRESULT SetFiltergraph(IFilterGraph *graph) override
	{
		if (!graph)
			return E_POINTER;
		HRESULT hr = dshow::injected("SetFiltergraph");
		if (FAILED(hr))
			return hr;
		// A builder takes one graph for life; a second call fails, even with the same graph.
		if (graph_)
			return E_UNEXPECTED;
		graph_ = graph;
		graph_->AddRef();
		return S_OK;
	}
	HRESULT GetFiltergraph(IFilterGraph **graph) override
	{
		if (!graph)
			return E_POINTER;
		*graph = graph_;
		if (!graph_)
			return E_UNEXPECTED;
		graph_->AddRef();
		return S_OK;
	}
	// Searches the filter itself, then its output pins, its input pins and finally the filters
	// upstream, and returns the first hit. LOOK_UPSTREAM_ONLY skips straight to the last step.
	HRESULT FindInterface(const GUID *category, const GUID *type, IBaseFilter *filter,
			      REFIID iid, void **out) override
	{
		if (!filter || !out)
			return E_POINTER;
		*out = nullptr;
		if (category && *category == LOOK_UPSTREAM_ONLY)
			return find_upstream(filter, iid, out);
		if (SUCCEEDED(filter->QueryInterface(iid, out)))
			return S_OK;
		for (PIN_DIRECTION dir : {PINDIR_OUTPUT, PINDIR_INPUT}) {
			IEnumPins *pins = nullptr;
			if (FAILED(filter->EnumPins(&pins)))
				break;
			IPin *pin = nullptr;
			HRESULT hr = E_NOINTERFACE;
			while (FAILED(hr) && pins->Next(1, &pin, nullptr) == S_OK) {
				PIN_DIRECTION d;
				// With a category, pin_matches also demands an unconnected pin and applies type.
				// Without one, connected pins are asked too and type is not consulted.
				if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir &&
				    (!category || pin_matches(pin, dir, category, type)))
					hr = pin->QueryInterface(iid, out);
				pin->Release();
			}
			pins->Release();
			if (SUCCEEDED(hr))
				return hr;
		}
		*out = nullptr;
		return find_upstream(filter, iid, out);
	}
	HRESULT RenderStream(const GUID *category, const GUID *type, IUnknown *source,
			     IBaseFilter *intermediate, IBaseFilter *sink) override
	{
		if (!source || !sink)
			return E_POINTER;
		if (!graph_)
			return E_UNEXPECTED;
		HRESULT injected = dshow::injected("RenderStream");
		if (FAILED(injected))
			return injected;
		if (intermediate)
			return E_NOTIMPL;
		IBaseFilter *filter = nullptr;
		if (FAILED(source->QueryInterface(IID_IBaseFilter, (void **)&filter)))
			return E_NOINTERFACE;
		// Already connected pins do not qualify, so rendering the same single output pin a second
		// time ends in E_FAIL.
		IPin *out = find_pin(filter, PINDIR_OUTPUT, category, type);
		filter->Release();
		if (!out)
			return E_FAIL;
		IPin *in = find_pin(sink, PINDIR_INPUT, nullptr, nullptr);
		// The null type leaves the choice of format to the two pins. Both pin references are
		// dropped afterwards whatever the result.
		HRESULT hr = in ? graph_->ConnectDirect(out, in, nullptr) : E_FAIL;
		if (in)
			in->Release();
		out->Release();
		return hr;
	}

      private:
	/* The interface on a filter upstream of filter (through its connected input pins),
	 * nearest first. */
	static HRESULT find_upstream(IBaseFilter *filter, REFIID iid, void **out)
	{
		IEnumPins *pins = nullptr;
		if (FAILED(filter->EnumPins(&pins)))
			return E_NOINTERFACE;
		HRESULT hr = E_NOINTERFACE;
		IPin *pin = nullptr;
		// Goes depth first: everything behind one input pin is tried before the next. In a chain A
		// to B to C, a search from C asks B, then A. The recursion ends at filters without
		// connected inputs, so it relies on connections forming no loop.
		while (FAILED(hr) && pins->Next(1, &pin, nullptr) == S_OK) {
			PIN_DIRECTION dir;
			// Reset for each pin, because the condition below may stop before ConnectedTo and the
			// cleanup must not release the previous peer again.
			IPin *peer = nullptr;
			PIN_INFO info = {};
			if (SUCCEEDED(pin->QueryDirection(&dir)) && dir == PINDIR_INPUT &&
			    SUCCEEDED(pin->ConnectedTo(&peer)) && peer &&
			    SUCCEEDED(peer->QueryPinInfo(&info)) && info.pFilter) {
				hr = info.pFilter->QueryInterface(iid, out);
				if (FAILED(hr))
					hr = find_upstream(info.pFilter, iid, out);
				info.pFilter->Release();
			}
			if (peer)
				peer->Release();
			pin->Release();
		}
		pins->Release();
		return hr;
	}

	IFilterGraph *graph_ = nullptr;
};

} // namespace

namespace dshow
{

HRESULT create_filter_graph(REFIID iid, void **out)
{
	// QueryInterface takes the caller's reference and Release drops the one from construction, so
	// a failed query destroys the graph. Asked for IID_IMediaControl, the new control's reference
	// keeps the graph alive.
	auto *g = new FilterGraph;
	HRESULT hr = g->QueryInterface(iid, out);
	g->Release();
	return hr;
}

HRESULT create_graph_builder(REFIID iid, void **out)
{
	auto *b = new GraphBuilder;
	HRESULT hr = b->QueryInterface(iid, out);
	b->Release();
	return hr;
}

} // namespace dshow
