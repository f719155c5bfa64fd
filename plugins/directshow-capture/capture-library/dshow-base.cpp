/* Graph utilities: graph objects, pin and filter lookups, direct connection, filter
 * logging, device path and device tree lookups. */
#include "dshow-base.hpp"
#include "dshow-media-type.hpp"
#include "log.hpp"

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace DShow
{

namespace
{

/* Largest capability block the library reads from a device. */
constexpr int maxCapsSize = 4096;

// length counts the terminator and must be at least 1, because length - 1 would wrap at 0. With
// length 4, abcdef becomes abc.
void CopyCut(wchar_t *out, size_t length, const std::wstring &text)
{
	size_t n = text.size() < length - 1 ? text.size() : length - 1;
	wmemcpy(out, text.data(), n);
	out[n] = 0;
}

// Looks through all stream capabilities of the pin. A pin without IAMStreamConfig gives false,
// which is why GetFilterPin also tries PinHasMajorTypeFirst.
bool PinHasMajorTypeInCaps(IPin *pin, const GUID &majorType)
{
	ComPtr<IAMStreamConfig> config;
	if (FAILED(QueryAs(pin, IID_IAMStreamConfig, config)))
		return false;
	int count = 0, size = 0;
	if (FAILED(config->GetNumberOfCapabilities(&count, &size)))
		return false;
	// Both numbers come from the driver: size sets the allocation below and count the length of
	// the loop, so each has to lie within 0 and the limit.
	if (count < 0 || count > maxCapsSize || size < 0 || size > maxCapsSize)
		return false;
	// The extra byte keeps the vector from being empty, so data() is a usable pointer even for
	// size 0.
	std::vector<BYTE> caps((size_t)size + 1);
	for (int i = 0; i < count; i++) {
		AM_MEDIA_TYPE *mt = nullptr;
		if (SUCCEEDED(config->GetStreamCaps(i, &mt, caps.data())) && mt) {
			// Compared before the media type is freed, and freed before either way out of the
			// loop.
			bool match = mt->majortype == majorType;
			DeleteMediaType(mt);
			if (match)
				return true;
		}
	}
	return false;
}

// Judges the pin by the first media type it enumerates, which also works for pins without stream
// capabilities.
bool PinHasMajorTypeFirst(IPin *pin, const GUID &majorType)
{
	ComPtr<IEnumMediaTypes> types;
	if (FAILED(pin->EnumMediaTypes(types.Assign())))
		return false;
	AM_MEDIA_TYPE *mt = nullptr;
	ULONG fetched = 0;
	if (types->Next(1, &mt, &fetched) != S_OK || !mt)
		return false;
	bool match = mt->majortype == majorType;
	DeleteMediaType(mt);
	return match;
}

// A pin that cannot tell its category counts as a match: one without a property set, or whose set
// answers E_NOINTERFACE. Any other failure rejects the pin.
bool PinIsCategory(IPin *pin, const GUID &category)
{
	ComPtr<IKsPropertySet> props;
	if (FAILED(QueryAs(pin, IID_IKsPropertySet, props)))
		return true;
	GUID pinCategory = GUID_NULL;
	DWORD returned = 0;
	HRESULT hr = props->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &pinCategory,
				sizeof(pinCategory), &returned);
	if (hr == E_NOINTERFACE)
		return true;
	return SUCCEEDED(hr) && pinCategory == category;
}

bool PinIsDirection(IPin *pin, PIN_DIRECTION dir)
{
	PIN_DIRECTION pinDir;
	return SUCCEEDED(pin->QueryDirection(&pinDir)) && pinDir == dir;
}

// An unconnected pin makes ConnectedTo fail. The peer is fetched only for this test and released
// on return.
bool PinIsConnected(IPin *pin)
{
	ComPtr<IPin> peer;
	return SUCCEEDED(pin->ConnectedTo(peer.Assign())) && peer;
}

bool SameMedium(const KSPIN_MEDIUM &a, const KSPIN_MEDIUM &b)
{
	return a.Set == b.Set && a.Id == b.Id && a.Flags == b.Flags;
}

// Binds the device and keeps it only if one of its pins has the medium. The pin serves as a probe;
// on true the caller owns the filter reference. A device that fails to bind gives a warning and
// false, so the search can go on with the next one.
bool GetFilterByMediumFromMoniker(IMoniker *moniker, const KSPIN_MEDIUM &medium,
				  IBaseFilter **filter)
{
	ComPtr<IBaseFilter> device;
	HRESULT hr = moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, device.AssignVoid());
	if (FAILED(hr)) {
		WarningHR(L"GetFilterByMediumFromMoniker: BindToObject failed", hr);
		return false;
	}
	ComPtr<IPin> pin;
	if (!GetPinByMedium(device, medium, pin.Assign()))
		return false;
	device.Detach(filter);
	return true;
}

} // namespace

