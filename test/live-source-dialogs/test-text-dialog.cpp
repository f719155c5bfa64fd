/* The subtitle dialog: its defaults, the colour dialog's alpha as transparency, loading an
 * existing subtitle, and the check of the text. */
#include "dialogs-fixture.h"
#include "wnd-source-text.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QTextEdit>

namespace
{

// Sets up the subtitle dialog by loading settings, by its widgets or by the colour dialog, then
// reads back what it would report. BuildSourceSettings hands out a result that the dialog replaces
// on the next call, so Answer takes a reference of its own and a DataPtr releases it. Two
// conversions recur: the colour dialog's alpha from 0 to 255 becomes a transparency from 0 to 100,
// and the preview uses half the font size.
DataPtr Answer(CWndSourceText &dialog)
{
	zub_data_t *answer = dialog.BuildSourceSettings();
	zub_data_addref(answer);
	return DataPtr(answer);
}

/* Opens the colour dialog from the "A" button and picks colour, or cancels for an
 * invalid one. */
void PickColour(CWndSourceText &dialog, const QColor &colour)
{
	// Prepared before the click, because the click runs the colour dialog and returns only when it
	// has closed.
	widgettest::answer_next_modal([colour](QWidget *modal) {
		auto *picker = qobject_cast<QColorDialog *>(modal);
		ASSERT_NE(picker, nullptr);
		EXPECT_EQ(picker->windowTitle(), QString::fromUtf8("选择颜色"));
		if (!colour.isValid()) {
			picker->reject();
			return;
		}
		// The current colour must be set before accept, which takes it as the chosen one.
		picker->setCurrentColor(colour);
		picker->accept();
	});
	ButtonWithText(&dialog, "A")->click();
}

} // namespace

TEST(CWndSourceText, NewDialogAnswersTheDefaults)
{
	CWndSourceText dialog(nullptr);
	DataPtr answer = Answer(dialog);
	EXPECT_EQ(zub_data_get_int(answer.get(), "text_color"), 0xFF45A6);
	EXPECT_EQ(zub_data_get_int(answer.get(), "text_alpha"), 0);
	EXPECT_STREQ(zub_data_get_string(answer.get(), "font_name"), "微软雅黑");
	EXPECT_EQ(zub_data_get_int(answer.get(), "font_size"), 36);
	EXPECT_EQ(zub_data_get_int(answer.get(), "slode_speed"), 40);
	EXPECT_EQ(zub_data_get_int(answer.get(), "layout_v"), 0);
	const QFont preview = dialog.findChild<QTextEdit *>("text_edit")->font();
	EXPECT_EQ(preview.family(), QString::fromUtf8("微软雅黑"));
	// The preview shows size 36 at half, 18 points.
	EXPECT_EQ(preview.pointSize(), 18);
	auto *sizes = dialog.findChild<QComboBox *>("font_sizes");
	// Entries are read as numbers, and one that is no number would count as 0 and fail as well.
	for (int i = 0; i < sizes->count(); ++i)
		EXPECT_GE(sizes->itemText(i).toInt(), 16);
}

TEST(CWndSourceText, ColourDialogAlphaBecomesTransparency)
{
	const struct {
		int alpha, transparency;
	} cases[] = {{128, 50}, {255, 0}, {0, 100}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.alpha);
		CWndSourceText dialog(nullptr);
		PickColour(dialog, QColor(0x12, 0x34, 0x56, c.alpha));
		DataPtr answer = Answer(dialog);
		EXPECT_EQ(zub_data_get_int(answer.get(), "text_alpha"), c.transparency);
		// The colour holds red, green and blue only, with red in the high byte; the alpha is
		// reported apart from it.
		EXPECT_EQ(zub_data_get_int(answer.get(), "text_color"), 0x123456);
	}
}

TEST(CWndSourceText, CancelledColourDialogKeepsColourAndTransparency)
{
	CWndSourceText dialog(nullptr);
	DataPtr in(zub_data_create());
	zub_data_set_int(in.get(), "text_color", 0x00FF00);
	zub_data_set_int(in.get(), "text_alpha", 30);
	dialog.LoadSourceSettings(in.get());
	// A default QColor is invalid, which makes PickColour cancel.
	PickColour(dialog, QColor());
	DataPtr answer = Answer(dialog);
	EXPECT_EQ(zub_data_get_int(answer.get(), "text_color"), 0x00FF00);
	EXPECT_EQ(zub_data_get_int(answer.get(), "text_alpha"), 30);
}

