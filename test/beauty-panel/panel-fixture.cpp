/* The beauty panel tests' fixture. */
#include "panel-fixture.h"

#include "chat-room-manager.h"
#include "toast.h"

#include <cjson/cJSON.h>
#include <util/bmem.h>
#include <util/platform.h>

#include <QEvent>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{

// Borrowed from the running test, which owns the reference in its filter member. It is a global
// because the lookup handed to the model is a plain function with no context argument.
std::atomic<zub_source_t *> heldFilter{nullptr};

// Each call takes a new reference that the caller has to release. Between tests the pointer is
// null and so is the answer.
zub_source_t *TestLookup()
{
	zub_source_t *source = heldFilter.load();
	return source ? zub_source_get_ref(source) : nullptr;
}

/* Counts the notice window's appearances. */
class ShowCounter : public QObject
{
      public:
	int shown = 0;

      protected:
	// Returning false lets every event go on to the notice window, so counting does not change how
	// it behaves.
	bool eventFilter(QObject *, QEvent *event) override
	{
		if (event->type() == QEvent::Show)
			shown++;
		return false;
	}
};

/* A recorded command read back: its payload object (when it has one) before the
 * top-level values the make-up commands carry. */
SentCommand Read(const AppliedCommand &command)
{
	// A payload that is not a JSON object reads as an empty one, which gives empty strings and -1
	// for the numbers.
	const QJsonObject all =
	    QJsonDocument::fromJson(QByteArray::fromStdString(command.payload)).object();
	QJsonObject nested;
	// If several members were objects, the last one would win, so this relies on a payload
	// carrying at most one.
	for (auto it = all.begin(); it != all.end(); ++it)
		if (it.value().isObject())
			nested = it.value().toObject();
	// The key is looked for in three places, from the most specific: the payload object's key, the
	// top-level key, then the LUT path. For {"addLUTFilter": {"lutFilePath": "/x", "intensity":
	// 0.5}} the first two are empty, so the key becomes "/x" and the intensity 0.5.
	std::string key = nested.value("key").toString().toStdString();
	if (key.empty())
		key = all.value("key").toString().toStdString();
	if (key.empty())
		key = nested.value("lutFilePath").toString().toStdString();
	// The payload object's intensity goes before the top-level one; -1 comes out only when neither
	// is there.
	const double intensity = nested.contains("intensity")
					 ? nested.value("intensity").toDouble()
					 : all.value("intensity").toDouble(-1);
	return {command.flag,
		key,
		intensity,
		all.value("path").toString().toStdString(),
		all.value("filter_value").toDouble(-1),
		all.value("makeup_value").toDouble(-1)};
}

} // namespace

// Malformed text leaves root null, which cJSON's lookups and cJSON_Delete both accept.
JsonDoc::JsonDoc(const std::string &text) : root(cJSON_Parse(text.c_str())) {}

// Frees the whole tree, so an item taken from root must not be used after the document is gone.
JsonDoc::~JsonDoc()
{
	cJSON_Delete(root);
}

// The widget must have a parent. If the parent's layout is not a grid, or there is none, the
// result is (-1, -1).
std::pair<int, int> GridCell(QWidget *widget)
{
	auto *grid = qobject_cast<QGridLayout *>(widget->parentWidget()->layout());
	int row = -1, column = -1, rows, columns;
	if (grid)
		grid->getItemPosition(grid->indexOf(widget), &row, &column, &rows, &columns);
	return {row, column};
}

std::string ShippedTavicastMember(const char *key)
{
	char *path = os_get_executable_path_ptr("beauty_res/beautyConfig.json");
	std::ifstream in(path);
	bfree(path);
	std::stringstream text;
	text << in.rdbuf();
	JsonDoc doc(text.str());
	// The lookups pass a null along, so an absent member prints as null and the function returns
	// an empty string. The printed text belongs to the caller, hence the copy before cJSON_free.
	char *member = cJSON_PrintUnformatted(cJSON_GetObjectItemCaseSensitive(
	    cJSON_GetObjectItemCaseSensitive(doc.root, "tavicast"), key));
	std::string out = member ? member : "";
	cJSON_free(member);
	return out;
}

