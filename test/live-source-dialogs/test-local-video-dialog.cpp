/* The local play-list dialog on a started core: rows with thumbnails grabbed by the media
 * source from ffmpeg-made clips (read back with ffprobe), the rebuild below eight paths,
 * the duration text, the controls that change nothing, the missing thumbnail folder. */
#include "dialogs-fixture.h"
#include "media-core.h"
#include "peer-process.h"
#include "wnd-source-local-video.h"
#include "wnd-video-item.h"

#include <gtest/gtest.h>

#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdlib>

namespace
{

// Drives the local play-list dialog through its own slots and through what it reports. The clips
// are encoded once for the whole suite and shared, while each test gets a fresh dialog. Paths go
// in by LoadSourceSettings or by a prepared answer to the file dialog; they come out as rows in
// the list and as "array_file" in BuildSourceSettings, and the tests compare the two. Thumbnails
// are read from disk, where each has its row number as its name, so a row's place in the list also
// decides its picture file.
class LocalVideoDialog : public ::testing::Test
{
      protected:
	static QTemporaryDir *clips;
	static QStringList files; // red 2 s, green 3 s, blue 4 s, then a tone

	static void SetUpTestSuite()
	{
		clips = new QTemporaryDir;
		const std::string folder = clips->path().toStdString();
		const char *colours[] = {"red", "green", "blue"};
		for (int i = 0; i < 3; ++i) {
			const std::string name = std::string(colours[i]) + ".mp4";
			ASSERT_TRUE(make_clip(folder,
					      {"-f", "lavfi", "-i",
					       std::string("color=c=") + colours[i] +
						   ":size=320x240:rate=25:duration=" +
						   std::to_string(i + 2),
					       "-c:v", "libx264", "-pix_fmt", "yuv420p"},
					      name));
			files.append(clips->filePath(QString::fromStdString(name)));
		}
		ASSERT_TRUE(make_clip(folder, {"-f", "lavfi", "-i", "sine=frequency=440:duration=1",
					       "-c:a", "libmp3lame"},
				      "tone.mp3"));
		files.append(clips->filePath("tone.mp3"));
	}

	static void TearDownTestSuite()
	{
		delete clips;
		clips = nullptr;
		// The list is static, so a repeated run of the suite would otherwise append after the old
		// paths, and files[0] would name a clip in a deleted folder.
		files.clear();
	}

	QListWidget *List() { return dialog.findChild<QListWidget *>("video_list"); }
	// Gives null when the row does not exist or has no item widget. RowText does not check for
	// that, so tests assert the row count before they read rows.
	WndVideoItem *Row(int row) { return qobject_cast<WndVideoItem *>(List()->itemWidget(List()->item(row))); }
	QString RowText(int row, const char *label) { return Row(row)->findChild<QLabel *>(label)->text(); }
	QStringList Reported() { return PathsIn(dialog.BuildSourceSettings(), "array_file"); }
	static std::string Thumbnail(int row)
	{
		return media_core_root() + "/tavi/head/" + std::to_string(row) + ".bmp";
	}
	// The answer is prepared first because the slot opens the file dialog itself and has finished
	// with it by the time it returns.
	void Choose(const QStringList &chosen)
	{
		AnswerFileDialog(chosen);
		dialog.on_select_clicked();
	}

	CWndSourceLocalVideo dialog{nullptr};
};

QTemporaryDir *LocalVideoDialog::clips = nullptr;
QStringList LocalVideoDialog::files;

/* The picture size ffprobe reads from a bitmap, "WxH". */
std::string ProbedSize(const std::string &path)
{
	// The csv options leave out the section name and put an x between the fields, so 320 and 240
	// come out as "320x240". The text is cut at the first newline, and a failed probe gives a word
	// that can equal no size.
	peer::Result probe = peer::run({"ffprobe", "-v", "error", "-show_entries",
					"stream=width,height", "-of", "csv=p=0:s=x", path});
	return probe.ok() ? probe.output.substr(0, probe.output.find('\n')) : "(unreadable)";
}

} // namespace

