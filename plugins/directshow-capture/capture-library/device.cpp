/* Device, the public capture device: one HDevice made and remade around the owner's
 * calls, and the property pages of its filters and crossbars. */
#include "hdevice.hpp"
#include "log.hpp"

namespace DShow
{

// context is set here and replaced at once wherever it is deleted before the destructor, so the
// other methods use it without a null check. Without InitGraph::True the HDevice has no graph
// until ResetGraph.
Device::Device(InitGraph initialize) : context(new HDevice)
{
	if (initialize == InitGraph::True)
		context->CreateGraph();
}

Device::~Device()
{
	delete context;
}

// Configurations and filters belong to the HDevice and go with it, so the owner has to configure
// and connect again. If CreateGraph fails, context is still a valid HDevice.
bool Device::ResetGraph()
{
	/* The old graph goes first: its devices are free before the new one looks. */
	delete context;
	context = new HDevice;
	return context->CreateGraph();
}

void Device::ShutdownGraph()
{
	delete context;
	// An HDevice without a graph takes the old one's place, so later calls still have an object to
	// go to.
	context = new HDevice;
}

bool Device::SetVideoConfig(VideoConfig *config)
{
	return context->SetVideoConfig(config);
}

bool Device::SetAudioConfig(AudioConfig *config)
{
	return context->SetAudioConfig(config);
}

bool Device::ConnectFilters()
{
	return context->ConnectFilters();
}

Result Device::Start()
{
	return context->Start();
}

void Device::OpenDialog(HWND hwnd, DialogType type) const
{
	context->OpenDialog(hwnd, type);
}

// Chooses the object first, then shows its property pages. A missing filter leaves target empty
// and ends in the common warning; a failed crossbar search warns and returns on its own.
void HDevice::OpenDialog(HWND hwnd, DialogType type) const
{
	ComPtr<IUnknown> target;
	switch (type) {
	case DialogType::VideoProperties:
		target = videoFilter.Get();
		break;
	case DialogType::AudioProperties:
		target = audioFilter.Get();
		break;
	case DialogType::Crossbar:
	case DialogType::Crossbar2: {
		if (!builder || !videoFilter)
			break;
		ComPtr<IAMCrossbar> crossbar;
		HRESULT hr = builder->FindInterface(nullptr, nullptr, videoFilter, IID_IAMCrossbar,
						    crossbar.AssignVoid());
		if (FAILED(hr)) {
			WarningHR(L"Failed to find crossbar", hr);
			return;
		}
		if (type == DialogType::Crossbar2) {
			ComPtr<IBaseFilter> filter;
			ComPtr<IAMCrossbar> upstream;
			// The second crossbar is searched for upstream of the first one's filter, since a
			// search from the video filter would find the first again.
			QueryAs(crossbar.Get(), IID_IBaseFilter, filter);
			// E_NOINTERFACE stands for a crossbar without a filter interface, so both failures
			// share one warning.
			hr = filter ? builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, filter,
							     IID_IAMCrossbar, upstream.AssignVoid())
				    : E_NOINTERFACE;
			if (FAILED(hr)) {
				WarningHR(L"Failed to find crossbar2", hr);
				return;
			}
			crossbar = upstream;
		}
		target = crossbar.Get();
		break;
	}
	}

	if (!target) {
		Warning(L"Could not find filter to open dialog type: %d with", (int)type);
		return;
	}

	ComPtr<ISpecifyPropertyPages> pages;
	CAUUID cauuid = {};
	// An object without property pages is no error: nothing is shown.
	if (SUCCEEDED(QueryAs(target.Get(), IID_ISpecifyPropertyPages, pages)) &&
	    SUCCEEDED(pages->GetPages(&cauuid))) {
		if (cauuid.cElems > 0) {
			IUnknown *object = target.Get();
			// The frame is modal, so the call returns when the user closes it; target holds the
			// object until then.
			OleCreatePropertyFrame(hwnd, 0, 0, nullptr, 1, &object, cauuid.cElems,
					       cauuid.pElems, 0, 0, nullptr);
		}
		// GetPages allocates the array and the caller frees it, also when it has no elements.
		// CoTaskMemFree accepts null.
		CoTaskMemFree(cauuid.pElems);
	}
}

} // namespace DShow
