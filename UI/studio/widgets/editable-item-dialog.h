/* EditableItemDialog: the small entry editor of the editable-list rows: a line edit,
 * optionally a "Browse" button that picks a file into it, and OK / Cancel.  Interface
 * thread. */
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

class EditableItemDialog : public QDialog
{
      public:
	/* text, filter and defaultPath are UTF-8; browse adds the "Browse" button. */
	EditableItemDialog(QWidget *parent, const QString &text, bool browse,
			   const char *filter = nullptr, const char *defaultPath = nullptr);
	~EditableItemDialog() override;

	QString ItemText() const;
	/* Picks a file starting in the folder of the entered path (or the default path). */
	void BrowseForFile();

	QLineEdit *Edit() const { return edit; }

      private:
	QLineEdit *edit;
	QString filter;
	QString default_path;
};
