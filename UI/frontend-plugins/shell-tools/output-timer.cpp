/* The output timer's dialog, its countdowns and its saved settings. */
#include "output-timer.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <cstdlib>

/* Guarded: a main window that goes first takes its child dialog with it. */
static QPointer<OutputTimer> output_timer;

// Returns the widget with its own type, so that it can be created, named and placed in one
// expression.
template <class W> static W *named(W *widget, const char *name)
{
	widget->setObjectName(QString::fromLatin1(name));
	return widget;
}

// The range is set before the value, because QSpinBox clamps a value to the range in force at that
// time.
static QSpinBox *spin(QWidget *parent, const char *name, int max, int value)
{
	QSpinBox *box = named(new QSpinBox(parent), name);
	box->setRange(0, max);
	box->setValue(value);
	return box;
}

// Builds one block of widgets and two timers for the stream and another for the recording, then
// connects them. Nothing counts down yet: that begins when the frontend reports a started output,
// or when the button picks up a deferred start.
OutputTimer::OutputTimer(QWidget *parent) : QDialog(parent)
{
	/* Tests shorten every countdown and display period by this factor. */
	if (const char *scale = getenv("TAVI_OUTPUT_TIMER_SCALE"))
		scale_ = std::max(atof(scale), 0.0001);

	setWindowTitle(tr("OutputTimer"));
	resize(697, 240);
	setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
	auto *grid = new QGridLayout(this);

	// Fills one Output and two grid rows, r and r + 1. names holds the object names of the label,
	// the three spin boxes and the button, in that order; suffix keeps the unit labels of the two
	// blocks apart, as in "hoursLabel" and "hoursLabel_2". The caller names autoStart and creates
	// the time label.
	auto row = [&](Output &o, int r, const char *label, const char *suffix,
		       const char *names[5], const char *autoText) {
		grid->addWidget(named(new QLabel(tr(label), this), names[0]), r, 1);
		o.hours = spin(this, names[1], 24, 0);
		o.minutes = spin(this, names[2], 59, 0);
		o.seconds = spin(this, names[3], 59, 30);
		grid->addWidget(o.hours, r, 2);
		grid->addWidget(named(new QLabel(tr("Hours"), this),
				      (std::string("hoursLabel") + suffix).c_str()),
				r, 3);
		grid->addWidget(o.minutes, r, 4);
		grid->addWidget(named(new QLabel(tr("Minutes"), this),
				      (std::string("minutesLabel") + suffix).c_str()),
				r, 5);
		grid->addWidget(o.seconds, r, 6);
		grid->addWidget(named(new QLabel(tr("Seconds"), this),
				      (std::string("secondsLabel") + suffix).c_str()),
				r, 7);
		o.button = named(new QPushButton(tr("Start"), this), names[4]);
		// A click toggles a checkable button by itself, so start and stop set the checked state
		// explicitly to match the countdown.
		o.button->setCheckable(true);
		grid->addWidget(o.button, r, 8);
		o.autoStart = new QCheckBox(tr(autoText), this);
		grid->addWidget(o.autoStart, r + 1, 1, 1, 3);
		o.countdown = new QTimer(this);
		// The countdown fires once, at the end; the display timer repeats to refresh the label.
		o.countdown->setSingleShot(true);
		o.display = new QTimer(this);
	};
	const char *streamNames[] = {"streamingLabel", "streamingTimerHours",
				     "streamingTimerMinutes", "streamingTimerSeconds",
				     "outputTimerStream"};
	row(stream_, 0, "OutputTimer.Stream", "", streamNames,
	    "OutputTimer.Stream.EnableEverytime");
	stream_.autoStart->setObjectName(QStringLiteral("autoStartStreamTimer"));
	grid->addWidget(
	    named(new QLabel(tr("OutputTimer.Stream.StoppingIn"), this), "streamStoppingIn"), 2, 1);
	stream_.time = named(new QLabel(QStringLiteral("00:00:00"), this), "streamTime");
	grid->addWidget(stream_.time, 2, 2);

	const char *recordNames[] = {"recordingLabel", "recordingTimerHours",
				     "recordingTimerMinutes", "recordingTimerSeconds",
				     "outputTimerRecord"};
	row(record_, 3, "OutputTimer.Record", "_2", recordNames,
	    "OutputTimer.Record.EnableEverytime");
	record_.autoStart->setObjectName(QStringLiteral("autoStartRecordTimer"));
	pauseRecordTimer =
	    named(new QCheckBox(tr("OutputTimer.Record.PauseTimer"), this), "pauseRecordTimer");
	pauseRecordTimer->setChecked(true);
	grid->addWidget(pauseRecordTimer, 5, 1, 1, 3);
	grid->addWidget(
	    named(new QLabel(tr("OutputTimer.Record.StoppingIn"), this), "recordStoppingIn"), 6, 1);
	record_.time = named(new QLabel(QStringLiteral("00:00:00"), this), "recordTime");
	grid->addWidget(record_.time, 6, 2);

	auto *buttonBox = named(new QDialogButtonBox(QDialogButtonBox::Close, this), "buttonBox");
	grid->addWidget(buttonBox, 7, 8);

	QWidget *order[] = {stream_.hours,     stream_.minutes,   stream_.seconds, stream_.button,
			    stream_.autoStart, record_.hours,     record_.minutes, record_.seconds,
			    record_.button,    record_.autoStart, pauseRecordTimer};
	// Chains neighbours: the first pass links the stream's hours to its minutes, the last the
	// recording's autoStart to pauseRecordTimer.
	for (size_t i = 1; i < std::size(order); i++)
		setTabOrder(order[i - 1], order[i]);

	connect(stream_.button, &QPushButton::clicked, this, &OutputTimer::StreamingTimerButton);
	connect(record_.button, &QPushButton::clicked, this, &OutputTimer::RecordingTimerButton);
	// Only hides the dialog, so its timers go on running.
	connect(buttonBox->button(QDialogButtonBox::Close), &QPushButton::clicked, this,
		&QDialog::hide);
	connect(stream_.countdown, &QTimer::timeout, this, &OutputTimer::EventStopStreaming);
	connect(record_.countdown, &QTimer::timeout, this, &OutputTimer::EventStopRecording);
	connect(stream_.display, &QTimer::timeout, this, &OutputTimer::UpdateStreamTimerDisplay);
	connect(record_.display, &QTimer::timeout, this, &OutputTimer::UpdateRecordTimerDisplay);
}

