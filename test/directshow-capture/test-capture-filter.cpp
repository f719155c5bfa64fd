/* The capture sink filter's operations, one table per interface: the filter, its pin as
 * IPin and IMemInputPin, the pin and media type enumerators and the misc-flags object. */
#include "dshow-test.h"

#include "capture-filter.hpp"
#include "dshow-base.hpp"

#include <cstring>

using namespace dshow_test;
using DShow::CaptureFilter;
using DShow::CapturePinInfo;
using DShow::ComPtr;

namespace
{

const GUID yuy2 = DSHOW_FOURCC_GUID(DSHOW_FOURCC('Y', 'U', 'Y', '2'));
const GUID nv12 = DSHOW_FOURCC_GUID(DSHOW_FOURCC('N', 'V', '1', '2'));

class CaptureFilterTest : public DShowTest
{
      protected:
	void SetUp() override
	{
		DShowTest::SetUp();
		CapturePinInfo info;
		info.callback = [this](IMediaSample *sample) { received.push_back(sample); };
		info.expectedMajorType = MEDIATYPE_Video;
		info.expectedSubType = yuy2;
		filter = new CaptureFilter(info);
		ASSERT_EQ(filter->FindPin(L"Capture Pin", pin.Assign()), S_OK);
		ASSERT_EQ(QueryAs(pin.Get(), IID_IMemInputPin, input), S_OK);

		dshow_script::Script script;
		script.devices = {VideoDevice(
		    L"Cam", L"cam", {CapturePin(L"Capture", {VideoType("YUY2", 640, 480)})})};
		dshow_script::set(script);
		device = DeviceFilter(L"Cam");
		ASSERT_TRUE(DShow::GetPinByName(device, PINDIR_OUTPUT, nullptr, upstream.Assign()));
	}
	void TearDown() override
	{
		pin->Disconnect();
		input.Clear();
		pin.Clear();
		filter.Clear();
		upstream.Clear();
		device.Clear();
		DShowTest::TearDown();
	}

	std::vector<IMediaSample *> received;
	ComPtr<CaptureFilter> filter;
	ComPtr<IPin> pin;
	ComPtr<IMemInputPin> input;
	ComPtr<IBaseFilter> device;
	ComPtr<IPin> upstream;
};

/* A video media type over its own VideoInfo block. */
struct TestType {
	TestType(const GUID &major, const GUID &subtype, int width, int height, bool block = true)
	{
		memset(&mt, 0, sizeof(mt));
		memset(&vih, 0, sizeof(vih));
		vih.bmiHeader.biWidth = width;
		vih.bmiHeader.biHeight = height;
		mt.majortype = major;
		mt.subtype = subtype;
		mt.formattype = FORMAT_VideoInfo;
		if (block) {
			mt.cbFormat = sizeof(vih);
			mt.pbFormat = reinterpret_cast<BYTE *>(&vih);
		}
	}
	AM_MEDIA_TYPE mt;
	VIDEOINFOHEADER vih;
};

/* Samples from the stand-in's standard allocator. */
class SamplePool
{
      public:
	SamplePool()
	{
		CoCreateInstance(CLSID_MemoryAllocator, nullptr, 0, IID_IMemAllocator,
				 allocator.AssignVoid());
		ALLOCATOR_PROPERTIES want = {4, 64, 1, 0}, got;
		allocator->SetProperties(&want, &got);
		allocator->Commit();
	}
	~SamplePool() { allocator->Decommit(); }
	ComPtr<IMediaSample> Get()
	{
		ComPtr<IMediaSample> sample;
		allocator->GetBuffer(sample.Assign(), nullptr, nullptr, 0);
		return sample;
	}
	ComPtr<IMemAllocator> allocator;
};

} // namespace

