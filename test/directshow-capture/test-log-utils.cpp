/* Logging and graph utilities: log lines and their cut, result codes with the system's
 * text, graph creation, pin and filter lookups, direct connection, the filter list, and
 * device path and device tree lookups. */
#include "dshow-test.h"

#include "dshow-base.hpp"
#include "log.hpp"

using namespace dshow_test;
using DShow::ComPtr;
using DShow::LogType;

namespace
{

class LogUtils : public DShowTest
{
};

// The Id is 7 rather than 0, so a medium that was read can be told from one that was reset.
const KSPIN_MEDIUM crossbarMedium = {DSHOW_OWN_GUID(0x900), 7, 0};

// Only an output pin is given a media type; an input pin gets just its name. The mediums keep the
// order of the list, which matters where the first usable one is chosen.
dshow_script::Pin MediumPin(const std::wstring &name, PIN_DIRECTION dir,
			    std::vector<KSPIN_MEDIUM> mediums)
{
	dshow_script::Pin pin =
	    dir == PINDIR_INPUT ? InputPin(name) : CapturePin(name, {VideoType("YUY2", 640, 480)});
	pin.mediums = std::move(mediums);
	return pin;
}

// Drops the return value of GetFilterByMedium, so callers tell failure by the empty pointer and
// the reason by the log.
ComPtr<IBaseFilter> BindFirst(const GUID &category)
{
	ComPtr<IBaseFilter> filter;
	DShow::GetFilterByMedium(category, crossbarMedium, filter.Assign());
	return filter;
}

} // namespace

TEST_F(LogUtils, LevelsReachTheCallbackAndNothingWithoutOne)
{
	// The four functions share one variadic signature, so a table of plain function pointers can
	// call each with the same arguments.
	struct {
		void (*log)(const wchar_t *, ...);
		LogType type;
	} levels[] = {{DShow::Error, LogType::Error},
		      {DShow::Warning, LogType::Warning},
		      {DShow::Info, LogType::Info},
		      {DShow::Debug, LogType::Debug}};
	for (const auto &level : levels)
		level.log(L"%ls %d", L"line", 7);
	auto lines = log->lines();
	ASSERT_EQ(lines.size(), 4u);
	// Lines are compared by position, so they must arrive in the order of the calls, with the
	// arguments already formatted into the text.
	for (size_t i = 0; i < 4; i++) {
		EXPECT_EQ(lines[i].type, levels[i].type);
		EXPECT_EQ(lines[i].text, L"line 7");
	}

	// Emptied before the callback is removed, so a line found afterwards could only come from the
	// two calls below.
	log->clear();
	DShow::SetLogCallback(nullptr, nullptr);
	DShow::Error(L"dropped");
	DShow::WarningHR(L"dropped", E_FAIL);
	EXPECT_TRUE(log->lines().empty());
}

TEST_F(LogUtils, CodesShowInHexWithTheSystemText)
{
	const std::wstring text = DShow::FormatSystemMessage(DSHOW_E_DEVICE_IN_USE);
	ASSERT_FALSE(text.empty());
	// The system text keeps its line break, and the logged lines carry it too. That is why the
	// expected strings below append the text unchanged.
	EXPECT_EQ(text.substr(text.size() - 2), L"\r\n");

	// The layout is message, code in brackets as eight hex digits, colon, space, system text. The
	// expected lines take that text from FormatSystemMessage as well, so the test does not depend
	// on the language of the system.
	DShow::WarningHR(L"Run failed, device already in use", DSHOW_E_DEVICE_IN_USE);
	DShow::ErrorHR(L"Failed", E_FAIL);
	DShow::WarningHR(L"No text", (HRESULT)0x00000001);
	EXPECT_TRUE(
	    log->has(LogType::Warning, L"Run failed, device already in use (0x8007001F): " + text));
	EXPECT_TRUE(log->has(LogType::Error,
			     L"Failed (0x80004005): " + DShow::FormatSystemMessage(E_FAIL)));
	EXPECT_TRUE(log->has(LogType::Warning, L"No text (0x00000001): "));
	// A code the system has no text for gives an empty string, not a substitute text.
	EXPECT_TRUE(DShow::FormatSystemMessage((HRESULT)0x12345678).empty());
}

