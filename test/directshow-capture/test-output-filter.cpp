/* The output source filter: its one media type, stream configuration, pin category and
 * interfaces, and the connection to a capture sink with the allocator it negotiates,
 * commit at pause, flush at stop and frames sent downstream. */
#include "dshow-test.h"

#include "capture-filter.hpp"
#include "output-filter.hpp"

#include <cstring>

using namespace dshow_test;
using DShow::ComPtr;
using DShow::OutputFilter;
using DShow::VideoFormat;

namespace
{

const GUID yv12 = DSHOW_FOURCC_GUID(DSHOW_FOURCC('Y', 'V', '1', '2'));

// Reads the format block in place and checks neither its type nor its size. The reference points
// into type, so it must not be used after DeleteMediaType has freed that type.
const VIDEOINFOHEADER &Vih(const AM_MEDIA_TYPE *type)
{
	return *reinterpret_cast<const VIDEOINFOHEADER *>(type->pbFormat);
}

/* A sink pin that counts the flushes it gets. */
class FlushCountingPin : public DShow::CapturePin
{
      public:
	using CapturePin::CapturePin;
	HRESULT BeginFlush() override
	{
		begins++;
		return CapturePin::BeginFlush();
	}
	HRESULT EndFlush() override
	{
		ends++;
		return CapturePin::EndFlush();
	}
	int begins = 0, ends = 0;
};

/* An output filter with a name of its own, for the name field's limit. */
class NamedOutputFilter : public OutputFilter
{
      public:
	using OutputFilter::OutputFilter;
	const wchar_t *FilterName() const override { return name.c_str(); }
	std::wstring name = std::wstring(200, L'n');
};

class OutputFilterTest : public DShowTest
{
      protected:
	void SetUp() override
	{
		DShowTest::SetUp();
		// 720p YV12 at 12 bits a pixel is 1280 * 720 * 12 / 8 = 1382400 bytes a frame, the size
		// the tests expect of buffers and samples. The interval is in units of 100 ns, so 333333
		// is about 30 frames a second.
		filter = new OutputFilter(VideoFormat::YV12, 1280, 720, 333333);
		ASSERT_EQ(filter->FindPin(L"Output Pin", pin.Assign()), S_OK);
		DShow::CapturePinInfo info;
		// The bytes are copied because the pointer belongs to the sample, whose buffer can be
		// reused once it is released. The tests read received straight after Send with no lock or
		// wait, so they count on the sink calling this before Send returns.
		info.callback = [this](IMediaSample *sample) {
			BYTE *data = nullptr;
			sample->GetPointer(&data);
			Received r;
			r.bytes.assign(data, data + sample->GetActualDataLength());
			sample->GetTime(&r.start, &r.stop);
			received.push_back(r);
		};
		info.expectedMajorType = MEDIATYPE_Video;
		info.expectedSubType = yv12;
		sink = new DShow::CaptureFilter(info);
		// This pin is made directly, with the sink as its filter, and the tests connect to it
		// instead of asking the sink for a pin. That puts the flush counters in the path.
		sinkPin = new FlushCountingPin(sink, info);
	}
	void TearDown() override
	{
		// Connected pins hold references to each other, so both ends are disconnected before the
		// pointers are cleared; otherwise the pair would keep itself alive.
		pin->Disconnect();
		sinkPin->Disconnect();
		pin.Clear();
		filter.Clear();
		sinkPin.Clear();
		sink.Clear();
		DShowTest::TearDown();
	}

	struct Received {
		std::vector<uint8_t> bytes;
		REFERENCE_TIME start = 0, stop = 0;
	};
	std::vector<Received> received;
	ComPtr<OutputFilter> filter;
	ComPtr<IPin> pin;
	ComPtr<DShow::CaptureFilter> sink;
	ComPtr<FlushCountingPin> sinkPin;
};

} // namespace