TEST_F(CaptureFilterTest, FilterInterfacesAndReferences)
{
	struct {
		IID iid;
		HRESULT hr;
	} cases[] = {{IID_IUnknown, S_OK},      {IID_IPersist, S_OK},
		     {IID_IMediaFilter, S_OK},  {IID_IBaseFilter, S_OK},
		     {IID_IPin, E_NOINTERFACE}, {IID_IMemInputPin, E_NOINTERFACE}};
	for (const auto &c : cases) {
		void *out = reinterpret_cast<void *>(1);
		EXPECT_EQ(filter->QueryInterface(c.iid, &out), c.hr) << c.iid;
		if (c.hr == S_OK) {
			EXPECT_EQ(out, static_cast<IBaseFilter *>(filter.Get()));
			static_cast<IUnknown *>(out)->Release();
		} else {
			EXPECT_EQ(out, nullptr);
		}
	}

	ComPtr<IAMFilterMiscFlags> flags;
	ASSERT_EQ(QueryAs(filter.Get(), IID_IAMFilterMiscFlags, flags), S_OK);
	EXPECT_EQ(flags->GetMiscFlags(), (ULONG)AM_FILTER_MISC_FLAGS_IS_RENDERER);
	void *out = nullptr;
	EXPECT_EQ(flags->QueryInterface(IID_IAMFilterMiscFlags, &out), E_NOINTERFACE);
	EXPECT_EQ(flags->QueryInterface(IID_IUnknown, &out), S_OK);
	static_cast<IUnknown *>(out)->Release();

	/* The count starts at 0: the creator's first reference makes it 1. */
	CapturePinInfo info;
	info.callback = [](IMediaSample *) {};
	auto *fresh = new CaptureFilter(info);
	EXPECT_EQ(fresh->AddRef(), 1u);
	EXPECT_EQ(fresh->AddRef(), 2u);
	EXPECT_EQ(fresh->Release(), 1u);
	EXPECT_EQ(fresh->Release(), 0u);
}

TEST_F(CaptureFilterTest, FilterOperations)
{
	CLSID id;
	EXPECT_EQ(filter->GetClassID(&id), E_NOTIMPL);
	EXPECT_EQ(filter->QueryVendorInfo(nullptr), E_NOTIMPL);
	EXPECT_EQ(filter->SetSyncSource(nullptr), S_OK);
	IReferenceClock *clock = reinterpret_cast<IReferenceClock *>(1);
	EXPECT_EQ(filter->GetSyncSource(&clock), S_OK);
	EXPECT_EQ(clock, nullptr);

	struct {
		HRESULT (CaptureFilter::*change)();
		FILTER_STATE state;
	} changes[] = {{&CaptureFilter::Pause, State_Paused},
		       {&CaptureFilter::Stop, State_Stopped}};
	FILTER_STATE state;
	ASSERT_EQ(filter->GetState(0, &state), S_OK);
	EXPECT_EQ(state, State_Stopped);
	for (const auto &c : changes) {
		EXPECT_EQ((filter.Get()->*c.change)(), S_OK);
		filter->GetState(1000, &state);
		EXPECT_EQ(state, c.state);
	}
	EXPECT_EQ(filter->Run(12345), S_OK);
	filter->GetState(0, &state);
	EXPECT_EQ(state, State_Running);

	ComPtr<IPin> found;
	EXPECT_EQ(filter->FindPin(nullptr, found.Assign()), E_POINTER);
	EXPECT_EQ(filter->FindPin(L"Capture Pin", nullptr), E_POINTER);
	EXPECT_EQ(filter->FindPin(L"capture pin", found.Assign()), VFW_E_NOT_FOUND);
	EXPECT_EQ(found.Get(), nullptr);
	EXPECT_EQ(filter->FindPin(L"Capture Pin", found.Assign()), S_OK);
	EXPECT_EQ(found.Get(), pin.Get());

	FILTER_INFO info;
	ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
	EXPECT_STREQ(info.achName, L"Capture Filter");
	EXPECT_EQ(info.pGraph, nullptr);

	ComPtr<IFilterGraph> graph;
	ASSERT_EQ(
	    CoCreateInstance(CLSID_FilterGraph, nullptr, 0, IID_IFilterGraph, graph.AssignVoid()),
	    S_OK);
	EXPECT_EQ(filter->JoinFilterGraph(graph, L"ignored"), S_OK);
	EXPECT_EQ(filter->JoinFilterGraph(graph, nullptr), S_OK);
	ASSERT_EQ(filter->QueryFilterInfo(&info), S_OK);
	EXPECT_EQ(info.pGraph, graph.Get());
	EXPECT_STREQ(info.achName, L"Capture Filter");
	info.pGraph->Release();
	/* The filter holds the graph until it leaves it. */
	EXPECT_EQ(graph->AddRef(), 3u);
	graph->Release();
	EXPECT_EQ(filter->JoinFilterGraph(nullptr, nullptr), S_OK);
	EXPECT_EQ(graph->AddRef(), 2u);
	graph->Release();
}