// Milliseconds are cut, not rounded: 2999 is still two seconds. 3725000 ms is 3600 + 120 + 5
// seconds, hence 01:02:05. Hours wrap after a day, so 25 hours read as 01:00:00.
TEST(PlayListDurationText, HoursMinutesSecondsOfADay)
{
	struct {
		long long ms;
		const char *text;
	} cases[] = {{0, "00:00:00"},	      {2000, "00:00:02"},	 {2999, "00:00:02"},
		     {3725000, "01:02:05"}, {25LL * 3600000, "01:00:00"}, {86399000, "23:59:59"}};
	for (const auto &c : cases)
		EXPECT_EQ(PlayListDurationText(c.ms), c.text) << c.ms;
}

TEST_F(LocalVideoDialog, ThreeFilesGiveThreeRowsWithTheirThumbnails)
{
	QString title;
	AnswerFileDialog(files.mid(0, 3), &title);
	dialog.on_select_clicked();
	EXPECT_EQ(title, QString::fromUtf8("添加视频"));
	ASSERT_EQ(List()->count(), 3);
	const char *names[] = {"red.mp4", "green.mp4", "blue.mp4"};
	const char *durations[] = {"00:00:02", "00:00:03", "00:00:04"};
	for (int row = 0; row < 3; ++row) {
		SCOPED_TRACE(row);
		EXPECT_EQ(Row(row)->RowIndex(), row);
		EXPECT_EQ(RowText(row, "name"), names[row]);
		EXPECT_EQ(RowText(row, "duration"), durations[row]);
		EXPECT_EQ(ProbedSize(Thumbnail(row)), "320x240");
		EXPECT_EQ(Row(row)->findChild<QPushButton *>("thumbnail")->styleSheet(),
			  QString("image: url(%1)").arg(QString::fromStdString(Thumbnail(row))));
	}
	// The middle pixel of the 320x240 picture is tested against loose bounds, since H.264 in
	// yuv420p does not bring pure red back exactly.
	const QImage red(QString::fromStdString(Thumbnail(0)));
	EXPECT_GT(red.pixelColor(160, 120).red(), 200);
	EXPECT_LT(red.pixelColor(160, 120).green(), 60);
	EXPECT_EQ(Reported(), files.mid(0, 3));
}

TEST_F(LocalVideoDialog, BelowEightPathsTheListIsMadeAgainWhole)
{
	Choose(files.mid(0, 3));
	// The second choice repeats files[0]. Three paths and two more make five, and the red clip
	// stands at both 0 and 4, so a path already listed is not filtered out.
	Choose({files[3], files[0]});
	ASSERT_EQ(List()->count(), 5);
	EXPECT_EQ(Reported(), (QStringList{files[0], files[1], files[2], files[3], files[0]}));
	for (int row = 0; row < 5; ++row)
		EXPECT_EQ(Row(row)->RowIndex(), row);
	EXPECT_EQ(RowText(3, "name"), "tone.mp3");
	// The tone lasts one second, yet its row shows zero.
	EXPECT_EQ(RowText(3, "duration"), "00:00:00") << "the audio file has no picture";
	EXPECT_EQ(RowText(4, "name"), "red.mp4");

	// An empty answer stands for a cancelled file dialog.
	AnswerFileDialog({});
	dialog.on_select_clicked();
	EXPECT_EQ(List()->count(), 5) << "a cancelled file dialog adds nothing";
}

TEST_F(LocalVideoDialog, FromNinePathsOnlyTheNewFileGetsARow)
{
	QStringList nine;
	// The three clips repeat in turn, so red is at 0, 3 and 6, green at 1, 4 and 7, blue at 2, 5
	// and 8.
	for (int i = 0; i < 9; ++i)
		nine.append(files[i % 3]);
	dialog.LoadSourceSettings(WithPaths(nine).get());
	ASSERT_EQ(List()->count(), 9);
	// The widgets' addresses are kept to tell a row left alone from one made again with the same
	// content.
	std::vector<WndVideoItem *> before;
	for (int row = 0; row < 9; ++row)
		before.push_back(Row(row));

	Choose({files[2]});
	ASSERT_EQ(List()->count(), 10);
	for (int row = 0; row < 9; ++row)
		EXPECT_EQ(Row(row), before[row]) << "row " << row << " stays";
	EXPECT_EQ(Row(9)->RowIndex(), 9);
	// The tenth path is the blue clip of four seconds, and its thumbnail takes the next free
	// number, 9.
	EXPECT_EQ(RowText(9, "duration"), "00:00:04");
	EXPECT_EQ(ProbedSize(Thumbnail(9)), "320x240");
	EXPECT_EQ(Reported(), nine + QStringList{files[2]});
}

