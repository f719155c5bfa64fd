/* DecklinkCaptionsUI: the dialog choosing the source whose captions go into the stream:
 * an empty item, then every caption-carrying source, the chosen one current. */
#pragma once

#include <QDialog>

class QComboBox;

class DecklinkCaptionsUI : public QDialog
{
	Q_OBJECT

      public:
	explicit DecklinkCaptionsUI(QWidget *parent);

      public slots:
	void on_source_currentIndexChanged(int idx);

      private:
	QComboBox *source = nullptr;
};