TEST_F(CaptureFilterTest, PinInterfaces)
{
	void *out = nullptr;
	ASSERT_EQ(pin->QueryInterface(IID_IUnknown, &out), S_OK);
	EXPECT_EQ(out, pin.Get());
	static_cast<IUnknown *>(out)->Release();
	ASSERT_EQ(pin->QueryInterface(IID_IMemInputPin, &out), S_OK);
	EXPECT_EQ(out, input.Get());
	static_cast<IUnknown *>(out)->Release();
	ASSERT_EQ(input->QueryInterface(IID_IPin, &out), S_OK);
	EXPECT_EQ(out, pin.Get());
	static_cast<IUnknown *>(out)->Release();
	EXPECT_EQ(pin->QueryInterface(IID_IBaseFilter, &out), E_NOINTERFACE);
	EXPECT_EQ(out, nullptr);

	PIN_INFO info;
	ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
	EXPECT_EQ(info.pFilter, static_cast<IBaseFilter *>(filter.Get()));
	EXPECT_EQ(info.dir, PINDIR_INPUT);
	EXPECT_STREQ(info.achName, L"Video Capture");
	info.pFilter->Release();

	CapturePinInfo audioInfo;
	audioInfo.callback = [](IMediaSample *) {};
	audioInfo.expectedMajorType = MEDIATYPE_Audio;
	ComPtr<CaptureFilter> audio = new CaptureFilter(audioInfo);
	ComPtr<IPin> audioPin;
	audio->FindPin(L"Capture Pin", audioPin.Assign());
	ASSERT_EQ(audioPin->QueryPinInfo(&info), S_OK);
	EXPECT_STREQ(info.achName, L"Audio Capture");
	info.pFilter->Release();

	PIN_DIRECTION dir;
	EXPECT_EQ(pin->QueryDirection(&dir), S_OK);
	EXPECT_EQ(dir, PINDIR_INPUT);
	wchar_t *id = nullptr;
	ASSERT_EQ(pin->QueryId(&id), S_OK);
	EXPECT_STREQ(id, L"Capture Pin");
	CoTaskMemFree(id);
	dshow_script::fail("CoTaskMemAlloc", E_OUTOFMEMORY, 1);
	EXPECT_EQ(pin->QueryId(&id), E_OUTOFMEMORY);
	dshow_script::clear_failures();

	EXPECT_EQ(pin->QueryInternalConnections(nullptr, nullptr), E_NOTIMPL);
	EXPECT_EQ(pin->EndOfStream(), S_OK);
	EXPECT_EQ(pin->NewSegment(0, 1, 1.0), S_OK);
	IMemAllocator *allocator = nullptr;
	EXPECT_EQ(input->GetAllocator(&allocator), VFW_E_NO_ALLOCATOR);
	EXPECT_EQ(input->NotifyAllocator(nullptr, TRUE), S_OK);
	EXPECT_EQ(input->GetAllocatorRequirements(nullptr), E_NOTIMPL);
	EXPECT_EQ(input->ReceiveCanBlock(), S_FALSE);
}

TEST_F(CaptureFilterTest, ConnectAnswersWithoutConnecting)
{
	TestType good(MEDIATYPE_Video, yuy2, 640, 480);
	TestType noBlock(MEDIATYPE_Video, nv12, 640, 480, false);
	TestType nullMajor(GUID_NULL, nv12, 0, 0);
	TestType audio(MEDIATYPE_Audio, yuy2, 640, 480);
	TestType otherSub(MEDIATYPE_Video, nv12, 640, 480);
	TestType zeroHeight(MEDIATYPE_Video, yuy2, 640, 0);
	TestType zeroWidth(MEDIATYPE_Video, yuy2, 0, 480);
	TestType shortBlock(MEDIATYPE_Video, yuy2, 640, 480);
	shortBlock.mt.cbFormat = 40;
	struct {
		const AM_MEDIA_TYPE *type;
		HRESULT hr;
	} cases[] = {
	    {nullptr, S_OK},           {&good.mt, S_OK},         {&noBlock.mt, S_OK},
	    {&nullMajor.mt, S_OK},     {&audio.mt, S_FALSE},     {&otherSub.mt, S_FALSE},
	    {&zeroHeight.mt, S_FALSE}, {&zeroWidth.mt, S_FALSE}, {&shortBlock.mt, S_FALSE}};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		EXPECT_EQ(pin->Connect(upstream, cases[i].type), cases[i].hr) << i;
	ComPtr<IPin> peer;
	EXPECT_EQ(pin->ConnectedTo(peer.Assign()), VFW_E_NOT_CONNECTED);

	filter->Run(0);
	EXPECT_EQ(pin->Connect(upstream, &good.mt), VFW_E_NOT_STOPPED);
	filter->Pause();
	EXPECT_EQ(pin->Connect(upstream, &good.mt), S_OK);
	filter->Stop();
	ASSERT_EQ(pin->ReceiveConnection(upstream, &good.mt), S_OK);
	EXPECT_EQ(pin->Connect(upstream, &good.mt), VFW_E_ALREADY_CONNECTED);
}

