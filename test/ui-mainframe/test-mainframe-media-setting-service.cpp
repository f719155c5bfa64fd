/* The media settings dialog on the clarity configuration that the live-service stand-in's
 * media-configuration answer gives a signed-in start: its entries label the clarity
 * buttons and fill the lists. */
#include "mainframe-signed-in-test.h"

#include "dialogs/media-setting.h"

#include <QComboBox>
#include <QRadioButton>

using namespace mainframetest;

class MainFrameClarity : public SignedInTest
{
};

TEST_F(MainFrameClarity, TheServicesAnswerLabelsTheClarityButtons)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(SignIn(service));

	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	ASSERT_TRUE(WaitFor([this] { return window->m_clarityConfig.items.size() == 2; }, 10000));

	config_t *profile = window->ProfileConfig();
	config_set_int(profile, "Video", "ClarityLevel", 1);
	mediaSetting dialog(window->m_mediaSettings, window);
	auto *super = dialog.findChild<QRadioButton *>("radioButton_super");
	auto *high = dialog.findChild<QRadioButton *>("radioButton_high");
	ASSERT_NE(super, nullptr);
	ASSERT_NE(high, nullptr);
	EXPECT_EQ(super->text(), QString::fromUtf8("高清"));
	EXPECT_EQ(super->property("ClarityLevel").toInt(), 2);
	EXPECT_EQ(high->text(), QString::fromUtf8("标清"));
	EXPECT_EQ(high->property("ClarityLevel").toInt(), 1);
	EXPECT_TRUE(dialog.findChild<QRadioButton *>("radioButton_4")->isHidden());

	/* Level 1 is now radioButton_high: the "标清" entry's one size, rate and bitrate. */
	EXPECT_TRUE(high->isChecked());
	auto *resolution = dialog.findChild<QComboBox *>("comboBox_resolution");
	ASSERT_EQ(resolution->count(), 1);
	EXPECT_EQ(resolution->itemData(0).toSize(), QSize(960, 540));
	auto *bitrate = dialog.findChild<QComboBox *>("comboBox_bitrate");
	ASSERT_EQ(bitrate->count(), 1);
	EXPECT_EQ(bitrate->itemText(0), "800");
}
