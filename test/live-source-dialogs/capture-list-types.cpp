/* The core and the test capture types of the capture dialog tests. */
#include "capture-list-types.h"

#include <gtest/gtest.h>
#include <zub-properties.h>
#include <zub.h>

#include <QTemporaryDir>

// Runs a core with two input types that differ only in their id and make no picture. A test fills
// test_window_choices first; each request for a type's properties then builds a new "window" list
// from it, so a later change shows at the next request.
std::vector<std::pair<std::string, std::string>> test_window_choices;

namespace
{

const char *TypeName(void *)
{
	return "test capture";
}

void *CreateNothing(zub_data_t *, zub_source_t *)
{
	// No state is needed: the type's other functions ignore the pointer they get.
	return nullptr;
}

zub_properties_t *WindowProperties(void *)
{
	zub_properties_t *props = zub_properties_create();
	zub_property_t *list = zub_properties_add_list(props, "window", "Window",
						       ZUB_COMBO_TYPE_LIST, ZUB_COMBO_FORMAT_STRING);
	for (const auto &choice : test_window_choices)
		zub_property_list_add_string(list, choice.first.c_str(), choice.second.c_str());
	return props;
}

zub_source_info CaptureType(const char *id)
{
	zub_source_info info = {};
	info.id = id;
	info.type = ZUB_SOURCE_TYPE_INPUT;
	info.output_flags = ZUB_SOURCE_ASYNC_VIDEO;
	info.get_name = TypeName;
	info.create = CreateNothing;
	info.get_properties = WindowProperties;
	return info;
}

class CaptureCore : public ::testing::Environment
{
      public:
	void SetUp() override
	{
		ASSERT_TRUE(root_.isValid());
		ASSERT_TRUE(zub_startup("en-US", root_.path().toUtf8().constData(), nullptr));
		// Static, so that the records and the function pointers in them outlive SetUp, while the
		// core stays up for all the tests.
		static const zub_source_info window = CaptureType("window_capture");
		static const zub_source_info game = CaptureType("game_capture");
		zub_register_source(&window);
		zub_register_source(&game);
	}
	void TearDown() override { zub_shutdown(); }

      private:
	QTemporaryDir root_;
};

::testing::Environment *const capture_core =
    ::testing::AddGlobalTestEnvironment(new CaptureCore);

} // namespace