TEST_F(OutputFilterTest, OffersOneRawVideoTypeBuiltFromFormatSizeAndInterval)
{
	// Image sizes are width * height * bits / 8, so 320 * 240 * 16 / 8 = 153600 for YUY2. YV12 and
	// I420 have the same bit count but differ in the plane count they report, 2 against 3.
	struct {
		VideoFormat format;
		int width, height;
		long long interval;
		ULONG imageSize;
		WORD planes, bits;
		DWORD fourcc;
	} cases[] = {
	    {VideoFormat::YV12, 1280, 720, 333333, 1382400, 2, 12, DSHOW_FOURCC('Y', 'V', '1', '2')},
	    {VideoFormat::I420, 640, 480, 400000, 460800, 3, 12, DSHOW_FOURCC('I', '4', '2', '0')},
	    {VideoFormat::YUY2, 320, 240, 166833, 153600, 1, 16, DSHOW_FOURCC('Y', 'U', 'Y', '2')},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.imageSize);
		ComPtr<OutputFilter> f = new OutputFilter(c.format, c.width, c.height, c.interval);
		IAMStreamConfig *config = nullptr;
		ASSERT_EQ(f->GetPin()->QueryInterface(IID_IAMStreamConfig, (void **)&config), S_OK);
		AM_MEDIA_TYPE *type = nullptr;
		ASSERT_EQ(config->GetFormat(&type), S_OK);
		EXPECT_EQ(type->majortype, MEDIATYPE_Video);
		EXPECT_EQ(type->formattype, FORMAT_VideoInfo);
		// The size of VIDEOINFOHEADER: two 16-byte rectangles, two 4-byte rates, the 8-byte frame
		// time and the 40-byte bitmap header.
		EXPECT_EQ(type->cbFormat, 88u);
		EXPECT_EQ(type->lSampleSize, c.imageSize);
		EXPECT_TRUE(type->bFixedSizeSamples);
		EXPECT_FALSE(type->bTemporalCompression);
		const VIDEOINFOHEADER &vih = Vih(type);
		// The division comes before the * 8, so the rate is first cut to whole bytes a second:
		// 1382400 * 10000000 / 333333 = 41472041, times 8 = 331776328. The product needs 64 bits,
		// hence the cast.
		EXPECT_EQ(vih.dwBitRate,
			  (DWORD)((long long)c.imageSize * 10000000LL / c.interval * 8));
		EXPECT_EQ(vih.AvgTimePerFrame, c.interval);
		EXPECT_EQ(vih.rcSource.right, c.width);
		EXPECT_EQ(vih.rcTarget.bottom, c.height);
		EXPECT_EQ(vih.bmiHeader.biSize, 40u);
		EXPECT_EQ(vih.bmiHeader.biHeight, c.height);
		EXPECT_EQ(vih.bmiHeader.biPlanes, c.planes);
		EXPECT_EQ(vih.bmiHeader.biBitCount, c.bits);
		EXPECT_EQ(vih.bmiHeader.biCompression, c.fourcc);
		EXPECT_EQ(vih.bmiHeader.biSizeImage, c.imageSize);
		DShow::DeleteMediaType(type);

		ComPtr<IEnumMediaTypes> types;
		ASSERT_EQ(f->GetPin()->EnumMediaTypes(types.Assign()), S_OK);
		AM_MEDIA_TYPE *got[2] = {};
		ULONG fetched = 0;
		// Two are asked for and one exists, so the call gives S_FALSE with one fetched, and got[0]
		// is all there is to free. The enumerator now stands at its end, which is why Skip answers
		// S_FALSE too.
		EXPECT_EQ(types->Next(2, got, &fetched), S_FALSE);
		EXPECT_EQ(fetched, 1u);
		DShow::DeleteMediaType(got[0]);
		EXPECT_EQ(types->Skip(1), S_FALSE);
		config->Release();
	}
}

TEST_F(OutputFilterTest, StreamConfigurationAnswersItsOneCapability)
{
	ComPtr<IAMStreamConfig> config;
	ASSERT_EQ(QueryAs(pin.Get(), IID_IAMStreamConfig, config), S_OK);
	int count = 0, size = 0;
	EXPECT_EQ(config->GetNumberOfCapabilities(&count, nullptr), E_POINTER);
	ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
	EXPECT_EQ(count, 1);
	EXPECT_EQ(size, 128);

	AM_MEDIA_TYPE *type = nullptr;
	VIDEO_STREAM_CONFIG_CAPS caps = {};
	struct {
		int index;
		HRESULT result;
	} indexes[] = {{1, S_FALSE}, {-1, E_INVALIDARG}, {7, S_FALSE}};
	for (const auto &c : indexes)
		EXPECT_EQ(config->GetStreamCaps(c.index, &type, (BYTE *)&caps), c.result) << c.index;
	EXPECT_EQ(config->GetStreamCaps(0, nullptr, (BYTE *)&caps), E_POINTER);
	ASSERT_EQ(config->GetStreamCaps(0, &type, (BYTE *)&caps), S_OK);
	EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
	EXPECT_EQ(caps.InputSize.cx, 1280);
	EXPECT_EQ(caps.MaxCroppingSize.cy, 720);
	EXPECT_EQ(caps.CropGranularityX, 1280);
	EXPECT_EQ(caps.MinOutputSize.cx, 1280);
	EXPECT_EQ(caps.MaxOutputSize.cy, 720);
	EXPECT_EQ(caps.MinFrameInterval, 333333);
	EXPECT_EQ(caps.MaxFrameInterval, 333333);
	EXPECT_EQ(caps.MinBitsPerSecond, (LONG)Vih(type).dwBitRate);
	DShow::DeleteMediaType(type);

	EXPECT_EQ(config->SetFormat(nullptr), VFW_E_INVALIDMEDIATYPE);
	EXPECT_EQ(config->GetFormat(nullptr), E_POINTER);
	// SetFormat takes a type this filter does not offer itself. The type is freed before GetFormat
	// is called, so the pin must have kept its own copy.
	ComPtr<OutputFilter> other = new OutputFilter(VideoFormat::I420, 640, 480, 400000);
	ASSERT_EQ(other->GetPin()->GetFormat(&type), S_OK);
	EXPECT_EQ(config->SetFormat(type), S_OK);
	DShow::DeleteMediaType(type);
	ASSERT_EQ(config->GetFormat(&type), S_OK);
	EXPECT_EQ(Vih(type).bmiHeader.biWidth, 640);
	DShow::DeleteMediaType(type);
	/* The offered type stays what the filter was built with. */
	ASSERT_EQ(config->GetStreamCaps(0, &type, (BYTE *)&caps), S_OK);
	EXPECT_EQ(Vih(type).bmiHeader.biWidth, 1280);
	DShow::DeleteMediaType(type);
}