TEST_F(CaptureFilterTest, ReceiveConnectionAndTheConnectionType)
{
	TestType good(MEDIATYPE_Video, yuy2, 640, 480);
	TestType zeroHeight(MEDIATYPE_Video, yuy2, 640, 0);
	filter->Pause();
	EXPECT_EQ(pin->ReceiveConnection(upstream, &good.mt), VFW_E_NOT_STOPPED);
	filter->Stop();
	EXPECT_EQ(pin->ReceiveConnection(nullptr, &good.mt), E_POINTER);
	EXPECT_EQ(pin->ReceiveConnection(upstream, nullptr), E_POINTER);
	EXPECT_EQ(pin->ReceiveConnection(upstream, &zeroHeight.mt), VFW_E_TYPE_NOT_ACCEPTED);

	AM_MEDIA_TYPE mt = {};
	EXPECT_EQ(pin->ConnectionMediaType(&mt), VFW_E_NOT_CONNECTED);
	ASSERT_EQ(pin->ReceiveConnection(upstream, &good.mt), S_OK);
	EXPECT_EQ(pin->ReceiveConnection(upstream, &good.mt), VFW_E_ALREADY_CONNECTED);

	ComPtr<IPin> peer;
	ASSERT_EQ(pin->ConnectedTo(peer.Assign()), S_OK);
	EXPECT_EQ(peer.Get(), upstream.Get());
	ASSERT_EQ(pin->ConnectionMediaType(&mt), S_OK);
	EXPECT_EQ(mt.subtype, yuy2);
	ASSERT_EQ(mt.cbFormat, sizeof(VIDEOINFOHEADER));
	EXPECT_NE(mt.pbFormat, good.mt.pbFormat);
	EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(mt.pbFormat)->bmiHeader.biWidth, 640);
	DShow::FreeMediaType(mt);

	/* QueryAccept of a connected pin takes the accepted type as the connection's. */
	TestType bigger(MEDIATYPE_Video, yuy2, 1280, 720);
	filter->Run(0);
	EXPECT_EQ(pin->QueryAccept(&bigger.mt), S_OK);
	ASSERT_EQ(pin->ConnectionMediaType(&mt), S_OK);
	EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER *>(mt.pbFormat)->bmiHeader.biWidth, 1280);
	DShow::FreeMediaType(mt);
	EXPECT_EQ(pin->QueryAccept(&zeroHeight.mt), S_FALSE);
	filter->Stop();

	EXPECT_EQ(pin->Disconnect(), S_OK);
	EXPECT_EQ(pin->Disconnect(), S_FALSE);
	EXPECT_EQ(pin->ConnectedTo(peer.Assign()), VFW_E_NOT_CONNECTED);
	EXPECT_EQ(peer.Get(), nullptr);
}

TEST_F(CaptureFilterTest, QueryAcceptRules)
{
	TestType noBlock(MEDIATYPE_Video, nv12, 0, 0, false);
	TestType otherSub(MEDIATYPE_Video, nv12, 640, 480);
	TestType audio(MEDIATYPE_Audio, yuy2, 640, 480);
	TestType shortBlock(MEDIATYPE_Video, yuy2, 640, 480);
	shortBlock.mt.cbFormat = sizeof(VIDEOINFOHEADER) - 1;
	TestType wave(MEDIATYPE_Video, yuy2, 640, 480);
	wave.mt.formattype = FORMAT_WaveFormatEx;
	struct {
		const AM_MEDIA_TYPE *type;
		HRESULT hr;
	} cases[] = {{&noBlock.mt, S_OK},
		     {&otherSub.mt, S_FALSE},
		     {&audio.mt, S_FALSE},
		     {&shortBlock.mt, S_FALSE},
		     {&wave.mt, S_FALSE}};
	for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++)
		EXPECT_EQ(pin->QueryAccept(cases[i].type), cases[i].hr) << i;

	/* An audio pin looks at no bitmap. */
	CapturePinInfo info;
	info.callback = [](IMediaSample *) {};
	info.expectedMajorType = MEDIATYPE_Audio;
	info.expectedSubType = yuy2;
	ComPtr<CaptureFilter> audioFilter = new CaptureFilter(info);
	ComPtr<IPin> audioPin;
	audioFilter->FindPin(L"Capture Pin", audioPin.Assign());
	TestType noBitmap(MEDIATYPE_Audio, yuy2, 0, 0);
	EXPECT_EQ(audioPin->QueryAccept(&noBitmap.mt), S_OK);
}

