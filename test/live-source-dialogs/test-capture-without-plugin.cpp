/* The capture dialogs without a capture type (no core here): empty lists, no answer from
 * the window dialog, only the boxes from the game dialog. */
#include "dialogs-fixture.h"
#include "wnd-source-cap-windows.h"
#include "wnd-source-game.h"

#include <QComboBox>

TEST(CaptureDialogsWithoutPlugin, ListsStayEmpty)
{
	CWndSourceCapWindows windows(nullptr);
	EXPECT_EQ(windows.findChild<QComboBox *>("window_list")->count(), 0);
	windows.findChild<QToolButton *>("fresh_btn")->click();
	EXPECT_EQ(windows.findChild<QComboBox *>("window_list")->count(), 0);
	EXPECT_EQ(windows.BuildSourceSettings(), nullptr);

	CWndSourceGame game(nullptr);
	EXPECT_EQ(game.findChild<QComboBox *>("window_list")->count(), 0);
	zub_data_t *answer = game.BuildSourceSettings();
	ASSERT_NE(answer, nullptr);
	EXPECT_TRUE(zub_data_get_bool(answer, "cursor"));
	EXPECT_TRUE(zub_data_get_bool(answer, "hook"));
	EXPECT_FALSE(zub_data_has_user_value(answer, "windows_des"));
}
