/* CMainFrame with the live tools and the source records installed as the program installs
 * them, signed in at the live-service stand-in.  Watch together: the service's film list
 * names two rtmp films that ffmpeg pushes to nginx-rtmp (red and blue), a "file:" film and
 * a "concat:" one; the window makes its "陪你看" button, the picker lists the two rtmp
 * films, the second one chosen is added as a network media source with its address that
 * plays blue in the program, and "add_peinikan" with its id reaches the media log.  A film
 * list answered 500 makes no button and the slot says "暂无可播放片源".  Room control:
 * the eight items of the settings dialog land in the profile's [audience] after each
 * run. */
#include "mainframe-signed-in-test.h"
#include "mainframe-sources-test.h"

#include "chat-room-manager.h"
#include "live-tools.h"
#include "nginx-rtmp.h"
#include "peer-process.h"
#include "wnd-tavi-movie.h"

#include <util/config-file.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QToolButton>

#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace mainframetest;

namespace
{

/* Runs trigger and hands each modal widget that shows, once, to answer (from inside its
 * own loop); how many were answered. */
int AnswerModals(const std::function<void()> &trigger, const std::function<void(QWidget *)> &answer)
{
	int answered = 0;
	QWidget *last = nullptr;
	QTimer poll;
	QObject::connect(&poll, &QTimer::timeout, [&]() {
		QWidget *modal = QApplication::activeModalWidget();
		if (!modal || !modal->isVisible() || modal == last)
			return;
		last = modal;
		answered++;
		answer(modal);
	});
	poll.start(20);
	trigger();
	poll.stop();
	return answered;
}

/* One film of the service's list as "/zub/video/videoList" answers it. */
struct Film {
	std::string id, name, url;
};

std::string FilmList(const std::vector<Film> &films)
{
	std::string items;
	for (const Film &f : films)
		items += std::string(items.empty() ? "" : ",") + "{\"mvID\":\"" + f.id +
			 "\",\"mvNmae\":\"" + f.name + "\",\"mvUrl\":\"" + f.url +
			 "\",\"picUrl\":\"\"}";
	return "{\"ec\":0,\"data\":{\"result\":{\"data\":[" + items + "]}}}";
}

class MainFrameLiveTools : public SignedInTest
{
      protected:
	void SetUp() override
	{
		SignedInTest::SetUp();
		InstallLiveTools();
		InstallSourceParams();
	}
	void TearDown() override
	{
		SignedInTest::TearDown();
		SourceDialogsSeamSlot::Install(nullptr);
		LiveToolsSeamSlot::Install(nullptr);
	}

	/* Signs in with the film list answered status and body, then loads the window. */
	void Load(LiveServiceRunner &service, int status, const std::string &body)
	{
		ASSERT_TRUE(SignIn(service, [&](LiveServiceRunner &s) {
			StandInScript films;
			films.path = "/zub/video/videoList";
			films.status = status;
			films.body = body;
			return s.script(films);
		}));
		ASSERT_TRUE(StartCore());
		Build();
		ASSERT_EQ(Init(), "");
	}

	/* Waits until the window's work pool has run every task queued so far (a higher
	 * profile version queues the phone-live check behind them) and the interface thread
	 * has taken what they posted. */
	bool WorkPoolDone(LiveServiceRunner &service)
	{
		auto phoneChecks = [&] {
			size_t n = 0;
			for (const StandInRequest &r : service.journal())
				n += r.target.rfind("/zub/room/phoneInfo", 0) == 0;
			return n;
		};
		const size_t before = phoneChecks();
		window->on_version_update(++version);
		window->on_version_update(++version);
		if (!WaitFor([&] { return phoneChecks() > before; }, 20000))
			return false;
		QCoreApplication::processEvents();
		return true;
	}

	int version = 0;

	static bool Requested(LiveServiceRunner &service, const std::string &path)
	{
		for (const StandInRequest &r : service.journal())
			if (r.target.rfind(path, 0) == 0)
				return true;
		return false;
	}
};

} // namespace

