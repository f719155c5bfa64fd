/* The captions tool's dialog: the audio source, captions on or off, the recognition
 * language and the provider.  Every change restarts running captions.  Interface
 * thread. */
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;

class CaptionsDialog : public QDialog
{
	Q_OBJECT

      public:
	explicit CaptionsDialog(QWidget *parent);

      public slots:
	void on_source_currentIndexChanged(int idx);
	void on_enable_clicked(bool checked);
	void on_language_currentIndexChanged(int idx);
	void on_provider_currentIndexChanged(int idx);

      private:
	QCheckBox *enable;
	QComboBox *source;
	QComboBox *language;
	QComboBox *provider;
};