TEST_F(LocalVideoDialog, StartIndexIsNotKeptAndNothingElseChangesAnything)
{
	DataPtr in = WithPaths(files.mid(0, 2));
	// A start index of 2 goes in and 0 is expected back below.
	zub_data_set_int(in.get(), "start_index", 2);
	dialog.LoadSourceSettings(in.get());
	ASSERT_EQ(List()->count(), 2);

	// The signal is emitted directly, which reaches the connected slots without needing the row's
	// position on the screen.
	emit List()->itemDoubleClicked(List()->item(1));
	QContextMenuEvent right(QContextMenuEvent::Mouse, QPoint(30, 80));
	QApplication::sendEvent(&dialog, &right);
	Row(0)->findChild<QPushButton *>("grey")->click();
	EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

	EXPECT_EQ(RunDialog(dialog, [](QWidget *d) { ButtonWithText(d, "添加视频")->click(); }),
		  QDialog::Accepted);
	zub_data_t *answer = dialog.BuildSourceSettings();
	EXPECT_EQ(zub_data_get_int(answer, "start_index"), 0);
	EXPECT_TRUE(zub_data_get_bool(answer, "local_file"));
	EXPECT_EQ(PathsIn(answer, "array_file"), files.mid(0, 2));
	EXPECT_EQ(List()->count(), 2);
}

TEST_F(LocalVideoDialog, AnEmptyListIsRefused)
{
	EXPECT_EQ(RefusalOf(dialog, "添加视频"), QString::fromUtf8("请选择视频"));
}

/* A file with markup in its name is shown as the name itself. */
TEST_F(LocalVideoDialog, FileNamesAreShownAsPlainText)
{
	// QLabel guesses the format by default and would take this name for rich text. Its text()
	// returns the raw string in either case, so the format has to be checked as well.
	const QString odd = clips->filePath("<b>bold<i>.mp4");
	ASSERT_TRUE(QFile::copy(files[0], odd));
	Choose({odd});
	EXPECT_EQ(Row(0)->findChild<QLabel *>("name")->textFormat(), Qt::PlainText);
	EXPECT_EQ(RowText(0, "name"), "<b>bold<i>.mp4");
}

TEST_F(LocalVideoDialog, WithoutTheThumbnailFolderNoRowsAreMade)
{
	// Copied into a string before the change, because setenv may invalidate what getenv returned.
	// The variable must already be set here.
	const std::string saved = getenv("TAVI_CONFIG_ROOT");
	/* A root under a plain file: no folder can be made there. */
	const std::string blocked = media_core_root() + "/plain-file";
	// Opening for writing creates the empty file; the temporary QFile closes it again at the end
	// of the statement.
	ASSERT_TRUE(QFile(QString::fromStdString(blocked)).open(QIODevice::WriteOnly));
	setenv("TAVI_CONFIG_ROOT", (blocked + "/root").c_str(), 1);

	// Loading and choosing differ here: loaded paths stay reported without any row, while chosen
	// ones are not added to the paths at all.
	dialog.LoadSourceSettings(WithPaths({files[0]}).get());
	EXPECT_EQ(List()->count(), 0);
	EXPECT_EQ(Reported(), QStringList{files[0]}) << "the paths are still reported";
	Choose({files[1]});
	EXPECT_EQ(List()->count(), 0);
	EXPECT_EQ(Reported(), QStringList{files[0]}) << "the chosen files are dropped";
	// One path is still reported, yet the dialog refuses, so a path without a row is not enough to
	// confirm.
	EXPECT_EQ(RefusalOf(dialog, "添加视频"), QString::fromUtf8("请选择视频"));

	// The environment belongs to the whole process, so later tests need the old root back. The
	// checks since the change are EXPECTs, which do not return early and skip this.
	setenv("TAVI_CONFIG_ROOT", saved.c_str(), 1);
}
