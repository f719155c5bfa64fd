/* The system device enumerator: one moniker per scripted device of a category, each with
 * its property bag ("FriendlyName", "DevicePath", "WaveInId") and its device filter. */
#include "internal.h"

#include <vector>

namespace
{

using DevicePtr = std::shared_ptr<const dshow_script::Device>;

class PropertyBag : public ComObject<IPropertyBag, IID_IPropertyBag>
{
      public:
	explicit PropertyBag(DevicePtr device) : device_(std::move(device)) {}

	// Properties the script left out and unknown names alike end in E_FAIL. The old content of
	// value is overwritten without being freed, so a caller that reuses a VARIANT must clear it
	// first.
	HRESULT Read(const wchar_t *name, VARIANT *value, IErrorLog *) override
	{
		if (!name || !value)
			return E_POINTER;
		HRESULT hr = dshow::injected("Read");
		if (FAILED(hr))
			return hr;
		std::wstring key = name;
		if (key == L"FriendlyName" && device_->has_name)
			return set_string(value, device_->name);
		if (key == L"DevicePath" && device_->has_path)
			return set_string(value, device_->path);
		// A negative id means the device has no wave input; 0 is a valid id and is reported as
		// VT_I4 with lVal 0.
		if (key == L"WaveInId" && device_->wave_in_id >= 0) {
			value->vt = VT_I4;
			value->lVal = device_->wave_in_id;
			return S_OK;
		}
		return E_FAIL;
	}
	HRESULT Write(const wchar_t *, VARIANT *) override { return E_NOTIMPL; }

      private:
	static HRESULT set_string(VARIANT *value, const std::wstring &text)
	{
		// The string is a fresh copy that the caller frees. If the allocation fails, value still
		// says VT_BSTR but holds a null pointer.
		value->vt = VT_BSTR;
		value->bstrVal = SysAllocString(text.c_str());
		return value->bstrVal ? S_OK : E_OUTOFMEMORY;
	}

	DevicePtr device_;
};

class Moniker : public ComObject<IMoniker, IID_IMoniker>
{
      public:
	explicit Moniker(DevicePtr device) : device_(std::move(device)) {}

	HRESULT BindToObject(IBindCtx *, IMoniker *, REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		HRESULT hr = dshow::injected("BindToObject");
		if (FAILED(hr))
			return hr;
		// Lets a scripted device be listed, with a readable property bag, while its filter cannot
		// be created.
		if (device_->bind_fails)
			return E_FAIL;
		return dshow::create_device_filter(device_, iid, out);
	}
	HRESULT BindToStorage(IBindCtx *, IMoniker *, REFIID iid, void **out) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		HRESULT hr = dshow::injected("BindToStorage");
		if (FAILED(hr))
			return hr;
		if (iid != IID_IPropertyBag)
			return E_NOINTERFACE;
		*out = static_cast<IPropertyBag *>(new PropertyBag(device_));
		return S_OK;
	}

      private:
	DevicePtr device_;
};

/* The devices of one category, as monikers. */
struct MonikerList {
	std::vector<DevicePtr> devices;
	size_t size() const { return devices.size(); }
	// Makes a new object on each call, so asking twice for one index yields two monikers that
	// share the device.
	IMoniker *item(size_t i) const { return new Moniker(devices[i]); }
};
using EnumMoniker = dshow::ListEnumerator<IEnumMoniker, IID_IEnumMoniker, IMoniker, MonikerList>;

class DeviceEnumerator : public ComObject<ICreateDevEnum, IID_ICreateDevEnum>
{
      public:
	HRESULT CreateClassEnumerator(REFCLSID category, IEnumMoniker **out, DWORD) override
	{
		if (!out)
			return E_POINTER;
		*out = nullptr;
		HRESULT hr = dshow::injected("CreateClassEnumerator");
		if (FAILED(hr))
			return hr;
		auto script = dshow::current_script();
		// Each pointer addresses one device inside the script but shares ownership of the whole
		// script, so monikers and property bags stay valid however long they outlive this call.
		std::vector<DevicePtr> devices;
		for (const dshow_script::Device &device : script->devices) {
			// A device with a class id of its own is left out even when its category matches: of
			// two devices in the category, one with a clsid, only the other gets a moniker.
			if (device.category == category && device.clsid == GUID_NULL)
				devices.emplace_back(script, &device);
		}
		// S_FALSE passes SUCCEEDED, so callers must test for S_OK or a non-null pointer before
		// using the enumerator.
		if (devices.empty())
			return S_FALSE;
		*out = new EnumMoniker(MonikerList{std::move(devices)});
		return S_OK;
	}
};

} // namespace

namespace dshow
{

HRESULT create_device_enumerator(REFIID iid, void **out)
{
	log_once();
	auto *e = new DeviceEnumerator;
	HRESULT hr = e->QueryInterface(iid, out);
	e->Release();
	return hr;
}

} // namespace dshow
