/* The whole-program fixture of the updater: run tree, stand-in, Xvfb, windows, boxes. */
#include "updater-program-test.h"

#include "box-reading.h"
#include "md5.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPixmap>

#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

#include "time-scale.h"

namespace updatertest
{

namespace
{

// Runs the built updater as a child process in a throwaway run tree and watches it from outside,
// through its windows, its log file, its exit status and the files it leaves. The X server, the
// QApplication and the update service are shared by the suite, while the tree, the environment
// overrides and the served names belong to one test. A test can serve bytes, list the returned
// entries in an update file, start the program with it, answer its boxes and wait for its end. The
// window helpers need the display that the suite set-up starts.
peer::xvfb_server *xvfb = nullptr;
QApplication *app = nullptr;

void WriteFile(const fs::path &path, const std::string &bytes, mode_t mode)
{
	// Lets callers name folders nobody has made yet, such as "path" and "data" in SetUp().
	fs::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
	// The temporary stream above is already flushed and closed here. Setting the mode explicitly
	// makes it exact whatever the umask is, and gives the scripts their execute bit.
	chmod(path.c_str(), mode);
}

std::string ReadFile(const fs::path &path)
{
	// A file that does not exist reads as an empty string, which is how StudioRecord() and
	// Opened() come back empty when nothing was recorded.
	std::ifstream in(path, std::ios::binary);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

} // namespace

std::unique_ptr<LiveServiceRunner> UpdaterProgram::service;

bool WaitUntil(const std::function<bool()> &done, int timeout_ms)
{
	const auto end =
	    std::chrono::steady_clock::now() + scaled(std::chrono::milliseconds(timeout_ms));
	// The condition is tested before the clock, so done() runs at least once even with a timeout
	// of 0, and once more after the last sleep.
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(50));
	}
	return true;
}

void UpdaterProgram::SetUpTestSuite()
{
	xvfb = new peer::xvfb_server;
	ASSERT_TRUE(xvfb->start("1024x768x24"));
	// Must precede the QApplication, which connects to the display in its constructor. Child
	// processes such as xdotool inherit it too.
	setenv("DISPLAY", xvfb->display.c_str(), 1);
	setenv("QT_QPA_PLATFORM", "xcb", 1);
	/* The boxes drawn for comparison come from this process's own application; it also
	 * keeps the server up between the updater's runs. */
	static int argc = 1;
	// QApplication keeps referring to argc and argv for its whole life, so they are static rather
	// than locals of this function.
	static char name[] = "test-updater-program";
	static char *argv[] = {name, nullptr};
	app = new QApplication(argc, argv);
	service = std::make_unique<LiveServiceRunner>();
	ASSERT_TRUE(service->start());
}

void UpdaterProgram::TearDownTestSuite()
{
	// Reverse order of the set-up: the application has to close its X connection while the server
	// is still there.
	service.reset();
	delete app;
	app = nullptr;
	delete xvfb;
	xvfb = nullptr;
}

void UpdaterProgram::SetUp()
{
	// Stops here if the service never came up, before its port goes into the origin below.
	ASSERT_TRUE(service && service->port() > 0);
	ASSERT_TRUE(service->reset());
	root = tree / "run";
	bin = root / "bin/64bit";
	hold = tree / "hold";
	fs::create_directories(bin);
	fs::create_directories(hold);
	fs::create_directories(tree / "config");
	fs::create_directories(tree / "runtime");
	// The XDG rules want the runtime folder open to its owner only.
	chmod((tree / "runtime").c_str(), 0700);
	fs::copy_file(TAVI_UPDATER_PROGRAM, bin / "updater");
	// The record is rewritten with ">" on each start, so it holds the last start alone: the
	// physical working folder on one line, the argument count on the next.
	WriteFile(bin / "Tavicast64",
		  "#!/bin/sh\n{ pwd -P; echo \"$#\"; } > '" + (tree / "record").string() + "'\n",
		  0755);
	// Appends, unlike the record above, so several calls leave several lines.
	WriteFile(tree / "path/xdg-open",
		  "#!/bin/sh\necho \"$@\" >> '" + (tree / "opened").string() + "'\n", 0755);
	WriteFile(root / "data/old.txt", "old text", 0600);
	WriteFile(root / "data/gone.txt", "to delete", 0644);
	WriteFile(root / "lib/keep.so", "kept", 0755);

	// Copied before PATH is overridden. The old value stays behind the test's own folder, so the
	// recording xdg-open is found first while other tools still resolve.
	const std::string path = getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin";
	const std::pair<const char *, std::string> vars[] = {
	    {"TAVI_CONFIG_ROOT", (tree / "config").string()},
	    {"XDG_RUNTIME_DIR", (tree / "runtime").string()},
	    {"TAVI_CA_BUNDLE", service->ca_path()},
	    {"TAVI_UPDATER_TIME_SCALE", "0.05"},
	    {"TAVI_LIVE_WEB_ORIGIN", "https://127.0.0.1:" + std::to_string(service->port())},
	    {"PATH", (tree / "path").string() + ":" + path},
	};
	for (const auto &v : vars)
		env.push_back(std::make_unique<ScopedEnv>(v.first, v.second));
}

