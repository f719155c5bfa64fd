/* The media settings dialog on the clarity configuration that the live-service stand-in's
 * media-configuration answer gives a signed-in start: its two named levels label the
 * clarity buttons "高清 / 超清 / 标清" and fill the lists, and a dialog closed untouched
 * leaves basic.ini as it was although its lists lack the stored 30 fps and 2500 kb/s. */
#include "mainframe-signed-in-test.h"

#include "dialogs/media-setting.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

#include <fstream>
#include <sstream>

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
	config_set_int(profile, "Video", "ClarityLevel", 3);
	config_set_uint(profile, "Video", "BaseCX", 1920);
	config_set_uint(profile, "Video", "BaseCY", 1080);
	config_set_int(profile, "Video", "FPSNum", 30);
	config_set_int(profile, "SimpleOutput", "VBitrate", 3500);
	mediaSetting dialog(window->m_mediaSettings, window);
	auto *super = dialog.findChild<QRadioButton *>("radioButton_super");
	auto *high = dialog.findChild<QRadioButton *>("radioButton_high");
	auto *normal = dialog.findChild<QRadioButton *>("radioButton_normal");
	ASSERT_NE(super, nullptr);
	ASSERT_NE(high, nullptr);
	ASSERT_NE(normal, nullptr);
	EXPECT_EQ(super->text(), QString::fromUtf8("高清"));
	EXPECT_EQ(super->property("ClarityLevel").toInt(), 2);
	EXPECT_EQ(high->text(), QString::fromUtf8("超清"));
	EXPECT_EQ(high->property("ClarityLevel").toInt(), 3);
	EXPECT_EQ(normal->text(), QString::fromUtf8("标清"));
	EXPECT_EQ(normal->property("ClarityLevel").toInt(), 1);
	EXPECT_TRUE(dialog.findChild<QRadioButton *>("radioButton_4")->isHidden());

	/* Level 3 is radioButton_high: the "超清" entry's one size, its rates and bitrate. */
	EXPECT_TRUE(high->isChecked());
	auto *resolution = dialog.findChild<QComboBox *>("comboBox_resolution");
	ASSERT_EQ(resolution->count(), 1);
	EXPECT_EQ(resolution->itemData(0).toSize(), QSize(1920, 1080));
	auto *bitrate = dialog.findChild<QComboBox *>("comboBox_bitrate");
	ASSERT_EQ(bitrate->count(), 1);
	EXPECT_EQ(bitrate->itemText(0), "3500");
	EXPECT_EQ(dialog.findChild<QComboBox *>("comboBox_framerate")->currentText(), "30");
}

TEST_F(MainFrameClarity, ClosedUntouchedTheProfileKeeps30FpsAnd2500Kbps)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_TRUE(SignIn(service));

	ASSERT_TRUE(StartCore());
	Build();
	ASSERT_EQ(Init(), "");
	ASSERT_TRUE(WaitFor([this] { return window->m_clarityConfig.items.size() == 2; }, 10000));

	/* "高清" offers 20 and 25 fps and 1500 kb/s only. */
	config_t *profile = window->ProfileConfig();
	config_set_int(profile, "Video", "ClarityLevel", 2);
	config_set_uint(profile, "Video", "BaseCX", 1280);
	config_set_uint(profile, "Video", "BaseCY", 720);
	config_set_uint(profile, "Video", "OutputCX", 1280);
	config_set_uint(profile, "Video", "OutputCY", 720);
	config_set_int(profile, "Video", "FPSNum", 30);
	config_set_int(profile, "Video", "FPSInt", 30);
	config_set_int(profile, "SimpleOutput", "VBitrate", 2500);
	window->SaveConfig();
	char path[512];
	ASSERT_GT(window->ProfileFilePath(path, sizeof(path), "basic.ini"), 0);
	auto read_file = [&path]() {
		std::ifstream in(path, std::ios::binary);
		std::stringstream bytes;
		bytes << in.rdbuf();
		return bytes.str();
	};
	const std::string before = read_file();
	ASSERT_NE(before.find("VBitrate=2500"), std::string::npos);

	mediaSetting dialog(window->m_mediaSettings, window);
	auto *bitrate = dialog.findChild<QComboBox *>("comboBox_bitrate");
	auto *fps = dialog.findChild<QComboBox *>("comboBox_framerate");
	EXPECT_EQ(bitrate->currentText(), "2500");
	EXPECT_EQ(fps->currentText(), "30");
	/* The entry's own choices stay offered beside the stored ones. */
	EXPECT_NE(bitrate->findText("1500"), -1);
	EXPECT_NE(fps->findText("20"), -1);
	dialog.findChild<QPushButton *>("btn_close")->click();
	EXPECT_EQ(dialog.result(), 1);
	EXPECT_EQ(read_file(), before);
	EXPECT_EQ(config_get_int(profile, "Video", "FPSNum"), 30);
	EXPECT_EQ(config_get_int(profile, "SimpleOutput", "VBitrate"), 2500);
}