TEST_F(LogUtils, LongLinesAreCutAt4095Characters)
{
	// Of the 5000 characters the last 905 are dropped, without an error and without a second line.
	std::wstring longText(5000, L'x');
	DShow::Info(L"%ls", longText.c_str());
	auto lines = log->lines();
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].text, std::wstring(4095, L'x'));
}

TEST_F(LogUtils, CreateFilterGraphNamesTheStepThatFailed)
{
	IFilterGraph *graph = nullptr;
	ICaptureGraphBuilder2 *builder = nullptr;
	IMediaControl *control = nullptr;
	ASSERT_TRUE(DShow::CreateFilterGraph(&graph, &builder, &control));
	ASSERT_TRUE(graph && builder && control);
	// Asks the builder for its graph, to show that the two were tied together and not merely
	// created. The answer carries a reference of its own, which Clear gives back.
	ComPtr<IFilterGraph> bound;
	EXPECT_EQ(builder->GetFiltergraph(bound.Assign()), S_OK);
	EXPECT_EQ(bound.Get(), graph);
	bound.Clear();
	// These are raw pointers, so a caller of CreateFilterGraph owns one reference to each of the
	// three and must release them.
	control->Release();
	builder->Release();
	graph->Release();

	// nth picks the CoCreateInstance call that fails: the first makes the graph, the second the
	// builder. In the second case a graph already exists when the step fails, yet the caller must
	// be left with a null graph and nothing to release.
	struct {
		int nth;
		const wchar_t *line;
	} cases[] = {{1, L"Failed to create IGraphBuilder (0x80004005): "},
		     {2, L"Failed to create ICaptureGraphBuilder2 (0x80004005): "}};
	for (const auto &c : cases) {
		// Without this the line of the previous round would still be in the log.
		log->clear();
		dshow_script::fail("CoCreateInstance", E_FAIL, c.nth);
		graph = nullptr;
		EXPECT_FALSE(DShow::CreateFilterGraph(&graph, &builder, &control));
		EXPECT_EQ(graph, nullptr);
		EXPECT_TRUE(log->has(LogType::Error, c.line + DShow::FormatSystemMessage(E_FAIL)))
		    << c.nth;
		dshow_script::clear_failures();
	}
}