// The three results are handed over only after every step has succeeded. On a failure the out
// parameters stay unwritten and the local pointers release what was created.
bool CreateFilterGraph(IFilterGraph **pgraph, ICaptureGraphBuilder2 **pbuilder,
		       IMediaControl **pcontrol)
{
	ComPtr<IFilterGraph> graph;
	ComPtr<ICaptureGraphBuilder2> builder;
	ComPtr<IMediaControl> control;

	HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
				      IID_IFilterGraph, graph.AssignVoid());
	if (FAILED(hr)) {
		ErrorHR(L"Failed to create IGraphBuilder", hr);
		return false;
	}
	hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER,
			      IID_ICaptureGraphBuilder2, builder.AssignVoid());
	if (FAILED(hr)) {
		ErrorHR(L"Failed to create ICaptureGraphBuilder2", hr);
		return false;
	}
	// Without this call the builder would create a graph of its own, and control would belong to a
	// different one.
	hr = builder->SetFiltergraph(graph);
	if (FAILED(hr)) {
		ErrorHR(L"Failed to set filter graph", hr);
		return false;
	}
	hr = QueryAs(graph.Get(), IID_IMediaControl, control);
	if (FAILED(hr)) {
		ErrorHR(L"Failed to create IMediaControl", hr);
		return false;
	}
	graph.Detach(pgraph);
	builder.Detach(pbuilder);
	control.Detach(pcontrol);
	return true;
}

// Returns the first pin with the direction and exactly this name; a null name accepts the first
// pin with the direction.
bool GetPinByName(IBaseFilter *filter, PIN_DIRECTION dir, const wchar_t *name, IPin **pin)
{
	ComPtr<IEnumPins> pins;
	if (!filter || !pin || FAILED(filter->EnumPins(pins.Assign())))
		return false;
	ComPtr<IPin> cur;
	ULONG fetched = 0;
	while (pins->Next(1, cur.Assign(), &fetched) == S_OK && cur) {
		if (!PinIsDirection(cur, dir))
			continue;
		if (name) {
			PIN_INFO info = {};
			if (FAILED(cur->QueryPinInfo(&info)))
				continue;
			// QueryPinInfo adds a reference to the filter it returns. Without this release, each
			// pin looked at would keep the filter alive.
			if (info.pFilter)
				info.pFilter->Release();
			if (wcscmp(info.achName, name) != 0)
				continue;
		}
		cur.Detach(pin);
		return true;
	}
	return false;
}

// Returns the first pin that passes all three tests for major type, direction and category. The
// caller owns the reference.
bool GetFilterPin(IBaseFilter *filter, const GUID &majorType, const GUID &category,
		  PIN_DIRECTION dir, IPin **pin)
{
	ComPtr<IEnumPins> pins;
	if (!filter || !pin || FAILED(filter->EnumPins(pins.Assign())))
		return false;
	ComPtr<IPin> cur;
	ULONG fetched = 0;
	while (pins->Next(1, cur.Assign(), &fetched) == S_OK && cur) {
		// Capabilities are asked first and the enumerated type is the fallback, so either one is
		// enough.
		if (!PinHasMajorTypeInCaps(cur, majorType) && !PinHasMajorTypeFirst(cur, majorType))
			continue;
		if (!PinIsDirection(cur, dir))
			continue;
		if (!PinIsCategory(cur, category))
			continue;
		cur.Detach(pin);
		return true;
	}
	return false;
}

// Finds the pin's first medium that is neither null nor the standard one, as those two do not
// identify a particular hardware connection. medium is all zero when the result is false.
bool GetPinMedium(IPin *pin, KSPIN_MEDIUM &medium)
{
	medium = {};
	ComPtr<IKsPin> ksPin;
	KSMULTIPLE_ITEM *list = nullptr;
	if (FAILED(QueryAs(pin, IID_IKsPin, ksPin)) || FAILED(ksPin->KsQueryMediums(&list)) ||
	    !list)
		return false;

	/* The count comes from the driver: only mediums inside the block are read. */
	size_t room = list->Size >= sizeof(KSMULTIPLE_ITEM)
			  ? (list->Size - sizeof(KSMULTIPLE_ITEM)) / sizeof(KSPIN_MEDIUM)
			  : 0;
	// The smaller of the claimed count and the room wins: a block of 56 bytes less the 8-byte
	// header holds two mediums of 24 bytes, so a count of 5 is cut to 2.
	size_t count = list->Count < room ? list->Count : room;
	// The mediums follow directly after the KSMULTIPLE_ITEM header.
	const auto *mediums = reinterpret_cast<const KSPIN_MEDIUM *>(list + 1);
	bool found = false;
	for (size_t i = 0; i < count && !found; i++) {
		if (mediums[i].Set != GUID_NULL && mediums[i].Set != KSMEDIUMSETID_Standard) {
			medium = mediums[i];
			found = true;
		}
	}
	// The block belongs to the caller of KsQueryMediums; the chosen medium has been copied out by
	// now.
	CoTaskMemFree(list);
	return found;
}