TEST_F(MainFrameLiveTools, TheChosenFilmBecomesTheWindowsNetworkSource)
{
	TempTree files;
	NginxRtmp nginx(files.root.string());
	ASSERT_TRUE(nginx.start());
	peer::Process red, blue;
	for (auto [process, colour, name] :
	     {std::tuple{&red, "red", "one"}, std::tuple{&blue, "blue", "two"}})
		ASSERT_TRUE(process->start({"ffmpeg", "-v", "error", "-re", "-f", "lavfi", "-i",
					    std::string("color=c=") + colour + ":size=320x240:rate=25",
					    "-t", "120", "-c:v", "libx264", "-preset", "ultrafast",
					    "-tune", "zerolatency", "-g", "25", "-f", "flv",
					    nginx.url() + "/" + name}));
	const std::string one = nginx.url() + "/one", two = nginx.url() + "/two";

	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(Load(service, 200,
				     FilmList({{"mv-red", "红色", one},
					       {"mv-file", "本地", "file:///etc/passwd"},
					       {"mv-blue", "蓝色", two},
					       {"mv-concat", "拼接", "concat:a|b"}})));
	ASSERT_TRUE(WaitFor([this] { return window->m_taviMovieButton != nullptr; }, 20000));
	auto *button = qobject_cast<QAbstractButton *>(window->m_taviMovieButton);
	ASSERT_NE(button, nullptr);
	EXPECT_EQ(window->m_bottomRow->indexOf(button), 0) << "first in the bottom bar";
	bool captioned = false;
	for (QLabel *label : button->findChildren<QLabel *>())
		captioned |= label->text() == QString::fromUtf8("陪你看");
	EXPECT_TRUE(captioned);

	zub_scene_t *scene = Current(window);
	ASSERT_NE(scene, nullptr);
	for (zub_sceneitem_t *item : Items(scene))
		zub_sceneitem_remove(item);
	QStringList rows;
	const int answered = AnswerModals([&] { button->click(); }, [&](QWidget *modal) {
		auto *picker = qobject_cast<CWndTaviMovie *>(modal);
		ASSERT_NE(picker, nullptr);
		auto *list = picker->findChild<QListWidget *>("movie_list");
		for (int i = 0; i < list->count(); i++)
			rows << list->item(i)->text();
		list->setCurrentRow(1);
		picker->findChild<QToolButton *>("add_movie_btn")->click();
	});
	EXPECT_EQ(answered, 1);
	EXPECT_EQ(rows, QStringList({QString::fromUtf8("1-红色"), QString::fromUtf8("2-蓝色")}));

	const std::vector<zub_sceneitem_t *> items = Items(scene);
	ASSERT_EQ(items.size(), 1u);
	zub_source_t *film = zub_sceneitem_get_source(items[0]);
	EXPECT_STREQ(zub_source_get_id(film), "ffmpeg_source");
	{
		DataHold settings(zub_source_get_settings(film));
		EXPECT_FALSE(zub_data_get_bool(settings, "is_local_file"));
		EXPECT_TRUE(zub_data_get_bool(settings, "tavi"));
		EXPECT_TRUE(zub_data_get_bool(settings, "start"));
		EXPECT_FALSE(zub_data_get_bool(settings, "edit"));
		EXPECT_EQ(zub_data_get_int(settings, "index"), 1);
		EXPECT_EQ(zub_data_get_string(settings, "input"), two);
		zub_data_array_t *playlist = zub_data_get_array(settings, "files");
		ASSERT_NE(playlist, nullptr);
		EXPECT_EQ(zub_data_array_count(playlist), 2u) << "only the rtmp films";
		zub_data_array_release(playlist);
	}

	/* The scene holds only the film: the program shows its colour. */
	zub_video_info video = {};
	ASSERT_TRUE(zub_get_video_info(&video));
	ZUBSource program(window->GetCurrentScene());
	EXPECT_TRUE(WaitFor(
	    [&] {
		    return Primary(DrawnColour(read_back_picture(program, video.base_width,
								 video.base_height, vec4{}))) == 'b';
	    },
	    30000))
	    << "the blue film plays; width " << zub_source_get_width(film) << ", active "
	    << zub_source_active(film) << ", showing " << zub_source_showing(film);

	EXPECT_TRUE(WaitFor(
	    [&] {
		    for (const StandInMediaLog &entry : service.media_log())
			    if (entry.body.find("add_peinikan") != std::string::npos &&
				entry.body.find("name:mv-blue") != std::string::npos)
				    return true;
		    return false;
	    },
	    20000));
	red.stop();
	blue.stop();
}