TEST_F(OutputFilterTest, PinCategoryIsReadOnlyCapture)
{
	ComPtr<IKsPropertySet> props;
	ASSERT_EQ(QueryAs(pin.Get(), IID_IKsPropertySet, props), S_OK);
	GUID category = GUID_NULL;
	DWORD returned = 0;
	// The rows share returned and category, and the checks after the loop read what they left: the
	// 16 comes from the "size only" row and the category from the last one. Either pointer may be
	// null, but not both.
	struct {
		const char *what;
		GUID set;
		DWORD id;
		void *data;
		DWORD size;
		DWORD *returned;
		HRESULT result;
	} cases[] = {
	    {"other set", PIN_CATEGORY_CAPTURE, 0, &category, 16, &returned, E_PROP_SET_UNSUPPORTED},
	    {"other id", AMPROPSETID_Pin, 1, &category, 16, &returned, E_PROP_ID_UNSUPPORTED},
	    {"no pointers", AMPROPSETID_Pin, 0, nullptr, 16, nullptr, E_POINTER},
	    {"size only", AMPROPSETID_Pin, 0, nullptr, 0, &returned, S_OK},
	    {"short data", AMPROPSETID_Pin, 0, &category, 8, nullptr, E_UNEXPECTED},
	    {"category", AMPROPSETID_Pin, 0, &category, 16, nullptr, S_OK},
	};
	for (const auto &c : cases)
		EXPECT_EQ(props->Get(c.set, c.id, nullptr, 0, c.data, c.size, c.returned), c.result)
		    << c.what;
	EXPECT_EQ(returned, 16u);
	EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);
	DWORD support = 0;
	EXPECT_EQ(props->QuerySupported(AMPROPSETID_Pin, 0, &support), S_OK);
	EXPECT_EQ(support, KSPROPERTY_SUPPORT_GET);
	EXPECT_EQ(props->Set(AMPROPSETID_Pin, 0, nullptr, 0, &category, 16), E_NOTIMPL);
}

TEST_F(OutputFilterTest, InterfacesNamesAndFlags)
{
	void *out = nullptr;
	EXPECT_EQ(pin->QueryInterface(IID_IMemInputPin, &out), E_NOINTERFACE);
	EXPECT_EQ(out, nullptr);

	PIN_INFO info = {};
	ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
	EXPECT_EQ(std::wstring(info.achName), L"Video Output");
	EXPECT_EQ(info.dir, PINDIR_OUTPUT);
	info.pFilter->Release();

	ComPtr<IAMFilterMiscFlags> flags;
	ASSERT_EQ(QueryAs(filter.Get(), IID_IAMFilterMiscFlags, flags), S_OK);
	EXPECT_EQ(flags->GetMiscFlags(), AM_FILTER_MISC_FLAGS_IS_SOURCE);

	ComPtr<IPin> found;
	EXPECT_EQ(filter->FindPin(L"Capture Pin", found.Assign()), VFW_E_NOT_FOUND);
	EXPECT_EQ(filter->FindPin(nullptr, found.Assign()), E_POINTER);

	FILTER_INFO finfo = {};
	ASSERT_EQ(filter->QueryFilterInfo(&finfo), S_OK);
	EXPECT_EQ(std::wstring(finfo.achName), L"Output Filter");
	ComPtr<NamedOutputFilter> named = new NamedOutputFilter(VideoFormat::YV12, 16, 16, 1);
	ASSERT_EQ(named->QueryFilterInfo(&finfo), S_OK);
	// The 200-character name is cut to 127, which leaves room for the terminator in the
	// 128-character field.
	EXPECT_EQ(std::wstring(finfo.achName), std::wstring(127, L'n'));
}