// Compares only the one medium GetPinMedium picks for each pin. The direction is not checked, so
// an input pin can match as well as an output pin.
bool GetPinByMedium(IBaseFilter *filter, const KSPIN_MEDIUM &medium, IPin **pin)
{
	ComPtr<IEnumPins> pins;
	if (!filter || !pin || FAILED(filter->EnumPins(pins.Assign())))
		return false;
	ComPtr<IPin> cur;
	ULONG fetched = 0;
	while (pins->Next(1, cur.Assign(), &fetched) == S_OK && cur) {
		KSPIN_MEDIUM curMedium;
		if (GetPinMedium(cur, curMedium) && SameMedium(curMedium, medium)) {
			cur.Detach(pin);
			return true;
		}
	}
	return false;
}

// Binds the devices of the category one after another and returns the first with a matching pin.
bool GetFilterByMedium(const CLSID &category, const KSPIN_MEDIUM &medium, IBaseFilter **filter)
{
	ComPtr<ICreateDevEnum> deviceEnum;
	ComPtr<IEnumMoniker> enumMoniker;
	HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
				      IID_ICreateDevEnum, deviceEnum.AssignVoid());
	if (FAILED(hr)) {
		WarningHR(L"GetFilterByMedium: Failed to create device enum", hr);
		return false;
	}
	hr = deviceEnum->CreateClassEnumerator(category, enumMoniker.Assign(), 0);
	// An empty category gives S_FALSE and no enumerator, which a SUCCEEDED test would let through
	// to the loop.
	if (hr != S_OK) {
		WarningHR(L"GetFilterByMedium: Failed to create enum moniker", hr);
		return false;
	}
	ComPtr<IMoniker> moniker;
	ULONG fetched = 0;
	while (enumMoniker->Next(1, moniker.Assign(), &fetched) == S_OK && moniker) {
		if (GetFilterByMediumFromMoniker(moniker, medium, filter))
			return true;
	}
	return false;
}

// Connects each free output pin of upstream to the first free input pin of downstream that accepts
// it. True means at least one pair was connected, not that every output was. Both filters must
// already be in the graph.
bool DirectConnectFilters(IFilterGraph *graph, IBaseFilter *upstream, IBaseFilter *downstream)
{
	if (!graph || !upstream || !downstream)
		return false;
	ComPtr<IEnumPins> outPins;
	if (FAILED(upstream->EnumPins(outPins.Assign())))
		return false;
	bool connected = false;
	ComPtr<IPin> out;
	ULONG fetched = 0;
	while (outPins->Next(1, out.Assign(), &fetched) == S_OK && out) {
		if (!PinIsDirection(out, PINDIR_OUTPUT) || PinIsConnected(out))
			continue;
		// Each output needs a new enumerator to start again at the first input; inputs taken by an
		// earlier output are skipped as connected.
		ComPtr<IEnumPins> inPins;
		if (FAILED(downstream->EnumPins(inPins.Assign())))
			continue;
		ComPtr<IPin> in;
		while (inPins->Next(1, in.Assign(), &fetched) == S_OK && in) {
			if (!PinIsDirection(in, PINDIR_INPUT) || PinIsConnected(in))
				continue;
			// ConnectDirect puts no other filter in between, and the null type leaves the choice
			// of media type to the two pins.
			if (SUCCEEDED(graph->ConnectDirect(out, in, nullptr))) {
				connected = true;
				// Ends only the search for this output; the outer loop goes on with the next one.
				break;
			}
		}
	}
	return connected;
}

void RemoveAllFilters(IFilterGraph *graph)
{
	ComPtr<IEnumFilters> filters;
	ComPtr<IBaseFilter> filter;
	ULONG fetched = 0;
	// Removing a filter puts an existing enumerator out of step with the graph, so each turn makes
	// a new one and takes its first filter.
	while (SUCCEEDED(graph->EnumFilters(filters.Assign())) &&
	       filters->Next(1, filter.Assign(), &fetched) == S_OK && filter) {
		/* A filter the graph cannot remove would come first again forever. */
		if (FAILED(graph->RemoveFilter(filter)))
			break;
	}
}

// value changes only when the result is true. result, if given, receives the HRESULT of the read
// itself, which can be a success while a property that is not a string still gives false.
bool ReadPropertyString(IPropertyBag *bag, const wchar_t *name, std::wstring &value,
			HRESULT *result)
{
	VARIANT var;
	VariantInit(&var);
	HRESULT hr = bag->Read(name, &var, nullptr);
	if (result)
		*result = hr;
	bool ok = SUCCEEDED(hr) && var.vt == VT_BSTR && var.bstrVal;
	if (ok)
		value = var.bstrVal;
	// Frees the string held by the variant, so it has to come after the copy into value.
	VariantClear(&var);
	return ok;
}