void UpdaterProgram::TearDown()
{
	// A leftover process fails the test, with its log shown, and is then killed with SIGKILL so
	// that it does not outlive the test's folders.
	if (updater_.running()) {
		ADD_FAILURE() << "the updater was still running:\n" << Output();
		updater_.stop(9);
	}
	env.clear();
}

Entry UpdaterProgram::Serve(const std::string &file_name, const std::string &bytes,
			    const std::string &change_type)
{
	// Served names run f1, f2 and so on, independent of file_name, so an entry may name a nested
	// path or repeat a name without overwriting earlier bytes. The MD5 matches the bytes; a test
	// that wants a mismatch edits the returned entry.
	const std::string served = "f" + std::to_string(++served_);
	WriteFile(service->update_dir() + "/" + served, bytes, 0644);
	return {file_name, service->update_url(served), MD5HexString(bytes), change_type};
}

std::string UpdaterProgram::WriteUpdateFile(const std::vector<Entry> &entries,
					    const std::string &version,
					    const std::string &desc)
{
	QJsonArray list;
	for (const Entry &e : entries)
		list.append(QJsonObject{{"file_name", QString::fromStdString(e.file_name)},
					{"download_url", QString::fromStdString(e.download_url)},
					{"file_md5", QString::fromStdString(e.file_md5)},
					{"change_type", QString::fromStdString(e.change_type)}});
	const QJsonObject file{{"update_version", QString::fromStdString(version)},
			       {"update_desc", QString::fromStdString(desc)},
			       {"update_type", 1},
			       {"increase_data", list}};
	// The path is fixed, so a second call in the same test replaces the first update file.
	const fs::path path = tree / "updater.json";
	WriteFile(path, QJsonDocument(file).toJson().toStdString(), 0644);
	return path.string();
}

bool UpdaterProgram::Start(const std::vector<std::string> &args, const std::string &program)
{
	// The program path goes first, as argv[0] does; an empty program means the copy in the run
	// tree.
	std::vector<std::string> all = {program.empty() ? (bin / "updater").string() : program};
	all.insert(all.end(), args.begin(), args.end());
	return updater_.start(all, (tree / "updater.log").string());
}

int UpdaterProgram::Wait(int timeout_ms)
{
	// On a timeout the process is left running, so the test has to end it or TearDown() reports
	// it.
	if (!WaitUntil([this] { return !updater_.running(); }, timeout_ms))
		return -1;
	return updater_.exit_status();
}

std::string UpdaterProgram::Output() const
{
	return ReadFile(tree / "updater.log");
}

int UpdaterProgram::CountInOutput(const std::string &text) const
{
	const std::string output = Output();
	int n = 0;
	// Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
	for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
		n++;
	return n;
}

std::vector<unsigned long> UpdaterProgram::Windows(const std::string &title) const
{
	/* The boxes name themselves only in _NET_WM_NAME, which xdotool's search does not
	 * read: the program's windows are found by class and told apart by name. */
	const peer::Result found =
	    peer::run({"xdotool", "search", "--onlyvisible", "--classname", "^updater$"}, 10000);
	std::vector<unsigned long> ids;
	std::istringstream in(found.output);
	for (std::string line; std::getline(in, line);) {
		if (line.empty())
			continue;
		std::string name = peer::run({"xdotool", "getwindowname", line}, 10000).output;
		// xdotool ends the name with a newline, which has to go before the exact comparison with
		// title.
		while (!name.empty() && name.back() == '\n')
			name.pop_back();
		if (name == title)
			ids.push_back(std::stoul(line));
	}
	return ids;
}

