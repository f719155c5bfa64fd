/* Unique names, the choice lists of source types, and the camera device questions. */
#include "params-fixture.h"
#include "test-types.h"

#include "source-params.h"

#include <vector>

namespace
{

// The references in made keep the sources, and so their names, in use while a test asks for a free
// name.
class NamesLists : public ParamsTest
{
      protected:
	std::vector<Source> made;

	void make_named(const std::string &name)
	{
		made.emplace_back(CreateNamedSource("image_source", name, nullptr));
		// A failed assertion here returns from this helper only. The calling test goes on, with
		// the failure recorded.
		ASSERT_TRUE(made.back());
	}
};

// The base is the type's display name, or the id itself for an unknown type. The first free name
// is taken: the base alone, then the base with 2, 3 and so on.
TEST_F(NamesLists, UniqueNamesCountFromTheBase)
{
	const std::string image = zub_source_get_display_name("image_source");
	struct Case {
		// Gaps are filled: with "Scene" and "Scene3" present the answer is "Scene2", and with only
		// "Scene2" present it is the bare "Scene". There is no "Scene1".
		std::vector<std::string> present;
		std::string id;
		std::string expected;
	} cases[] = {
	    {{"Scene", "Scene2"}, "scene", "Scene3"},
	    {{"Scene2"}, "scene", "Scene"},
	    {{"Scene", "Scene3"}, "scene", "Scene2"},
	    {{}, "image_source", image},
	    {{image}, "image_source", image + "2"},
	    {{}, "no_such_type", "no_such_type"},
	    {{}, "", ""},
	};
	for (const Case &c : cases) {
		for (const std::string &name : c.present)
			make_named(name);
		EXPECT_EQ(GetUniqueSourceName(c.id), c.expected) << c.id;
		// The names must be free again before the next row, so the sources are removed first and
		// the references dropped after that.
		for (Source &s : made)
			zub_source_remove(s.get());
		made.clear();
	}
}

TEST_F(NamesLists, NamedSourcesNeedATypeAndAName)
{
	EXPECT_EQ(CreateNamedSource("", "x", nullptr), nullptr);
	EXPECT_EQ(CreateNamedSource("image_source", "", nullptr), nullptr);
	Source a(CreateNamedSource("image_source", "same", nullptr));
	// CreateNamedSource takes the name as given, even when it is in use. A caller who needs a
	// unique one asks GetUniqueSourceName first.
	Source b(CreateNamedSource("image_source", "same", nullptr));
	ASSERT_TRUE(a && b);
	EXPECT_STREQ(zub_source_get_name(b.get()), "same");
}

TEST_F(NamesLists, CameraListsComeFromTheTypeAndFollowTheDevice)
{
	// The stale entry must be gone afterwards: the lists are replaced, not added to.
	std::vector<PropertyChoice> list{{"stale", "stale"}};
	ASSERT_TRUE(ListCameraDevices(list));
	ASSERT_EQ(list.size(), 2u);
	EXPECT_EQ(list[0].text, "Camera A");
	EXPECT_EQ(list[0].value, kTestCameraA);
	EXPECT_EQ(list[1].value, kTestCameraB);

	// Going from A to B and back to A shows that the sizes follow the device asked for and not the
	// one before. An unknown device is no failure: the call succeeds with an empty list.
	struct Case {
		const char *device;
		std::vector<std::string> values;
	} cases[] = {
	    {kTestCameraA, {"1280x720", "640x480"}},
	    {kTestCameraB, {"1920x1080"}},
	    {kTestCameraA, {"1280x720", "640x480"}},
	    {"unplugged", {}},
	};
	for (const Case &c : cases) {
		ASSERT_TRUE(ListCameraResolutions(c.device, list));
		std::vector<std::string> values;
		for (const PropertyChoice &choice : list)
			values.push_back(choice.value);
		EXPECT_EQ(values, c.values) << c.device;
	}
}

TEST_F(NamesLists, UnregisteredTypeFailsAndMissingPropertyIsEmpty)
{
	std::vector<PropertyChoice> list{{"stale", "stale"}};
	// An unregistered type is a failure, but the list is still emptied, so old choices cannot stay
	// on show.
	EXPECT_FALSE(ListWindowCaptureWindows(list));
	EXPECT_TRUE(list.empty());

	/* The test game type has no "window" list. */
	list = {{"stale", "stale"}};
	EXPECT_TRUE(ListGameCaptureWindows(list));
	EXPECT_TRUE(list.empty());
}

TEST_F(NamesLists, DeviceInUseAnswersEachIdFromItsOwn)
{
	CameraSourceParam a;
	a.device_id = kTestCameraA;
	Source cam_a(a.CreateSource());
	ASSERT_TRUE(cam_a);
	EXPECT_TRUE(IsCameraDeviceInUse(kTestCameraA));
	EXPECT_FALSE(IsCameraDeviceInUse(kTestCameraB));

	/* A picture source with the key is not a camera. */
	Data settings(zub_data_create());
	zub_data_set_string(settings.get(), "video_device_id", kTestCameraB);
	Source other(CreateNamedSource("image_source", "not a camera", settings.get()));
	EXPECT_FALSE(IsCameraDeviceInUse(kTestCameraB));

	CameraSourceParam b;
	b.device_id = kTestCameraB;
	Source cam_b(b.CreateSource());
	// Asked again with two cameras present, so the answer cannot depend on which one is looked at
	// first.
	EXPECT_TRUE(IsCameraDeviceInUse(kTestCameraA));
	EXPECT_TRUE(IsCameraDeviceInUse(kTestCameraB));
	// An empty id is not in use, whatever cameras there are.
	EXPECT_FALSE(IsCameraDeviceInUse(""));
}

TEST_F(NamesLists, ConfigDialogPressesTheButtonOnce)
{
	CameraSourceParam param;
	param.device_id = kTestCameraA;
	Source cam(param.CreateSource());
	ASSERT_TRUE(cam);
	// The counter runs on through the whole program, so presses are measured from here.
	const int before = test_camera_config_presses;
	OpenCameraConfigDialog(cam.get());
	EXPECT_EQ(test_camera_config_presses, before + 1);
	OpenCameraConfigDialog(nullptr);
	EXPECT_EQ(test_camera_config_presses, before + 1);

	/* A type without the button is left alone. */
	Source image(CreateNamedSource("image_source", "picture", nullptr));
	OpenCameraConfigDialog(image.get());
	EXPECT_EQ(test_camera_config_presses, before + 1);
}

} // namespace