TEST_F(LogUtils, PinByNameAndByMajorTypeCategoryAndDirection)
{
	// Three pins that each lack or change one thing: Plain has no property set to read a category
	// from, Preview has another category, and Audio has no stream configuration.
	dshow_script::Pin noProps = CapturePin(L"Plain", {VideoType("YUY2", 640, 480)});
	noProps.property_set = false;
	dshow_script::Pin preview = CapturePin(L"Preview", {VideoType("YUY2", 640, 480)});
	preview.category = PIN_CATEGORY_PREVIEW;
	dshow_script::Pin audio = CapturePin(L"Audio", {dshow_script::audio_type(1, 2, 48000, 16)});
	audio.stream_config = dshow_script::StreamConfig::absent;
	dshow_script::Script script;
	// The order of the pins counts: In comes first and Preview is the first output, which the
	// lookup without a name relies on below.
	script.devices = {VideoDevice(L"Props", L"p1", {InputPin(L"In"), preview, audio}),
			  VideoDevice(L"NoProps", L"p2", {noProps})};
	dshow_script::set(script);

	ComPtr<IBaseFilter> props = DeviceFilter(L"Props");
	ComPtr<IBaseFilter> plain = DeviceFilter(L"NoProps");
	ASSERT_TRUE(props && plain);

	ComPtr<IPin> pin;
	/* A pin without IKsPropertySet passes on major type and direction alone. */
	EXPECT_TRUE(DShow::GetFilterPin(plain, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
					pin.Assign()));
	// Props does have a video output, but its category is preview, so the category alone causes
	// the refusal.
	EXPECT_FALSE(DShow::GetFilterPin(props, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE,
					 PINDIR_OUTPUT, pin.Assign()));
	EXPECT_TRUE(DShow::GetFilterPin(props, MEDIATYPE_Video, PIN_CATEGORY_PREVIEW, PINDIR_OUTPUT,
					pin.Assign()));
	EXPECT_FALSE(DShow::GetFilterPin(props, MEDIATYPE_Video, PIN_CATEGORY_PREVIEW, PINDIR_INPUT,
					 pin.Assign()));
	/* Without IAMStreamConfig the first media type decides the major type. */
	EXPECT_TRUE(DShow::GetFilterPin(props, MEDIATYPE_Audio, PIN_CATEGORY_CAPTURE, PINDIR_OUTPUT,
					pin.Assign()));

	/* A category read that fails for want of the property passes; other failures fail. */
	struct {
		HRESULT hr;
		bool found;
	} reads[] = {{E_NOINTERFACE, true}, {E_FAIL, false}};
	// The pin that can match is Preview, although capture is asked for. With E_NOINTERFACE its
	// category counts as unknown and it is accepted; with E_FAIL it is turned down.
	for (const auto &r : reads) {
		dshow_script::fail("PropertyGet", r.hr);
		EXPECT_EQ(DShow::GetFilterPin(props, MEDIATYPE_Video, PIN_CATEGORY_CAPTURE,
					      PINDIR_OUTPUT, pin.Assign()),
			  r.found);
	}
	// Left in place, the scripted PropertyGet failure would carry over into the lookups below.
	dshow_script::clear_failures();

	EXPECT_TRUE(DShow::GetPinByName(props, PINDIR_OUTPUT, L"Audio", pin.Assign()));
	// Name and direction must both match, and the name is compared with regard to case, so audio
	// does not find Audio.
	EXPECT_FALSE(DShow::GetPinByName(props, PINDIR_INPUT, L"Audio", pin.Assign()));
	EXPECT_FALSE(DShow::GetPinByName(props, PINDIR_OUTPUT, L"audio", pin.Assign()));
	// A null name accepts any pin of the direction, and the first one wins. In is passed over as
	// an input, which leaves Preview.
	ASSERT_TRUE(DShow::GetPinByName(props, PINDIR_OUTPUT, nullptr, pin.Assign()));
	PIN_INFO info;
	ASSERT_EQ(pin->QueryPinInfo(&info), S_OK);
	// QueryPinInfo hands out a reference to the filter in pFilter, and the caller has to release
	// it.
	info.pFilter->Release();
	EXPECT_STREQ(info.achName, L"Preview");
}

TEST_F(LogUtils, MediumsChooseTheFirstNonStandardOne)
{
	// Neither the standard medium nor one with a null set tells one connection from another, so
	// both must be passed over.
	const KSPIN_MEDIUM standard = {KSMEDIUMSETID_Standard, 0, 0};
	const KSPIN_MEDIUM none = {GUID_NULL, 0, 0};
	dshow_script::Script script;
	script.devices = {
	    VideoDevice(L"Card", L"c",
			{MediumPin(L"Plain In", PINDIR_INPUT, {standard}),
			 MediumPin(L"Video In", PINDIR_INPUT, {none, standard, crossbarMedium})})};
	dshow_script::set(script);
	ComPtr<IBaseFilter> card = DeviceFilter(L"Card");
	ASSERT_TRUE(card);

	ComPtr<IPin> plain, video, found;
	ASSERT_TRUE(DShow::GetPinByName(card, PINDIR_INPUT, L"Plain In", plain.Assign()));
	ASSERT_TRUE(DShow::GetPinByName(card, PINDIR_INPUT, L"Video In", video.Assign()));
	// Starts with a real medium, so the checks below prove that a failed call resets the output
	// and leaves no old value behind.
	KSPIN_MEDIUM medium = crossbarMedium;
	EXPECT_FALSE(DShow::GetPinMedium(plain, medium));
	EXPECT_EQ(medium.Set, GUID_NULL);
	EXPECT_EQ(medium.Id, 0u);
	// The pin lists a null medium, the standard one and the crossbar one, so the third entry is
	// the answer.
	ASSERT_TRUE(DShow::GetPinMedium(video, medium));
	EXPECT_EQ(medium.Set, crossbarMedium.Set);
	EXPECT_EQ(medium.Id, 7u);

	ASSERT_TRUE(DShow::GetPinByMedium(card, crossbarMedium, found.Assign()));
	EXPECT_EQ(found.Get(), video.Get());
	KSPIN_MEDIUM other = crossbarMedium;
	// Set and Id still agree; a difference in Flags alone is enough to prevent the match.
	other.Flags = 1;
	EXPECT_FALSE(DShow::GetPinByMedium(card, other, found.Assign()));
}