void LogFilters(IFilterGraph *graph)
{
	ComPtr<IEnumFilters> filters;
	Debug(L"Loaded filters:");
	if (!graph || FAILED(graph->EnumFilters(filters.Assign())))
		return;
	ComPtr<IBaseFilter> filter;
	ULONG fetched = 0;
	while (filters->Next(1, filter.Assign(), &fetched) == S_OK && filter) {
		FILTER_INFO info = {};
		if (SUCCEEDED(filter->QueryFilterInfo(&info))) {
			Debug(L"\t%ls", info.achName);
			// QueryFilterInfo adds a reference to the graph, which would otherwise outlive its
			// owner.
			if (info.pGraph)
				info.pGraph->Release();
		}
	}
}

HRESULT DevicePathToInstanceId(const wchar_t *path, wchar_t *id, size_t length)
{
	if (!path || !id)
		return E_POINTER;
	if (!length)
		return E_INVALIDARG;
	std::wstring text = path;
	for (wchar_t &c : text)
		c = (wchar_t)towupper((wint_t)c);
	// Both accepted prefixes are 4 characters long, which the erase below relies on.
	if (text.compare(0, 4, L"\\\\?\\") != 0 && text.compare(0, 4, L"\\??\\") != 0)
		return E_FAIL;
	text.erase(0, 4);
	size_t last = text.rfind(L'#');
	if (last == std::wstring::npos)
		return E_FAIL;
	text.resize(last);
	for (wchar_t &c : text)
		if (c == L'#')
			c = L'\\';
	CopyCut(id, length, text);
	return S_OK;
}

// Opens the device in a temporary list and asks the configuration manager for its parent node.
// length counts characters, and every failure gives E_FAIL.
HRESULT GetParentDeviceId(const wchar_t *id, wchar_t *parent, size_t length)
{
	if (!id || !parent || !length)
		return E_FAIL;
	HDEVINFO list = SetupDiCreateDeviceInfoList(nullptr, nullptr);
	if (!list || list == INVALID_HANDLE_VALUE_DEVINFO)
		return E_FAIL;
	HRESULT hr = E_FAIL;
	SP_DEVINFO_DATA data = {};
	// SetupAPI checks this size and rejects the structure if it is not set.
	data.cbSize = sizeof(data);
	if (SetupDiOpenDeviceInfoW(list, id, nullptr, 0, &data)) {
		DEVINST parentNode = 0;
		if (CM_Get_Parent(&parentNode, data.DevInst, 0) == CR_SUCCESS &&
		    CM_Get_Device_IDW(parentNode, parent, (ULONG)length, 0) == CR_SUCCESS)
			hr = S_OK;
		SetupDiDeleteDeviceInfo(list, &data);
	}
	SetupDiDestroyDeviceInfoList(list);
	return hr;
}

// Searches the category for the device whose DevicePath equals path exactly, including case, and
// copies its FriendlyName, cut to length.
HRESULT GetFriendlyNameByPath(const CLSID &category, const wchar_t *path, wchar_t *name,
			      size_t length)
{
	if (!path || !name)
		return E_POINTER;
	if (!length)
		return E_INVALIDARG;
	ComPtr<ICreateDevEnum> deviceEnum;
	ComPtr<IEnumMoniker> enumMoniker;
	HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
				      IID_ICreateDevEnum, deviceEnum.AssignVoid());
	if (FAILED(hr))
		return hr;
	hr = deviceEnum->CreateClassEnumerator(category, enumMoniker.Assign(), 0);
	// S_FALSE for an empty category is a success code, so it is turned into E_FAIL and not passed
	// on.
	if (hr != S_OK)
		return E_FAIL;
	ComPtr<IMoniker> moniker;
	ULONG fetched = 0;
	while (enumMoniker->Next(1, moniker.Assign(), &fetched) == S_OK && moniker) {
		ComPtr<IPropertyBag> bag;
		if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag,
						  bag.AssignVoid())))
			continue;
		std::wstring devicePath;
		// Devices without a DevicePath property cannot match and are skipped.
		if (!ReadPropertyString(bag, L"DevicePath", devicePath) || devicePath != path)
			continue;
		std::wstring friendly;
		HRESULT read = E_FAIL;
		if (ReadPropertyString(bag, L"FriendlyName", friendly, &read))
			CopyCut(name, length, friendly);
		// The matching device ends the search even if its name could not be read; the caller then
		// gets the result of that read.
		return read;
	}
	return E_FAIL;
}

} // namespace DShow
