/* The output timer: stops the stream or the recording a set time after it started, and can
 * start either.  Its countdowns follow only the main window's events.  Interface thread. */
#pragma once

#include "shell-api.h"
#include "util/base.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

class OutputTimer : public QDialog
{
	Q_OBJECT

      public:
	explicit OutputTimer(QWidget *parent);

	/* The settings object under "output-timer". */
	void save(zub_data_t *settings) const;
	void load(zub_data_t *settings);

      public slots:
	void StreamingTimerButton();
	void RecordingTimerButton();
	void StreamTimerStart();
	void RecordTimerStart();
	void StreamTimerStop();
	void RecordTimerStop();
	void UpdateStreamTimerDisplay();
	void UpdateRecordTimerDisplay();
	void ShowHideDialog();
	void EventStopStreaming();
	void EventStopRecording();

	void RecordingPaused();
	void RecordingResumed();

      private:
	struct Output;
	void start(Output &o, int first_shown_ms);
	void stop(Output &o);
	void button(Output &o, bool active, void (*start_output)(), void (*stop_output)(),
		    const char *starting, const char *stopping);
	int remaining_ms(const QTimer *countdown) const;
	static int total_ms(const Output &o);
	static void show_time(QLabel *label, int remaining_ms);
	bool showing_remembered() const;

	struct Output {
		QSpinBox *hours, *minutes, *seconds;
		QPushButton *button;
		QCheckBox *autoStart;
		QLabel *time;
		QTimer *countdown, *display;
		bool deferred = false;
	};
	Output stream_, record_;
	QCheckBox *pauseRecordTimer;
	/* -1 until a pause stopped a running countdown. */
	int recordTimeLeft = -1;
	/* Real milliseconds per shown millisecond; 1 unless a test speeds time up. */
	double scale_ = 1.0;
};

/* The one dialog, built at module load and never destroyed by the module. */
void init_output_timer();