// The chosen time in unscaled milliseconds: 1 h 30 min 15 s gives 3600000 + 1800000 + 15000 =
// 5415000. The largest choice, 24:59:59, is 89999000 and fits an int. Zero becomes one second, so
// that the output is not stopped the moment it starts.
int OutputTimer::total_ms(const Output &o)
{
	int total =
	    o.hours->value() * 3600000 + o.minutes->value() * 60000 + o.seconds->value() * 1000;
	return total == 0 ? 1000 : total;
}

// Undoes the scale, so that the label shows the time as it was chosen: with a scale of 0.5, 10000
// real milliseconds left are shown as 20000. A QTimer that is not running reports -1, which is
// passed on unscaled.
int OutputTimer::remaining_ms(const QTimer *countdown) const
{
	int real = countdown->remainingTime();
	return real < 0 ? -1 : (int)(real / scale_);
}

void OutputTimer::show_time(QLabel *label, int remaining_ms)
{
	// Whole seconds, rounded towards zero: 3725000 ms gives 3725 s and "01:02:05". The -1 of a
	// stopped countdown becomes 0 and shows "00:00:00".
	int s = remaining_ms / 1000;
	label->setText(QString::asprintf("%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60));
}

// True while a paused recording also holds its countdown; the label then shows recordTimeLeft,
// because the stopped QTimer no longer knows the time left.
bool OutputTimer::showing_remembered() const
{
	return zub_frontend_recording_paused() && pauseRecordTimer->isChecked();
}

// Only the two timers are scaled; the label gets unscaled time. A negative first_shown_ms means
// that the full chosen time is shown until the first display tick.
void OutputTimer::start(Output &o, int first_shown_ms)
{
	o.countdown->start((int)(total_ms(o) * scale_));
	o.display->start((int)(1000 * scale_));
	o.button->setText(QString::fromUtf8(module_text("Stop")));
	show_time(o.time, first_shown_ms < 0 ? total_ms(o) : first_shown_ms);
	o.button->setChecked(true);
}

void OutputTimer::StreamTimerStart()
{
	// With the dialog hidden and autoStart off, the output runs without a countdown. The start is
	// only noted, and button carries it out on a later click.
	if (!isVisible() && !stream_.autoStart->isChecked()) {
		stream_.deferred = true;
		return;
	}
	start(stream_, -1);
}

void OutputTimer::RecordTimerStart()
{
	if (!isVisible() && !record_.autoStart->isChecked()) {
		record_.deferred = true;
		return;
	}
	start(record_, showing_remembered() ? recordTimeLeft : -1);
}

void OutputTimer::stop(Output &o)
{
	// Cleared before the early return, so that an output that has ended leaves no noted start for
	// the next click.
	o.deferred = false;
	if (!isVisible() && !o.countdown->isActive())
		return;
	o.countdown->stop();
	o.button->setText(QString::fromUtf8(module_text("Start")));
	o.display->stop();
	o.time->setText(QStringLiteral("00:00:00"));
	o.button->setChecked(false);
}

void OutputTimer::StreamTimerStop()
{
	stop(stream_);
}

void OutputTimer::RecordTimerStop()
{
	// Forgets the time kept by a pause, so that RecordingResumed cannot restart the countdown of a
	// recording that has ended.
	recordTimeLeft = -1;
	stop(record_);
}

// A click has three meanings. With the output idle it starts the output, and the countdown follows
// from the frontend's started event. With the output running and a start noted, it begins the
// countdown without touching the output. Otherwise it stops the output.
void OutputTimer::button(Output &o, bool active, void (*start_output)(), void (*stop_output)(),
			 const char *starting, const char *stopping)
{
	if (!active) {
		blog(LOG_INFO, "%s", starting);
		start_output();
	} else if (o.deferred) {
		// The click comes from the visible dialog, so the start method goes ahead instead of
		// noting the start again.
		if (&o == &stream_)
			StreamTimerStart();
		else
			RecordTimerStart();
		// From now on a click while the output runs means stop.
		o.deferred = false;
	} else {
		blog(LOG_INFO, "%s", stopping);
		stop_output();
	}
}

void OutputTimer::StreamingTimerButton()
{
	// Whether the stream is active is asked at each click, not taken from the button's checked
	// state, which the click has just toggled.
	button(stream_, zub_frontend_streaming_active(), zub_frontend_streaming_start,
	       zub_frontend_streaming_stop, "Starting stream due to OutputTimer",
	       "Stopping stream due to OutputTimer");
}

void OutputTimer::RecordingTimerButton()
{
	button(record_, zub_frontend_recording_active(), zub_frontend_recording_start,
	       zub_frontend_recording_stop, "Starting recording due to OutputTimer",
	       "Stopping recording due to OutputTimer");
}

void OutputTimer::UpdateStreamTimerDisplay()
{
	show_time(stream_.time, remaining_ms(stream_.countdown));
}

void OutputTimer::UpdateRecordTimerDisplay()
{
	// The display timer keeps ticking through a pause, so each tick must choose between the
	// remembered time and the countdown.
	show_time(record_.time,
		  showing_remembered() ? recordTimeLeft : remaining_ms(record_.countdown));
}

void OutputTimer::ShowHideDialog()
{
	// Hiding keeps the dialog object, so a countdown continues while it is out of sight.
	if (isVisible()) {
		setVisible(false);
		QTimer::singleShot(250, this, [this] { setVisible(false); });
	} else {
		setVisible(true);
		QTimer::singleShot(250, this, [this] { setVisible(true); });
	}
}

void OutputTimer::EventStopStreaming()
{
	// Only the output is stopped here. The label, button and display timer are reset by
	// StreamTimerStop when the frontend reports that the stream is stopping.
	blog(LOG_INFO, "Stopping stream due to OutputTimer timeout");
	zub_frontend_streaming_stop();
}

void OutputTimer::EventStopRecording()
{
	blog(LOG_INFO, "Stopping recording due to OutputTimer timeout");
	zub_frontend_recording_stop();
}

void OutputTimer::RecordingPaused()
{
	// Without a running countdown there is no time to keep, so recordTimeLeft stays as it is.
	if (!pauseRecordTimer->isChecked() || !record_.countdown->isActive())
		return;
	// Read before the stop, since a stopped QTimer reports -1. The value is unscaled, as the label
	// needs it.
	recordTimeLeft = remaining_ms(record_.countdown);
	record_.countdown->stop();
}

/* Only a countdown that a pause stopped is resumed: without one the time left is unknown
 * and a restart could stop the recording at once. */
void OutputTimer::RecordingResumed()
{
	// An active countdown was not stopped by the pause and just goes on; a negative recordTimeLeft
	// means that no pause has stored a time.
	if (!pauseRecordTimer->isChecked() || record_.countdown->isActive() || recordTimeLeft < 0)
		return;
	// Scaled again for the real timer: 20000 ms left at a scale of 0.5 run for 10000 real
	// milliseconds.
	record_.countdown->start((int)(recordTimeLeft * scale_));
	// Used up, so a second resume without a pause in between does nothing.
	recordTimeLeft = -1;
}

// Stores the chosen times and the check boxes, not the progress of a countdown. The keys must
// match those in load.
void OutputTimer::save(zub_data_t *settings) const
{
	zub_data_t *obj = zub_data_create();
	zub_data_set_int(obj, "streamTimerHours", stream_.hours->value());
	zub_data_set_int(obj, "streamTimerMinutes", stream_.minutes->value());
	zub_data_set_int(obj, "streamTimerSeconds", stream_.seconds->value());
	zub_data_set_int(obj, "recordTimerHours", record_.hours->value());
	zub_data_set_int(obj, "recordTimerMinutes", record_.minutes->value());
	zub_data_set_int(obj, "recordTimerSeconds", record_.seconds->value());
	zub_data_set_bool(obj, "autoStartStreamTimer", stream_.autoStart->isChecked());
	zub_data_set_bool(obj, "autoStartRecordTimer", record_.autoStart->isChecked());
	zub_data_set_bool(obj, "pauseRecordTimer", pauseRecordTimer->isChecked());
	zub_data_set_obj(settings, "output-timer", obj);
	zub_data_release(obj);
}

// Changes only the widgets. A running countdown keeps its length, because total_ms is read when a
// countdown starts.
void OutputTimer::load(zub_data_t *settings)
{
	zub_data_t *obj = zub_data_get_obj(settings, "output-timer");
	// Without saved settings an empty object takes their place, so the reads below need no special
	// case.
	if (!obj)
		obj = zub_data_create();
	/* QSpinBox keeps a value inside its range by itself. */
	stream_.hours->setValue((int)zub_data_get_int(obj, "streamTimerHours"));
	stream_.minutes->setValue((int)zub_data_get_int(obj, "streamTimerMinutes"));
	stream_.seconds->setValue((int)zub_data_get_int(obj, "streamTimerSeconds"));
	record_.hours->setValue((int)zub_data_get_int(obj, "recordTimerHours"));
	record_.minutes->setValue((int)zub_data_get_int(obj, "recordTimerMinutes"));
	record_.seconds->setValue((int)zub_data_get_int(obj, "recordTimerSeconds"));
	stream_.autoStart->setChecked(zub_data_get_bool(obj, "autoStartStreamTimer"));
	record_.autoStart->setChecked(zub_data_get_bool(obj, "autoStartRecordTimer"));
	pauseRecordTimer->setChecked(zub_data_get_bool(obj, "pauseRecordTimer"));
	zub_data_release(obj);
}

static void save_output_timer(zub_data_t *settings, bool saving, void *)
{
	if (saving)
		output_timer->save(settings);
	else
		output_timer->load(settings);
}

static void output_timer_event(enum zub_frontend_event event, void *)
{
	switch (event) {
	case ZUB_FRONTEND_EVENT_STREAMING_STARTED:
		// The single place where a started stream leads to a countdown, whether the dialog's
		// button or something else started it.
		output_timer->StreamTimerStart();
		break;
	case ZUB_FRONTEND_EVENT_STREAMING_STOPPING:
		output_timer->StreamTimerStop();
		break;
	case ZUB_FRONTEND_EVENT_RECORDING_STARTED:
		output_timer->RecordTimerStart();
		break;
	case ZUB_FRONTEND_EVENT_RECORDING_STOPPING:
		output_timer->RecordTimerStop();
		break;
	case ZUB_FRONTEND_EVENT_EXIT:
		zub_frontend_save();
		break;
	case ZUB_FRONTEND_EVENT_RECORDING_PAUSED:
		output_timer->RecordingPaused();
		break;
	case ZUB_FRONTEND_EVENT_RECORDING_UNPAUSED:
		output_timer->RecordingResumed();
		break;
	default:
		break;
	}
}

void init_output_timer()
{
	auto *action =
	    static_cast<QAction *>(zub_frontend_add_tools_menu_qaction(module_text("OutputTimer")));
	// The constructor takes its texts through tr, so the module's translation must be in place
	// while it runs and is taken away right after.
	zub_frontend_push_ui_translation(zub_module_get_string);
	output_timer = new OutputTimer(static_cast<QWidget *>(zub_frontend_get_main_window()));
	zub_frontend_pop_ui_translation();
	// Registered after the dialog exists, because both callbacks use output_timer without checking
	// it.
	zub_frontend_add_save_callback(save_output_timer, nullptr);
	zub_frontend_add_event_callback(output_timer_event, nullptr);
	if (action)
		QObject::connect(action, &QAction::triggered, output_timer,
				 &OutputTimer::ShowHideDialog);
}

void free_output_timer()
{
	// Both callbacks go before the dialog is deleted, since they would otherwise reach it through
	// a null output_timer.
	zub_frontend_remove_event_callback(output_timer_event, nullptr);
	zub_frontend_remove_save_callback(save_output_timer, nullptr);
	/* Without a main window the dialog has no parent; with one, it must not outlive the
	 * module whose code it runs. */
	delete output_timer.data();
	output_timer = nullptr;
}