TEST_F(LogUtils, FilterByMediumAcrossACategory)
{
	/* No device in the category: the enumerator's S_FALSE is reported with its code. */
	EXPECT_FALSE(BindFirst(KSCATEGORY_CROSSBAR));
	// S_FALSE is a success code with value 1, but it comes without an enumerator, so it has to be
	// handled as a failure. A check for failed codes alone would miss it.
	EXPECT_TRUE(log->has(LogType::Warning,
			     L"GetFilterByMedium: Failed to create enum moniker (0x00000001): "));

	// The wanted device is last on purpose. The search must carry on past a device that cannot be
	// bound and past one that binds but has no such medium.
	dshow_script::Device broken = VideoDevice(L"Broken", L"b", {});
	broken.category = KSCATEGORY_CROSSBAR;
	broken.bind_fails = true;
	dshow_script::Device other =
	    VideoDevice(L"Other", L"o", {MediumPin(L"Out", PINDIR_OUTPUT, {})});
	other.category = KSCATEGORY_CROSSBAR;
	dshow_script::Device crossbar =
	    VideoDevice(L"Crossbar", L"x", {MediumPin(L"Out", PINDIR_OUTPUT, {crossbarMedium})});
	crossbar.category = KSCATEGORY_CROSSBAR;
	dshow_script::Script script;
	script.devices = {broken, other, crossbar};
	dshow_script::set(script);

	log->clear();
	ComPtr<IBaseFilter> found = BindFirst(KSCATEGORY_CROSSBAR);
	ASSERT_TRUE(found);
	ComPtr<IPin> pin;
	EXPECT_TRUE(DShow::GetPinByMedium(found, crossbarMedium, pin.Assign()));
	// The failed bind is logged as a warning even though the search as a whole succeeds.
	EXPECT_TRUE(log->has(LogType::Warning,
			     L"GetFilterByMediumFromMoniker: BindToObject failed (0x80004005): " +
				 DShow::FormatSystemMessage(E_FAIL)));

	// The crossbar device is still in the script, so an empty result can only come from the
	// enumerator that was not created.
	dshow_script::fail("CoCreateInstance", E_OUTOFMEMORY);
	log->clear();
	EXPECT_FALSE(BindFirst(KSCATEGORY_CROSSBAR));
	EXPECT_TRUE(log->has(LogType::Warning,
			     L"GetFilterByMedium: Failed to create device enum (0x8007000E): " +
				 DShow::FormatSystemMessage(E_OUTOFMEMORY)));
}

