// The module as the core loads it: its two records, texts, defaults and the property
// list built from the endpoints of each direction.
#include "wasapi-test.h"

#include "zub-properties.h"

namespace
{

TEST_F(WasapiTest, RegistersBothTypesWithTheirFlagsAndTexts)
{
	std::vector<std::string> ids;
	const char *id;
	// The core may hold other source types as well, so only ids that begin with "wasapi" are kept.
	// The comparison below also fixes their order, input before output.
	for (size_t i = 0; zub_enum_source_types(i, &id); i++) {
		if (std::string(id).rfind("wasapi", 0) == 0)
			ids.push_back(id);
	}
	EXPECT_EQ(ids, (std::vector<std::string>{"wasapi_input_capture", "wasapi_output_capture"}));

	// The output type has one flag bit more than the input type (0x282 is 0x82 plus 0x200), and it
	// alone uses device timing by default.
	const struct {
		const char *id;
		uint32_t flags;
		const char *name;
		bool device_timing;
	} types[] = {
	    {"wasapi_input_capture", 0x82, "Audio Input Capture", false},
	    {"wasapi_output_capture", 0x282, "Audio Output Capture", true},
	};
	for (const auto &t : types) {
		SCOPED_TRACE(t.id);
		EXPECT_EQ(zub_get_source_output_flags(t.id), t.flags);
		EXPECT_STREQ(zub_source_get_display_name(t.id), t.name);
		zub_data_t *defaults = zub_get_source_defaults(t.id);
		EXPECT_STREQ(zub_data_get_string(defaults, "device_id"), "default");
		EXPECT_EQ(zub_data_get_bool(defaults, "use_device_timing"), t.device_timing);
		// The defaults belong to the caller. Strings read from them must not be used after this.
		zub_data_release(defaults);
	}
}

// The items are pairs of shown name and device id, in list order.
struct PropertyCase {
	const char *type;
	bool with_endpoints;
	std::vector<std::pair<std::string, std::string>> items;
};

void PrintTo(const PropertyCase &c, std::ostream *os)
{
	*os << c.type << (c.with_endpoints ? " with endpoints" : " without endpoints");
}

class WasapiProperties : public WasapiTest, public ::testing::WithParamInterface<PropertyCase>
{
};

TEST_P(WasapiProperties, ListsDefaultThenEndpointsOfTheDirection)
{
	const PropertyCase &c = GetParam();
	// Endpoints of both directions are added, with the output one in the middle. A list that
	// ignored direction would show "Speakers" between "Microphone" and "Line In".
	if (c.with_endpoints) {
		wasapi_script_add_device(eCapture, "mic-1", "Microphone", 48000, 1, 0x4);
		wasapi_script_add_device(eRender, "spk-1", "Speakers", 48000, 2, 0x3);
		wasapi_script_add_device(eCapture, "line-2", "Line In", 44100, 2, 0x3);
	}
	zub_properties_t *props = zub_get_source_properties(c.type);
	ASSERT_NE(props, nullptr);
	zub_property_t *list = zub_properties_get(props, "device_id");
	ASSERT_NE(list, nullptr);
	EXPECT_STREQ(zub_property_description(list), "Device");
	std::vector<std::pair<std::string, std::string>> items;
	for (size_t i = 0; i < zub_property_list_item_count(list); i++)
		items.emplace_back(zub_property_list_item_name(list, i),
				   zub_property_list_item_string(list, i));
	// Without endpoints the expected list is empty: "Default" is offered only when there is a
	// device behind it.
	EXPECT_EQ(items, c.items);
	zub_property_t *timing = zub_properties_get(props, "use_device_timing");
	ASSERT_NE(timing, nullptr);
	EXPECT_STREQ(zub_property_description(timing), "Use Device Timestamps");
	// The list and timing properties belong to props and are gone with it.
	zub_properties_destroy(props);
}

INSTANTIATE_TEST_SUITE_P(
    Directions, WasapiProperties,
    ::testing::Values(
	PropertyCase{"wasapi_input_capture",
		     true,
		     {{"Default", "default"}, {"Microphone", "mic-1"}, {"Line In", "line-2"}}},
	PropertyCase{
	    "wasapi_output_capture", true, {{"Default", "default"}, {"Speakers", "spk-1"}}},
	PropertyCase{"wasapi_input_capture", false, {}},
	PropertyCase{"wasapi_output_capture", false, {}}));

} // namespace