TEST_F(MainFrameLiveTools, AFilmListAnswered500MakesNoButtonAndTheSlotSaysSo)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(Load(service, 500, "{}"));
	ASSERT_TRUE(WorkPoolDone(service));
	EXPECT_TRUE(Requested(service, "/zub/video/videoList"));
	EXPECT_EQ(window->m_taviMovieButton, nullptr);
	EXPECT_EQ(window->m_movieList, nullptr);
	const AnsweredBox box = AnswerNextBox([this] { window->on_tavi_movie_clicked(); });
	ASSERT_TRUE(box.seen);
	EXPECT_NE(box.text.toStdString().find("暂无可播放片源"), std::string::npos);
}

TEST_F(MainFrameLiveTools, TheRoomControlSettingsLandInTheProfileAfterEachRun)
{
	LiveServiceRunner service(ConfigRoot().parent_path().string());
	ASSERT_NO_FATAL_FAILURE(Load(service, 500, "{}"));
	chatRoomManager::get_instance().SetNickName("主播甲");
	config_t *profile = window->ProfileConfig();

	struct Run {
		const char *name;
		bool welcome, follow, gift, guide;
		const char *value;
		long long stored; /* "giftValue" afterwards */
	};
	const Run runs[] = {
	    {"first", true, false, true, false, "1234567", 999999},
	    {"second", false, true, false, true, "", 0},
	    {"third", true, true, true, true, "88", 88},
	};
	for (const Run &run : runs) {
		SCOPED_TRACE(run.name);
		log.clear();
		const int answered = AnswerModals(
		    [&] { window->on_interactive_administrator_clicked(); }, [&](QWidget *dialog) {
			    const std::pair<const char *, bool> boxes[] = {{"welcome_cb", run.welcome},
									  {"follow_cb", run.follow},
									  {"gift_cb", run.gift},
									  {"guide_cb", run.guide}};
			    for (const auto &[name, on] : boxes)
				    dialog->findChild<QCheckBox *>(name)->setChecked(on);
			    dialog->findChild<QLineEdit *>("price_edit")->setText(run.value);
			    /* Closed through the title bar, which stores. */
			    QMetaObject::invokeMethod(dialog, "on_cancel_clicked");
		    });
		ASSERT_EQ(answered, 1);
		const std::pair<const char *, bool> flags[] = {
		    {"welcomeClicked", run.welcome}, {"levelClicked", false},
		    {"followClicked", run.follow},   {"giftClicked", run.gift},
		    {"guideClicked", run.guide}};
		for (const auto &[key, on] : flags) {
			EXPECT_TRUE(config_has_user_value(profile, "audience", key)) << key;
			EXPECT_EQ(config_get_bool(profile, "audience", key), on) << key;
		}
		EXPECT_TRUE(config_has_user_value(profile, "audience", "giftValue"));
		EXPECT_EQ(config_get_int(profile, "audience", "giftValue"), run.stored);
		EXPECT_STREQ(config_get_string(profile, "audience", "GuideText1"),
			     "欢迎来到【主播甲】直播间，点关注不迷路，小喜欢您就点关注，大喜欢您就送礼"
			     "物，事不宜迟赶紧行动!");
		EXPECT_STREQ(config_get_string(profile, "audience", "GuideText2"),
			     "有种喜欢叫关注。有种关心叫守护。有种告白叫陪伴。点关注不迷路。进粉丝当守护，"
			     "刷点小礼物。");
		EXPECT_TRUE(log.has_prefix(400, "-------------" + std::to_string(run.guide)));
	}
}
