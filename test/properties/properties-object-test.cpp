// Button clicks on the settings form of a real core object: a button without its own
// parameter hands its callback the object's instance data.
#include "properties-test-util.h"
#include "core/core-test.h"

#include <gmock/gmock.h>

using ::testing::ElementsAre;

namespace
{

// Points at the vector of the running test, which must set it before the first click.
std::vector<void *> *clicked_with = nullptr;

bool RecordClick(zub_properties_t *, zub_property_t *, void *data)
{
	clicked_with->push_back(data);
	return true;
}

} // namespace

TEST_F(PropertiesTest, ButtonWithoutParameterGetsTheObjectsInstanceData)
{
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	std::vector<void *> seen;
	clicked_with = &seen;

	int source_data = 0, output_data = 0, encoder_data = 0, service_data = 0, priv = 0;
	zub_source_t *source = make_source("s");
	zub_output_t *output = make_output("o");
	zub_encoder_t *encoder = make_encoder("e");
	zub_service_t *service = make_service("v");
	zub_source_t *failed = make_source("no instance");
	// Each object gets the address of a different local, so data taken from the wrong object would
	// show up in the comparison below.
	source->context.data = &source_data;
	output->context.data = &output_data;
	encoder->context.data = &encoder_data;
	service->context.data = &service_data;
	// An object without instance data still gets its click: the callback runs and receives null.
	failed->context.data = nullptr;

	zub_properties_t *props = zub_properties_create();
	zub_property_t *plain = zub_properties_add_button(props, "plain", "Go", RecordClick);
	zub_property_t *own = zub_properties_add_button2(props, "own", "Go", RecordClick, &priv);

	// The click is given a bare void pointer, so the kind of object has to be found from the
	// object itself.
	for (void *obj :
	     {(void *)source, (void *)output, (void *)encoder, (void *)service, (void *)failed})
		EXPECT_TRUE(zub_property_button_clicked(plain, obj));
	// The button's own parameter takes precedence over the source's instance data, so the last
	// entry is priv.
	EXPECT_TRUE(zub_property_button_clicked(own, source));
	EXPECT_THAT(seen, ElementsAre(&source_data, &output_data, &encoder_data, &service_data,
				      nullptr, &priv));

	zub_properties_destroy(props);
	// The objects are released while the core is still running, before the shutdown.
	for (void *obj :
	     {(void *)source, (void *)output, (void *)encoder, (void *)service, (void *)failed})
		zub_object_release(static_cast<zub_object_t *>(obj));
	zub_shutdown();
}
