/* GPU timers and timer ranges of the Direct3D 11 backend: timestamp queries ended at the
 * two ends of a section, and the disjoint query that gives their frequency. */
#include "d3d11-subsystem.h"

/* failure: the text of a failure, which the rebuild words its own way. */
static void make_query(gs_device_t *device, D3D11_QUERY type, ComPtr<ID3D11Query> *query,
		       const char *failure = nullptr)
{
	D3D11_QUERY_DESC desc{type, 0};
	HRESULT hr = device->device->CreateQuery(&desc, query->Assign());
	if (FAILED(hr))
		throw HRError(failure                         ? failure
			      : type == D3D11_QUERY_TIMESTAMP ? "Failed to create timestamp query"
							      : "Failed to create disjoint query",
			      hr);
}

// A timer holds two timestamp queries. Their difference is in ticks, which become a time only with
// the frequency from a gs_timer_range around the same section. A failed creation throws HRError
// out of the constructor.
gs_timer::gs_timer(gs_device_t *device) : gs_obj(device, gs_type::gs_timer)
{
	make_query(device, D3D11_QUERY_TIMESTAMP, &queryBegin);
	make_query(device, D3D11_QUERY_TIMESTAMP, &queryEnd);
}

void gs_timer::ReleaseNative()
{
	queryBegin.Release();
	queryEnd.Release();
}

// Fills the same members with new queries, so pointers to the timer stay usable. The new queries
// have no result until gs_timer_begin and gs_timer_end run again.
void gs_timer::Rebuild()
{
	make_query(device, D3D11_QUERY_TIMESTAMP, &queryBegin, "Failed to create timer");
	make_query(device, D3D11_QUERY_TIMESTAMP, &queryEnd, "Failed to create timer");
}

gs_timer_range::gs_timer_range(gs_device_t *device) : gs_obj(device, gs_type::gs_timer_range)
{
	make_query(device, D3D11_QUERY_TIMESTAMP_DISJOINT, &queryDisjoint);
}

void gs_timer_range::Rebuild()
{
	make_query(device, D3D11_QUERY_TIMESTAMP_DISJOINT, &queryDisjoint,
		   "Failed to create timer");
}

static void end_query(gs_obj *owner, ID3D11Query *query)
{
	owner->device->context->End(query);
}

// Direct3D 11 timestamp queries take no Begin; End alone asks the GPU to note the time, so both
// ends of the section go through end_query.
void gs_timer_begin(gs_timer_t *timer)
{
	end_query(timer, timer->queryBegin.Get());
}

void gs_timer_end(gs_timer_t *timer)
{
	end_query(timer, timer->queryEnd.Get());
}

/* Polls until the GPU has the result; a failure ends the wait. */
static HRESULT wait_data(ID3D11DeviceContext *context, ID3D11Query *query, void *data, UINT size)
{
	HRESULT hr;
	// S_FALSE means not ready yet and counts as a success code, so it is compared by itself. Flags
	// of 0 let GetData flush queued commands, without which the awaited End might not reach the
	// GPU.
	while ((hr = context->GetData(query, data, size, 0)) == S_FALSE)
		;
	return hr;
}

bool gs_timer_get_data(gs_timer_t *timer, uint64_t *ticks)
{
	ID3D11DeviceContext *context = timer->device->context.Get();
	uint64_t begin, end;
	HRESULT hr = wait_data(context, timer->queryBegin.Get(), &begin, sizeof(begin));
	// The second wait is skipped after a failure, and hr2 then repeats hr. On failure *ticks is
	// left unwritten.
	HRESULT hr2 =
	    SUCCEEDED(hr) ? wait_data(context, timer->queryEnd.Get(), &end, sizeof(end)) : hr;
	if (FAILED(hr) || FAILED(hr2))
		return false;
	*ticks = end - begin;
	return true;
}

void gs_timer_range_begin(gs_timer_range_t *range)
{
	range->device->context->Begin(range->queryDisjoint.Get());
}

void gs_timer_range_end(gs_timer_range_t *range)
{
	end_query(range, range->queryDisjoint.Get());
}

// The frequency is in ticks per second: 5000 ticks at 1000000 per second are 5 ms. When *disjoint
// is true, ticks measured inside the range are unreliable. On failure neither output is written.
bool gs_timer_range_get_data(gs_timer_range_t *range, bool *disjoint, uint64_t *frequency)
{
	D3D11_QUERY_DATA_TIMESTAMP_DISJOINT data;
	if (FAILED(wait_data(range->device->context.Get(), range->queryDisjoint.Get(), &data,
			     sizeof(data))))
		return false;
	*disjoint = data.Disjoint != 0;
	*frequency = data.Frequency;
	return true;
}
