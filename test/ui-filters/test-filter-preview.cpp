/* The filters dialog's preview on the program's own Xvfb: the source fitted and centred
 * in the viewport, and a colour-correction filter changing the pixels as its settings
 * form changes (the visual update at once, the settled update after 500 ms). */
#include "filters-test.h"

#include "properties-view.h"
#include "qt-display.h"
#include "widget-info.h"

#include <zub-properties.h>

#include <QDoubleSpinBox>

#include <cstdlib>

using filterstest::AttachFilter;
using harnesstest::WaitFor;

namespace
{

x11test::xwd_image PreviewShot(ZUBQTDisplay *preview)
{
	harnesstest::Pump(300);
	x11test::xwd_image image;
	EXPECT_TRUE(x11test::screenshot_pixels(harnesstest::Display(), preview->winId(), image));
	return image;
}

uint32_t Pixel(const x11test::xwd_image &image, int x, int y)
{
	return image.pixels[(size_t)y * image.width + (size_t)x];
}

bool Near(uint32_t a, uint32_t b, int tolerance = 6)
{
	for (int shift = 0; shift < 24; shift += 8)
		if (std::abs((int)(a >> shift & 0xFF) - (int)(b >> shift & 0xFF)) > tolerance)
			return false;
	return true;
}

} // namespace

TEST_F(FiltersDialogTest, PreviewFitsCentresAndFollowsTheColourFilter)
{
	zub_source_t *colour = AttachFilter(Lower(), "color_filter", "Colour");
	Open(Lower());
	ZUBQTDisplay *preview = Form()->preview;
	ASSERT_TRUE(WaitFor([&] { return preview->GetDisplay() != nullptr; }));

	x11test::xwd_image image = PreviewShot(preview);
	ASSERT_GT(image.width, 0u);
	const int cx = (int)image.width, cy = (int)image.height;
	const uint32_t centre = Pixel(image, cx / 2, cy / 2);
	const uint32_t lowerColour = 0xC0C000; /* "Lower" is 0xFF00C0C0 (A, B, G, R) */
	EXPECT_TRUE(Near(centre, lowerColour)) << std::hex << centre;

	/* The square source fills the shorter side, centred along the longer one. */
	const bool wide = cx >= cy;
	const int side = wide ? cy : cx;
	const int margin = ((wide ? cx : cy) - side) / 2;
	auto at = [&](int along, int across) {
		return wide ? Pixel(image, along, across) : Pixel(image, across, along);
	};
	const int middle = (wide ? cy : cx) / 2;
	EXPECT_TRUE(Near(at(margin + 3, middle), lowerColour));
	EXPECT_TRUE(Near(at(margin + side - 4, middle), lowerColour));
	if (margin > 4) {
		EXPECT_FALSE(Near(at(margin - 4, middle), lowerColour));
		EXPECT_FALSE(Near(at(margin + side + 3, middle), lowerColour));
	}

	/* The form's brightness control: the picture changes with the control at once. */
	ASSERT_TRUE(WaitFor([&] {
		return Dialog()->PropertiesView() && Dialog()->PropertiesView()->Content();
	}));
	QDoubleSpinBox *brightness = nullptr;
	for (const auto &binding : Dialog()->PropertiesView()->Bindings())
		if (strcmp(zub_property_name(binding->Property()), "brightness") == 0)
			brightness = binding->Control()->findChild<QDoubleSpinBox *>();
	if (!brightness)
		for (const auto &binding : Dialog()->PropertiesView()->Bindings())
			if (strcmp(zub_property_name(binding->Property()), "brightness") == 0)
				brightness = qobject_cast<QDoubleSpinBox *>(binding->Control());
	ASSERT_NE(brightness, nullptr);
	brightness->setValue(-1.0);
	image = PreviewShot(preview);
	const uint32_t darkened = Pixel(image, cx / 2, cy / 2);
	EXPECT_FALSE(Near(darkened, lowerColour)) << std::hex << darkened;
	EXPECT_LT(darkened & 0xFF00, lowerColour & 0xFF00) << std::hex << darkened;

	/* After the burst settles the filter's settings hold the value. */
	harnesstest::Pump(700);
	zub_data_t *settings = zub_source_get_settings(colour);
	EXPECT_DOUBLE_EQ(zub_data_get_double(settings, "brightness"), -1.0);
	zub_data_release(settings);
}