TEST_F(CaptureFilterTest, Enumerators)
{
	ComPtr<IEnumPins> pins;
	ASSERT_EQ(filter->EnumPins(pins.Assign()), S_OK);
	IPin *got[2] = {};
	ULONG fetched = 9;
	EXPECT_EQ(pins->Next(1, got, &fetched), S_OK);
	EXPECT_EQ(fetched, 1u);
	EXPECT_EQ(got[0], pin.Get());
	got[0]->Release();
	EXPECT_EQ(pins->Next(1, got, &fetched), S_FALSE);
	EXPECT_EQ(fetched, 0u);
	pins->Reset();
	EXPECT_EQ(pins->Next(2, got, &fetched), S_FALSE);
	EXPECT_EQ(fetched, 1u);
	got[0]->Release();
	ComPtr<IEnumPins> clone;
	ASSERT_EQ(pins->Clone(clone.Assign()), S_OK);
	EXPECT_EQ(clone->Next(1, got, nullptr), S_FALSE);
	pins->Reset();
	EXPECT_EQ(pins->Skip(1), S_OK);
	pins->Reset();
	EXPECT_EQ(pins->Skip(2), S_FALSE);

	/* An unconnected pin offers its expected major type only. */
	ComPtr<IEnumMediaTypes> types;
	ASSERT_EQ(pin->EnumMediaTypes(types.Assign()), S_OK);
	AM_MEDIA_TYPE *mt = nullptr;
	ASSERT_EQ(types->Next(1, &mt, &fetched), S_OK);
	EXPECT_EQ(fetched, 1u);
	EXPECT_EQ(mt->majortype, MEDIATYPE_Video);
	EXPECT_EQ(mt->subtype, GUID_NULL);
	EXPECT_EQ(mt->cbFormat, 0u);
	DShow::DeleteMediaType(mt);
	EXPECT_EQ(types->Next(1, &mt, &fetched), S_FALSE);
	EXPECT_EQ(fetched, 0u);
	ComPtr<IEnumMediaTypes> typesClone;
	ASSERT_EQ(types->Clone(typesClone.Assign()), S_OK);
	ASSERT_EQ(typesClone->Next(1, &mt, nullptr), S_OK); /* a clone starts at 0 */
	DShow::DeleteMediaType(mt);
	EXPECT_EQ(types->Skip(1), S_FALSE);
	types->Reset();
	EXPECT_EQ(types->Skip(1), S_OK);
	types->Reset();
	dshow_script::fail("CoTaskMemAlloc", E_OUTOFMEMORY, 1);
	EXPECT_EQ(types->Next(1, &mt, &fetched), S_FALSE);
	EXPECT_EQ(fetched, 0u);
	dshow_script::clear_failures();
	EXPECT_EQ(types->Next(1, &mt, &fetched), S_OK);
	DShow::DeleteMediaType(mt);

	void *out = nullptr;
	EXPECT_EQ(pins->QueryInterface(IID_IEnumMediaTypes, &out), E_NOINTERFACE);
	EXPECT_EQ(types->QueryInterface(IID_IEnumPins, &out), E_NOINTERFACE);
	ASSERT_EQ(types->QueryInterface(IID_IEnumMediaTypes, &out), S_OK);
	static_cast<IUnknown *>(out)->Release();
}

TEST_F(CaptureFilterTest, ReceiveHandsSamplesOverUnlessFlushing)
{
	SamplePool pool;
	ComPtr<IMediaSample> a = pool.Get(), b = pool.Get();
	EXPECT_EQ(input->Receive(nullptr), S_OK);
	EXPECT_TRUE(received.empty());
	EXPECT_EQ(input->Receive(a), S_OK);
	ASSERT_EQ(received.size(), 1u);
	EXPECT_EQ(received[0], a.Get());

	EXPECT_EQ(pin->BeginFlush(), S_OK);
	EXPECT_EQ(input->Receive(a), S_FALSE);
	IMediaSample *batch[3] = {a, nullptr, b};
	LONG processed = -1;
	EXPECT_EQ(input->ReceiveMultiple(batch, 3, &processed), S_FALSE);
	EXPECT_EQ(received.size(), 1u);
	EXPECT_EQ(pin->EndFlush(), S_OK);

	EXPECT_EQ(input->ReceiveMultiple(batch, 3, &processed), S_OK);
	EXPECT_EQ(processed, 3);
	ASSERT_EQ(received.size(), 3u);
	EXPECT_EQ(received[1], a.Get());
	EXPECT_EQ(received[2], b.Get());
}
