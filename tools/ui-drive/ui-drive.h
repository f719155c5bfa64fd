/* The step list that plays the host inside Tavicast64: wait for the main window, start
 * the show through "liveButton" and the start-live dialog, wait for a bitrate on the
 * status line (the show's seconds count from there), send a line through the room chat and
 * wait for it to join the chat's rows, take a screenshot of the window
 * from the X server half-way through and note what the live button and the
 * status line say, end the show through "liveButton" and "结束直播", wait for the stop's
 * reports, then quit with Alt+F4 and "退出程序".  Every step is polled on the interface
 * thread; clicks and keys are QTest events sent from a queued call, so a modal dialog
 * they open runs its own loop while the steps go on polling.  A step whose widget does
 * not come within its bound ends the program with status 3 and names the step.
 *
 * With "windows=1" the host first opens the left bar's private messages (a web view) and
 * hides it again, then opens the media settings and closes them with their ✕.  With
 * "fault=readback" every read-back of a rendered frame fails (the driver's own seam in the
 * core's graphics interface: mapping a stage surface fails) from a little after the
 * screenshot to the end of the show, and the status line is read once it
 * reports the failed render.
 *
 * What it notes goes to OUT/ui-drive.txt, one "key=value" line each (written when the
 * screenshot is taken and at the end or failure), among them "status_line_at_stop" (the
 * status line as the host ends the show) and "quit_at_ms", the wall-clock
 * time (ms since the epoch) of the quit's last click; the screenshot is
 * OUT/screenshot.png. */
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QAbstractButton;
class QWidget;

struct UiDriveOptions {
	int seconds = 20;       /* the show's length, counted from the first bitrate shown */
	QString out;            /* the folder of the notes and the screenshot */
	bool windows = false;   /* private messages and media settings before the show */
	bool readback = false;  /* the read-back fault during the show */
	int idle = 0;           /* seconds the signed-in window stays idle before going live */
};

/* Parses the plug-in's parameter text
 * "seconds=N:out=DIR[:windows=1][:fault=readback][:idle=S]";
 * false (with the reason) when a field is unknown or malformed or "out" is missing. */
bool ParseUiDriveSpec(const QString &spec, UiDriveOptions &options, QString &error);

class UiDrive : public QObject
{
	Q_OBJECT

      public:
	explicit UiDrive(const UiDriveOptions &options);

      private:
	struct Step {
		const char *name;
		int bound_ms;
		/* Polled until it returns true. */
		std::function<bool()> poll;
	};

	void Tick();
	void Fail(const Step &step);
	void Note(const std::string &key, const std::string &value);
	void WriteNotes();
	void BuildSteps();
	/* The steps through the private messages and the media settings. */
	std::vector<Step> WindowSteps();
	/* The steps that inject the read-back fault and read the status line. */
	std::vector<Step> FaultSteps(int showMs);
	bool FindMainWindow();
	bool TakeScreenshot();
	/* The button with this text in the first visible top-level widget other than the
	 * main window whose labels ask question (the message boxes name no class of their
	 * own). */
	static QWidget *ButtonInTopLevel(const QString &text, const QString &question);
	static QWidget *VisibleTopLevel(const char *className);
	static void ClickLater(QWidget *widget);

	UiDriveOptions options_;
	QTimer timer_;
	QElapsedTimer stepClock_;
	QElapsedTimer liveClock_;
	std::vector<Step> steps_;
	size_t current_ = 0;
	QPointer<QWidget> main_;
	QPointer<QAbstractButton> liveButton_;
	int chatRows_ = 0;
	std::map<std::string, std::string> notes_;
};