TEST(CWndSourceText, LoadedValuesComeBackOnConfirm)
{
	CWndSourceText dialog(nullptr);
	DataPtr in(zub_data_create());
	zub_data_set_string(in.get(), "text", "欢迎");
	zub_data_set_int(in.get(), "text_alpha", 30);
	zub_data_set_int(in.get(), "text_color", 0x336699);
	// The speed is loaded as "text_speed" but reported as "slode_speed". Zero means no scrolling,
	// so the box below is unchecked.
	zub_data_set_int(in.get(), "text_speed", 0);
	zub_data_set_string(in.get(), "font_name", "微软雅黑");
	zub_data_set_int(in.get(), "font_size", 20);
	dialog.LoadSourceSettings(in.get());

	EXPECT_FALSE(dialog.findChild<QCheckBox *>("scroll_box")->isChecked());
	EXPECT_EQ(dialog.findChild<QComboBox *>("font_sizes")->currentText(), "20");
	EXPECT_EQ(dialog.findChild<QTextEdit *>("text_edit")->font().pointSize(), 10);
	EXPECT_EQ(RunDialog(dialog, [](QWidget *d) { ButtonWithText(d, "添加字幕")->click(); }),
		  QDialog::Accepted);
	DataPtr answer = Answer(dialog);
	EXPECT_STREQ(zub_data_get_string(answer.get(), "text"), "欢迎");
	EXPECT_EQ(zub_data_get_int(answer.get(), "text_alpha"), 30);
	EXPECT_EQ(zub_data_get_int(answer.get(), "text_color"), 0x336699);
	EXPECT_EQ(zub_data_get_int(answer.get(), "slode_speed"), 0);
	EXPECT_EQ(zub_data_get_int(answer.get(), "font_size"), 20);

	// Ticking the box replaces the loaded 0 with the default speed of 40.
	ButtonWithText(&dialog, "文字滚动")->click();
	EXPECT_EQ(zub_data_get_int(Answer(dialog).get(), "slode_speed"), 40);
}

TEST(CWndSourceText, BlankTextIsAcceptedAndEmptyTextRefused)
{
	// Spaces and line breaks count as text; only a field with no characters is refused.
	for (const char *text : {" ", "\n\n", " \n "}) {
		CWndSourceText dialog(nullptr);
		dialog.findChild<QTextEdit *>("text_edit")->setPlainText(text);
		EXPECT_EQ(RunDialog(dialog, [](QWidget *d) { ButtonWithText(d, "添加字幕")->click(); }),
			  QDialog::Accepted);
	}
	CWndSourceText dialog(nullptr);
	EXPECT_EQ(RefusalOf(dialog, "添加字幕"), QString::fromUtf8("请输入字幕内容"));
}

TEST(CWndSourceText, ResultIsReplacedNotLeaked)
{
	CWndSourceText dialog(nullptr);
	DataPtr first = Answer(dialog);
	DataPtr second = Answer(dialog);
	// The first result is still referenced, so its memory cannot be reused and different addresses
	// mean different objects.
	EXPECT_NE(first.get(), second.get());
	EXPECT_EQ(zub_data_get_int(first.get(), "font_size"), 36) << "a kept result stays valid";
}

/* Without the substitute for the default family, the sizes are the standard ones and a new
 * subtitle still gets 36 (not a size 0 that draws nothing). */
TEST(CWndSourceText, WithoutTheSubstituteTheStandardSizesServe)
{
	// Font substitutes are shared by the whole process, so they are saved here and put back at the
	// end for the other tests.
	const QStringList substitutes = QFont::substitutes(QString::fromUtf8("微软雅黑"));
	QFont::removeSubstitutions(QString::fromUtf8("微软雅黑"));
	{
		// Created after the removal, as the dialog picks its sizes while being built; the block
		// destroys it before the substitutes return.
		CWndSourceText dialog(nullptr);
		auto *sizes = dialog.findChild<QComboBox *>("font_sizes");
		EXPECT_GT(sizes->count(), 0);
		EXPECT_EQ(zub_data_get_int(dialog.BuildSourceSettings(), "font_size"), 36);
	}
	QFont::insertSubstitutions(QString::fromUtf8("微软雅黑"), substitutes);
}
