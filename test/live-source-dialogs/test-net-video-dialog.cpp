/* The network video dialog: the address goes back exactly as typed; an empty one is
 * refused. */
#include "dialogs-fixture.h"
#include "wnd-source-net-video.h"

#include <gtest/gtest.h>

#include <QLineEdit>

// Loads an address, confirms, and compares the reported string byte for byte; an empty field must
// give the refusal text instead.
TEST(CWndSourceNetVideo, AddressComesBackUnchanged)
{
	// A single space counts as an address, and the last one has inner and trailing spaces, so
	// trimming or URL encoding would show as a difference.
	for (const char *url : {"rtmp://127.0.0.1:1935/live/one", " ", "http://a b/c?x=1 "}) {
		SCOPED_TRACE(url);
		CWndSourceNetVideo dialog(nullptr);
		DataPtr in(zub_data_create());
		zub_data_set_string(in.get(), "url", url);
		dialog.LoadSourceSettings(in.get());
		EXPECT_EQ(RunDialog(dialog, [](QWidget *d) { ButtonWithText(d, "添加视频")->click(); }),
			  QDialog::Accepted);
		zub_data_t *answer = dialog.BuildSourceSettings();
		EXPECT_STREQ(zub_data_get_string(answer, "url"), url);
	}
}

TEST(CWndSourceNetVideo, EmptyAddressIsRefused)
{
	CWndSourceNetVideo dialog(nullptr);
	EXPECT_EQ(dialog.findChild<QLineEdit *>()->placeholderText(),
		  QString::fromUtf8("请输入网络视频地址的链接"));
	EXPECT_EQ(RefusalOf(dialog, "添加视频"), QString::fromUtf8("请输入网络源地址"));
}