void PanelTest::SetUp()
{
	// mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
	// pointer to a literal.
	char tmpl[] = "/tmp/tavi-beauty-panel-XXXXXX";
	ASSERT_NE(mkdtemp(tmpl), nullptr);
	configRoot = tmpl;
	setenv("TAVI_CONFIG_ROOT", configRoot.c_str(), 1);
	chatRoomManager &session = Singleton<chatRoomManager>::get_instance();
	// The session is a singleton that outlives a test, so a login left by an earlier one is
	// cleared before the model loads.
	session.SetTaviid("");
	session.SetLoginStatus(false);
	ASSERT_TRUE(zub_startup("en-US", nullptr, nullptr));
	// The filter type has to be registered after the core starts and before a source with its id
	// is created.
	register_recording_beauty_filter(true);
	filter = zub_source_create_private("beauty_effect_filter", "Tavi美颜", nullptr);
	ASSERT_NE(filter, nullptr);
	// The filter and its lookup are in place before LoadEngine, so whatever the model sends from
	// then on finds the recording filter.
	heldFilter.store(filter);
	BeautySetting::SetFilterLookup(TestLookup);
	Model().LoadEngine();
	SetEnabled(true);

	anchor = std::make_unique<QWidget>();
	anchor->resize(300, 200);
	Toast &toast = Singleton<Toast>::get_instance();
	toast.UpdateParent(anchor.get());
	// The raw pointer serves the event filter; ownership goes to noticeCounter, which TearDown
	// releases only after the event filter is removed.
	auto *counter = new ShowCounter;
	noticeCounter.reset(counter);
	toast.Dialog()->installEventFilter(counter);
	// Qt sends a show event when a hidden window appears, so the count starts from a hidden one.
	toast.Dialog()->hide();
	Clear();
}

void PanelTest::TearDown()
{
	Toast &toast = Singleton<Toast>::get_instance();
	toast.Dialog()->removeEventFilter(noticeCounter.get());
	toast.Dialog()->hide();
	// The toast outlives the test while the anchor does not. Detaching it first matters because a
	// QWidget deletes its children.
	toast.UpdateParent(nullptr);
	noticeCounter.reset();
	anchor.reset();
	// The model is a singleton too, so its way to the filter is cut before the filter is released,
	// and the release comes before the core shuts down.
	heldFilter.store(nullptr);
	BeautySetting::SetFilterLookup(nullptr);
	zub_source_release(filter);
	zub_shutdown();
	fs::remove_all(configRoot);
}

void PanelTest::SetEnabled(bool on)
{
	Model().EnableBeauty(on);
	Clear();
}

int PanelTest::TakeNotices()
{
	// The cast holds because SetUp stores nothing but a ShowCounter here.
	auto *counter = static_cast<ShowCounter *>(noticeCounter.get());
	const int shown = counter->shown;
	counter->shown = 0;
	// Hiding the window arms the next count: a notice raised while one is still visible brings no
	// new show event.
	Singleton<Toast>::get_instance().Dialog()->hide();
	return shown;
}

std::vector<SentCommand> PanelTest::Sent() const
{
	std::vector<SentCommand> sent;
	for (const CommandPass &pass : recorded_passes())
		for (const AppliedCommand &command : pass)
			sent.push_back(Read(command));
	return sent;
}

std::vector<SentCommand> PanelTest::Sent(const std::string &flag) const
{
	std::vector<SentCommand> sent;
	for (const SentCommand &command : Sent())
		if (command.flag == flag)
			sent.push_back(command);
	return sent;
}

std::string PanelTest::LutOf(const std::string &id) const
{
	// This really changes the model's filter, and the record is emptied afterwards. Take the
	// commands a test wants to check before calling it.
	Singleton<BeautySetting>::get_instance().SetFilter(id, "", 0.5f);
	std::vector<SentCommand> sent = Sent("set_addLUTFilter");
	clear_recorded_passes();
	// The last matching command is the one just sent; an id that sends none, with no earlier one
	// recorded, gives an empty string.
	return sent.empty() ? std::string() : sent.back().key;
}