TEST_F(LogUtils, DirectConnectTakesEveryFreeOutputAndLogFiltersListsThem)
{
	// The input pin sits between the two outputs, so the walk over the upstream pins has to skip
	// it and still reach Out B.
	dshow_script::Device up =
	    VideoDevice(L"Up", L"u",
			{CapturePin(L"Out A", {VideoType("YUY2", 640, 480)}), InputPin(L"In"),
			 CapturePin(L"Out B", {VideoType("NV12", 640, 480)})});
	dshow_script::Device down =
	    VideoDevice(L"Down", L"d", {InputPin(L"In 1"), InputPin(L"In 2")});
	dshow_script::Device tooSmall = VideoDevice(L"Small", L"s", {InputPin(L"Only")});
	dshow_script::Script script;
	script.devices = {up, down, tooSmall};
	dshow_script::set(script);

	ComPtr<IFilterGraph> graph;
	ComPtr<ICaptureGraphBuilder2> builder;
	ComPtr<IMediaControl> control;
	ASSERT_TRUE(DShow::CreateFilterGraph(graph.Assign(), builder.Assign(), control.Assign()));
	ComPtr<IBaseFilter> upFilter = DeviceFilter(L"Up"), downFilter = DeviceFilter(L"Down");
	ComPtr<IBaseFilter> smallFilter = DeviceFilter(L"Small");
	// The first two names differ from the device names, so the log check below shows that
	// LogFilters prints the name given to the graph.
	graph->AddFilter(upFilter, L"Upstream");
	graph->AddFilter(downFilter, L"Downstream");
	graph->AddFilter(smallFilter, L"Small");

	// These refused calls must not use up a pin: the next call still needs both outputs free.
	EXPECT_FALSE(DShow::DirectConnectFilters(nullptr, upFilter, downFilter));
	EXPECT_FALSE(DShow::DirectConnectFilters(graph, upFilter, nullptr));
	ASSERT_TRUE(DShow::DirectConnectFilters(graph, upFilter, downFilter));
	for (const wchar_t *name : {L"In 1", L"In 2"}) {
		ComPtr<IPin> in, peer;
		ASSERT_TRUE(DShow::GetPinByName(downFilter, PINDIR_INPUT, name, in.Assign()));
		// ConnectedTo gives S_OK only for a connected pin. Which output met which input is left
		// open.
		EXPECT_EQ(in->ConnectedTo(peer.Assign()), S_OK) << name;
	}
	/* Nothing is free any more upstream. */
	EXPECT_FALSE(DShow::DirectConnectFilters(graph, upFilter, smallFilter));

	log->clear();
	DShow::LogFilters(graph);
	auto lines = log->lines();
	// One heading and three filters make 4 lines, and the filters are expected in the order they
	// were added.
	ASSERT_EQ(lines.size(), 4u);
	EXPECT_EQ(lines[0].text, L"Loaded filters:");
	EXPECT_EQ(lines[1].text, L"\tUpstream");
	EXPECT_EQ(lines[2].text, L"\tDownstream");
	EXPECT_EQ(lines[3].text, L"\tSmall");
	for (const auto &line : lines)
		EXPECT_EQ(line.type, LogType::Debug);

	for (IBaseFilter *f : {upFilter.Get(), downFilter.Get(), smallFilter.Get()})
		EXPECT_EQ(graph->RemoveFilter(f), S_OK);
}

TEST_F(LogUtils, DevicePathToInstanceId)
{
	// length is the room in characters, terminator included. The prefix and the part from the last
	// number sign on are dropped, the other number signs become backslashes and letters become
	// upper case: usb#vid_0fd9 turns into USB\VID_0FD9. With a length of 8 the result is cut to
	// the 7 characters USB\VID and still counts as S_OK. A path without number signs or without
	// the prefix gives E_FAIL.
	struct {
		const wchar_t *path;
		size_t length;
		HRESULT hr;
		const wchar_t *id;
	} cases[] = {
	    {L"\\\\?\\usb#vid_0fd9&pid_006c&mi_00#7&1a2b&0&0000#{65e8773d-8f56-11d0-a3b9-"
	     L"00a0c9223196}\\global",
	     256, S_OK, L"USB\\VID_0FD9&PID_006C&MI_00\\7&1A2B&0&0000"},
	    {L"\\??\\pci#ven_1cd7&dev_0010#4&2c5a&0&00e0#{guid}", 256, S_OK,
	     L"PCI\\VEN_1CD7&DEV_0010\\4&2C5A&0&00E0"},
	    {L"\\\\?\\usb vid_0fd9 without number signs", 256, E_FAIL, nullptr},
	    {L"usb#vid_0fd9#7&1a2b#{guid}", 256, E_FAIL, nullptr},
	    {L"\\\\?\\usb#vid_0fd9&pid_006c#7&1a2b#{guid}", 8, S_OK, L"USB\\VID"},
	    {L"\\\\?\\usb#vid_0fd9&pid_006c#7&1a2b#{guid}", 0, E_INVALIDARG, nullptr},
	};
	for (const auto &c : cases) {
		wchar_t id[256] = L"untouched";
		EXPECT_EQ(DShow::DevicePathToInstanceId(c.path, id, c.length), c.hr) << c.path;
		// Rows with a null id expect an error, and for those only the result code is checked.
		if (c.id) {
			EXPECT_STREQ(id, c.id);
		}
	}
	wchar_t id[8];
	EXPECT_EQ(DShow::DevicePathToInstanceId(nullptr, id, 8), E_POINTER);
	// The path has the right shape, so the null buffer alone accounts for E_POINTER.
	EXPECT_EQ(DShow::DevicePathToInstanceId(L"\\\\?\\a#b#c", nullptr, 8), E_POINTER);
}

