/* The watch-together picker: its rows, selection, getters, acceptance and rejection, the
 * films it leaves out, and the seam operation that runs it. */
#include "live-tools.h"
#include "log-capture.h"
#include "movie-list.h"
#include "title-bar.h"
#include "widget-test.h"
#include "wnd-tavi-movie.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QToolButton>

#include <string>
#include <vector>

namespace
{

// Feeds film arrays to the watch-together picker and checks which rows it lists, which film it
// reports as chosen and how it ends. FilmArray builds the input and releases it at the end of the
// test, after the pickers declared later are gone. Rows reads the list on screen, while Values
// reads the playlist the picker hands out and releases it. The last test takes the same path
// through LiveTools, with the modal dialog answered by a callback registered beforehand.
struct Film {
	const char *id, *name, *url;
};

/* A film array like the service's video list; released by the deleter. */
struct FilmArray {
	explicit FilmArray(const std::vector<Film> &films) : array(zub_data_array_create())
	{
		for (const Film &f : films) {
			zub_data_t *item = zub_data_create();
			zub_data_set_string(item, "id", f.id);
			zub_data_set_string(item, "name", f.name);
			zub_data_set_string(item, "url", f.url);
			zub_data_set_string(item, "pic", "https://img.example/p.png");
			// The array keeps its own reference to the item, so the one from zub_data_create is
			// dropped right after.
			zub_data_array_push_back(array, item);
			zub_data_release(item);
		}
	}
	~FilmArray() { zub_data_array_release(array); }
	zub_data_array_t *array;
};

// The third name carries markup, which must appear in the row as plain characters, and the
// addresses mix rtmp and https.
const std::vector<Film> kThree = {{"v1", "红色", "rtmp://127.0.0.1/live/red"},
				  {"v2", "蓝色", "rtmp://127.0.0.1/live/blue"},
				  {"v3", "<b>绿</b>", "https://cdn.example/green.flv"}};

std::vector<QString> Rows(CWndTaviMovie &picker)
{
	std::vector<QString> rows;
	auto *list = picker.findChild<QListWidget *>("movie_list");
	for (int i = 0; i < list->count(); i++)
		rows.push_back(list->item(i)->text());
	return rows;
}

// Takes over the caller's reference: the playlist is released here and must not be used
// afterwards. The strings are copied out before their items are released.
std::vector<std::string> Values(zub_data_array_t *playlist)
{
	std::vector<std::string> values;
	for (size_t i = 0; i < zub_data_array_count(playlist); i++) {
		zub_data_t *item = zub_data_array_item(playlist, i);
		values.push_back(zub_data_get_string(item, "value"));
		zub_data_release(item);
	}
	zub_data_array_release(playlist);
	return values;
}

// Joins the text of every label, so a test can search for a message without knowing which label
// shows it.
QString RemindText(QWidget *box)
{
	QString text;
	for (QLabel *label : box->findChildren<QLabel *>())
		text += label->text();
	return text;
}

} // namespace

TEST(MoviePicker, RowsSelectionAndGetters)
{
	FilmArray films(kThree);
	CWndTaviMovie picker(films.array, nullptr);
	// Row numbers start at 1 while list indexes start at 0.
	EXPECT_EQ(Rows(picker),
		  (std::vector<QString>{QString::fromUtf8("1-红色"), QString::fromUtf8("2-蓝色"),
					QString::fromUtf8("3-<b>绿</b>")}));
	// With nothing selected the id is null but the row is 0, the same as for the first film. Only
	// the id tells the two apart.
	EXPECT_EQ(picker.GetSelectedId(), nullptr);
	EXPECT_EQ(picker.GetCurrentRow(), 0);
	EXPECT_EQ(Values(picker.GetPlaylist()),
		  (std::vector<std::string>{kThree[0].url, kThree[1].url, kThree[2].url}));

	auto *list = picker.findChild<QListWidget *>("movie_list");
	list->setCurrentRow(1);
	EXPECT_EQ(picker.GetCurrentRow(), 1);
	EXPECT_STREQ(picker.GetSelectedId(), "v2");
	// The playlist still has the second film at index 1, matching GetCurrentRow, so row and
	// playlist can be used together. The caller releases both the item and the playlist.
	zub_data_array_t *playlist = picker.GetPlaylist();
	zub_data_t *second = zub_data_array_item(playlist, 1);
	EXPECT_STREQ(zub_data_get_string(second, "value"), "rtmp://127.0.0.1/live/blue");
	zub_data_release(second);
	zub_data_array_release(playlist);

	// A null film array is allowed and gives no rows, an empty playlist and a null id.
	CWndTaviMovie empty(nullptr, nullptr);
	EXPECT_TRUE(Rows(empty).empty());
	EXPECT_TRUE(Values(empty.GetPlaylist()).empty());
	EXPECT_EQ(empty.GetSelectedId(), nullptr);
}