unsigned long UpdaterProgram::WaitWindow(const std::string &title, int timeout_ms) const
{
	unsigned long id = 0;
	// The answer travels through the captured id, not through WaitUntil()'s result: after a
	// timeout the last poll has left it at 0.
	WaitUntil(
	    [&] {
		    const std::vector<unsigned long> ids = Windows(title);
		    id = ids.empty() ? 0 : ids.front();
		    return id != 0;
	    },
	    timeout_ms);
	return id;
}

bool UpdaterProgram::Screenshot(unsigned long window, x11test::xwd_image &image) const
{
	return x11test::screenshot_pixels(xvfb->display, window, image);
}

bool UpdaterProgram::ClickAt(unsigned long window, int x, int y) const
{
	return boxreading::ClickAt(window, x, y);
}

bool UpdaterProgram::ClickButton(unsigned long window, uint32_t colour) const
{
	return boxreading::ClickButton(xvfb->display, window, colour);
}

bool UpdaterProgram::SendCloseRequest(unsigned long window) const
{
	// Uses a short-lived connection of its own, apart from the one the QApplication holds.
	Display *display = XOpenDisplay(xvfb->display.c_str());
	if (!display)
		return false;
	XEvent event = {};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	// Format 32 means the data is read as longs: the protocol atom first, then the timestamp.
	event.xclient.format = 32;
	event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
	event.xclient.data.l[1] = CurrentTime;
	// With an empty event mask the event goes to the client that created the window. Success means
	// only that it was sent, not that the window closed.
	const bool sent = XSendEvent(display, window, False, NoEventMask, &event) != 0;
	// Flushes the event and waits until the server has processed it, before the connection goes
	// away.
	XSync(display, False);
	XCloseDisplay(display);
	return sent;
}

int UpdaterProgram::ReadBox(unsigned long window, const QString &title, const QStringList &texts,
			    const QStringList &buttons) const
{
	return boxreading::ReadBox(window, title, texts, buttons);
}

int UpdaterProgram::ReadLabel(const x11test::xwd_image &shot, const QRect &rect, int size,
			      int weight, const QStringList &texts, bool wrap) const
{
	// Draws each candidate at the label's size and in its style, in the order of texts, so the
	// position of the closest image is the index returned.
	std::vector<QImage> drawn;
	for (const QString &text : texts) {
		QWidget back;
		back.setAttribute(Qt::WA_DontShowOnScreen);
		back.setObjectName("back");
		// Makes the plain widget paint its style sheet background, so the smoothed glyph edges
		// blend into the same colour. The #back selector keeps that rule off the label.
		back.setAttribute(Qt::WA_StyledBackground);
		back.setStyleSheet("#back{background:#342d3d;}");
		back.resize(rect.size());
		QLabel label(text, &back);
		label.setGeometry(0, 0, rect.width(), rect.height());
		label.setStyleSheet(QString("font-family:'Microsoft YaHei';font-size:%1px;"
					    "font-weight:%2;color:#85818a;")
					.arg(size)
					.arg(weight));
		// An unwrapped QLabel centres its text vertically by default; the wrapped one starts at
		// the top left.
		if (wrap) {
			label.setAlignment(Qt::AlignTop | Qt::AlignLeft);
			label.setWordWrap(true);
		}
		drawn.push_back(back.grab().toImage());
	}
	return boxreading::Closest(shot, rect.x(), rect.y(), drawn, 0);
}

void UpdaterProgram::CopyTree() const
{
	// Call it once per test: with "expected" already present, cp would put the copy inside it. A
	// failed assertion leaves only this function, not the calling test.
	ASSERT_TRUE(peer::run({"cp", "-a", root.string(), (tree / "expected").string()}).ok());
}

std::string UpdaterProgram::DiffTree(const std::vector<std::string> &excluded) const
{
	std::vector<std::string> args = {"diff", "-r", "--no-dereference"};
	for (const std::string &name : excluded)
		args.insert(args.end(), {"-x", name});
	args.insert(args.end(), {(tree / "expected").string(), root.string()});
	// diff exits with 0 only for equal trees. Differences and errors, such as a missing copy, both
	// give a non-empty text thanks to the prefix. Contents are compared, not file modes, and an
	// excluded name is skipped in every folder.
	const peer::Result diff = peer::run(args);
	return diff.ok() ? std::string() : "diff -r:\n" + diff.output;
}

std::string UpdaterProgram::StudioRecord() const
{
	return ReadFile(tree / "record");
}

std::string UpdaterProgram::Opened() const
{
	return ReadFile(tree / "opened");
}

} // namespace updatertest