TEST_F(LogUtils, ParentIdsAndFriendlyNamesFromTheDeviceTree)
{
	dshow_script::Device cam = VideoDevice(L"Cam Link 4K", L"\\\\?\\usb#cam#1#{g}", {});
	cam.instance_id = L"USB\\CAM\\1";
	cam.parent_id = L"USB\\ROOT_HUB\\4";
	dshow_script::Device other = VideoDevice(L"Other", L"\\\\?\\usb#other#1#{g}", {});
	dshow_script::Script script;
	// Other stands first, so a lookup that took the first device without comparing would give the
	// wrong answer.
	script.devices = {other, cam};
	dshow_script::set(script);

	wchar_t buffer[64];
	// The id is passed in lower case but scripted in upper case: ids are compared without regard
	// to case.
	EXPECT_EQ(DShow::GetParentDeviceId(L"usb\\cam\\1", buffer, 64), S_OK);
	EXPECT_STREQ(buffer, L"USB\\ROOT_HUB\\4");
	// The hub is known only as the parent of the camera and is no device of its own in the script,
	// so it cannot be looked up.
	EXPECT_EQ(DShow::GetParentDeviceId(L"USB\\ROOT_HUB\\4", buffer, 64), E_FAIL);
	EXPECT_EQ(DShow::GetParentDeviceId(L"USB\\NOTHING", buffer, 64), E_FAIL);
	// The parent id has 14 characters and needs room for 15 with its terminator. A buffer of 4 is
	// an error here, as a cut id would name another device or none.
	EXPECT_EQ(DShow::GetParentDeviceId(L"USB\\CAM\\1", buffer, 4), E_FAIL);

	EXPECT_EQ(DShow::GetFriendlyNameByPath(CLSID_VideoInputDeviceCategory,
					       L"\\\\?\\usb#cam#1#{g}", buffer, 64),
		  S_OK);
	EXPECT_STREQ(buffer, L"Cam Link 4K");
	// Unlike the parent id, a friendly name is cut to fit and still gives S_OK: room for 4 leaves
	// Cam and the terminator.
	EXPECT_EQ(DShow::GetFriendlyNameByPath(CLSID_VideoInputDeviceCategory,
					       L"\\\\?\\usb#cam#1#{g}", buffer, 4),
		  S_OK);
	EXPECT_STREQ(buffer, L"Cam");
	EXPECT_EQ(DShow::GetFriendlyNameByPath(CLSID_VideoInputDeviceCategory, L"gone", buffer, 64),
		  E_FAIL);
	// The path exists, but under video inputs; the search stays within the category it is given.
	EXPECT_EQ(DShow::GetFriendlyNameByPath(CLSID_AudioInputDeviceCategory,
					       L"\\\\?\\usb#cam#1#{g}", buffer, 64),
		  E_FAIL);
	EXPECT_EQ(DShow::GetFriendlyNameByPath(CLSID_VideoInputDeviceCategory, nullptr, buffer, 64),
		  E_POINTER);
}