TEST(MoviePicker, AddWithoutSelectionRemindsAndStays)
{
	FilmArray films(kThree);
	CWndTaviMovie picker(films.array, nullptr);
	picker.show();
	QString reminded;
	// The reminder is modal and holds up the click below, so its answer must be registered first.
	// It saves the text and closes the box, which lets the click return.
	widgettest::answer_next_modal([&](QWidget *box) {
		reminded = RemindText(box);
		box->close();
	});
	picker.findChild<QToolButton *>("add_movie_btn")->click();
	EXPECT_TRUE(reminded.contains(QString::fromUtf8("请选择一部电影")))
	    << reminded.toStdString();
	// A result of 0 is both Rejected and the value of a dialog that has not finished, so the
	// visibility check is what proves the picker stayed open.
	EXPECT_TRUE(picker.isVisible());
	EXPECT_EQ(picker.result(), 0);

	// The same picker must still work after the reminder: with row 0 selected, the same button now
	// accepts and hides it.
	picker.findChild<QListWidget *>("movie_list")->setCurrentRow(0);
	picker.findChild<QToolButton *>("add_movie_btn")->click();
	EXPECT_EQ(picker.result(), QDialog::Accepted);
	EXPECT_FALSE(picker.isVisible());
}

TEST(MoviePicker, DoubleClickAcceptsAndTheTitleBarsCloseRejects)
{
	FilmArray films(kThree);
	{
		CWndTaviMovie picker(films.array, nullptr);
		picker.show();
		auto *list = picker.findChild<QListWidget *>("movie_list");
		list->setCurrentRow(2);
		// The signal is emitted directly, so no mouse position or double-click timing is involved.
		// The row is selected beforehand because the id is read from the selection.
		emit list->itemDoubleClicked(list->item(2));
		EXPECT_EQ(picker.result(), QDialog::Accepted);
		// The choice must remain readable after the dialog has closed, since that is when a caller
		// asks for it.
		EXPECT_STREQ(picker.GetSelectedId(), "v3");
	}
	CWndTaviMovie picker(films.array, nullptr);
	picker.show();
	emit picker.findChild<CTitleBar *>()->OnClose();
	EXPECT_EQ(picker.result(), QDialog::Rejected);
}

TEST(MoviePicker, OnlyNetworkFilmsAreListedAndPlayed)
{
	struct Case {
		const char *url;
		bool playable;
	} cases[] = {
	    {"https://cdn.example/a.flv", true},
	    {"file:///etc/passwd", false},
	    {"concat:a|b", false},
	    {"rtmp://127.0.0.1/live/b", true},
	    {"", false},
	    {"ftp://host/c", false},
	    {"HTTP://host/d", true},
	    {"rtmps://host/e", true},
	    {"subfile:,,start,0,end,0,:/etc/passwd", false},
	    {"pipe:0", false},
	    {"https:/no-authority", false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(movie::IsPlayableFilmUrl(c.url), c.playable) << c.url;

	// The capture starts before the picker is built, so that messages logged during construction
	// are caught.
	LogCapture log;
	FilmArray films({{"a", "A", "https://cdn.example/a.flv"},
			 {"p", "P", "file:///etc/passwd"},
			 {"c", "C", "concat:a|b"},
			 {"b", "B", "rtmp://127.0.0.1/live/b"},
			 {"e", "E", ""},
			 {"f", "F", "ftp://host/c"}});
	CWndTaviMovie picker(films.array, nullptr);
	// Numbers count the listed films, not their places in the input: B is fourth in the array but
	// becomes row 2.
	EXPECT_EQ(Rows(picker), (std::vector<QString>{"1-A", "2-B"}));
	EXPECT_EQ(
	    Values(picker.GetPlaylist()),
	    (std::vector<std::string>{"https://cdn.example/a.flv", "rtmp://127.0.0.1/live/b"}));
	picker.findChild<QListWidget *>("movie_list")->setCurrentRow(1);
	// Row 1 must lead to b. Using the row as an index into the original array would give p, which
	// was left out.
	EXPECT_STREQ(picker.GetSelectedId(), "b");
	// Other code may log too, so only lines starting with the picker's prefix are kept; rfind with
	// position 0 is a prefix test.
	std::vector<std::string> left_out;
	for (const LogCapture::Line &line : log.lines())
		if (line.second.rfind("CWndTaviMovie: film ", 0) == 0)
			left_out.push_back(line.second);
	EXPECT_EQ(left_out, (std::vector<std::string>{
				"CWndTaviMovie: film p left out, address file:<redacted>",
				"CWndTaviMovie: film c left out, address concat:<redacted>",
				"CWndTaviMovie: film e left out, address <none>:<redacted>",
				"CWndTaviMovie: film f left out, address ftp:<redacted>"}));
}

TEST(MoviePicker, TheSeamRunsThePickerAndHandsBackTheChoice)
{
	FilmArray films(kThree);
	LiveTools tools;
	// Starting values that differ from the expected answer, so the checks prove that the call
	// filled them in.
	int row = -1;
	zub_data_array_t *playlist = nullptr;
	std::string id;
	widgettest::answer_next_modal([](QWidget *picker) {
		picker->findChild<QListWidget *>("movie_list")->setCurrentRow(1);
		picker->findChild<QToolButton *>("add_movie_btn")->click();
	});
	ASSERT_TRUE(tools.ExecTaviMovie(films.array, nullptr, row, playlist, id));
	EXPECT_EQ(row, 1);
	EXPECT_EQ(id, "v2");
	// Values also releases the playlist that the call handed over.
	EXPECT_EQ(Values(playlist).at(1), "rtmp://127.0.0.1/live/blue");

	widgettest::answer_next_modal(
	    [](QWidget *picker) { emit picker->findChild<CTitleBar *>()->OnClose(); });
	// The old pointer was released above, so it is cleared before reuse. A cancelled picker must
	// leave it null, giving the caller nothing to release.
	playlist = nullptr;
	EXPECT_FALSE(tools.ExecTaviMovie(films.array, nullptr, row, playlist, id));
	EXPECT_EQ(playlist, nullptr);
}
