/* The camera dialog without a camera type (no core here): no cameras, no resolutions and
 * no answer, so nothing would be added. */
#include "dialogs-fixture.h"
#include "source-camera-setting-dlg.h"

#include <QComboBox>

TEST(CameraDialogWithoutPlugin, NoDevicesGiveNoAnswer)
{
	for (int mode : {0, 1}) {
		SourceCameraSettingDlg dialog(mode, nullptr);
		EXPECT_EQ(dialog.findChild<QComboBox *>("cb_she_xiang_tou")->count(), 0);
		EXPECT_EQ(dialog.findChild<QComboBox *>("cb_fen_bian_lv")->count(), 0);
		EXPECT_EQ(dialog.BuildSourceSettings(), nullptr) << mode;
	}
}