// One filter goes through unconnected, running, connected, streaming, stopped and disconnected in
// turn, and each stage relies on the state the one before it left. Send's outcome is not returned
// to the test, so received is what shows whether a frame went out.
TEST_F(OutputFilterTest, ConnectsToASinkAndSendsFramesBetweenPauseAndStop)
{
	// Planes far smaller than the picture, with different contents, let the checks below find
	// where each one lands. V comes before U, as YV12 stores them; the other five entries are null
	// with size zero.
	unsigned char y[16] = {1, 1, 1}, v[4] = {2, 2}, u[4] = {3, 3};
	unsigned char *planes[8] = {y, v, u};
	size_t sizes[8] = {sizeof(y), sizeof(v), sizeof(u)};

	filter->GetPin()->Send(planes, sizes, 0, 333333);
	EXPECT_TRUE(received.empty()) << "sent while unconnected";

	ASSERT_EQ(filter->Run(0), S_OK);
	EXPECT_EQ(pin->Connect(sinkPin, nullptr), VFW_E_NOT_STOPPED);
	ASSERT_EQ(filter->Stop(), S_OK);
	ASSERT_EQ(pin->Connect(sinkPin, nullptr), S_OK);
	EXPECT_EQ(pin->Connect(sinkPin, nullptr), VFW_E_ALREADY_CONNECTED);

	/* The sink has no allocator and no requirements: the standard one, 4 image buffers. */
	ALLOCATOR_PROPERTIES props = {};
	ASSERT_NE(filter->GetPin()->GetAllocator(), nullptr);
	ASSERT_EQ(filter->GetPin()->GetAllocator()->GetProperties(&props), S_OK);
	EXPECT_EQ(props.cBuffers, 4);
	EXPECT_EQ(props.cbBuffer, 1382400);

	AM_MEDIA_TYPE type = {};
	ASSERT_EQ(pin->ConnectionMediaType(&type), S_OK);
	EXPECT_EQ(type.subtype, yv12);
	DShow::FreeMediaType(type);

	/* Connected but not committed: nothing goes out before the pause. */
	filter->GetPin()->Send(planes, sizes, 0, 333333);
	EXPECT_TRUE(received.empty());

	ASSERT_EQ(filter->Pause(), S_OK);
	ASSERT_EQ(filter->Run(0), S_OK);
	filter->GetPin()->Send(planes, sizes, 666666, 999999);
	ASSERT_EQ(received.size(), 1u);
	EXPECT_EQ(received[0].start, 666666);
	EXPECT_EQ(received[0].stop, 999999);
	// The sample has the full picture size although the planes fill just 24 bytes. They are packed
	// without gaps: V starts at 16, after Y, and U at 16 + 4 = 20.
	ASSERT_EQ(received[0].bytes.size(), 1382400u);
	EXPECT_EQ(0, memcmp(received[0].bytes.data(), y, sizeof(y)));
	EXPECT_EQ(0, memcmp(received[0].bytes.data() + 16, v, sizeof(v)));
	EXPECT_EQ(0, memcmp(received[0].bytes.data() + 20, u, sizeof(u)));

	/* Planes past the buffer are cut at its end. */
	std::vector<unsigned char> big(2000000, 7);
	// The first plane by itself exceeds the 1382400-byte buffer, so the second finds no room left.
	unsigned char *bigPlanes[8] = {big.data(), big.data()};
	size_t bigSizes[8] = {big.size(), big.size()};
	filter->GetPin()->Send(bigPlanes, bigSizes, 0, 1);
	ASSERT_EQ(received.size(), 2u);
	EXPECT_EQ(received[1].bytes.size(), 1382400u);

	ASSERT_EQ(filter->Stop(), S_OK);
	// The earlier Stop came before the connection and could not reach this pin, so the count
	// belongs to this Stop.
	EXPECT_EQ(sinkPin->begins, 1);
	EXPECT_EQ(sinkPin->ends, 1);
	ASSERT_EQ(filter->Stop(), S_OK);
	EXPECT_EQ(sinkPin->begins, 1) << "a stopped filter flushes nothing";

	EXPECT_EQ(pin->Disconnect(), S_OK);
	EXPECT_EQ(pin->Disconnect(), S_FALSE);
	// Disconnecting drops the allocator as well, so the Send below runs without one.
	EXPECT_EQ(filter->GetPin()->GetAllocator(), nullptr);
	filter->GetPin()->Send(planes, sizes, 0, 1);
	EXPECT_EQ(received.size(), 2u);
}
