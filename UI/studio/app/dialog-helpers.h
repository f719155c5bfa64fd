/* Small helpers of the studio's dialogs and widgets: the message and error boxes (which
 * only write the log here), the file and folder pickers, key-event tests, the "themeID"
 * restyling helper and list-widget clean-up.  Interface thread; none keeps state apart
 * from the pickers' replaceable function table. */
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QFileDialog>

class QEvent;
class QListWidget;
class QListWidgetItem;
class QWidget;

/* The studio's message boxes: each writes one level 250 line with the text and shows
 * nothing.  The titles are not used. */
class ZUBMessageBox
{
      public:
	/* Logs "ZUBMessageBox::information:%s". */
	static void information(QWidget *parent, const QString &title, const QString &text);
	/* Logs "ZUBMessageBox::warning:%s". */
	static void warning(QWidget *parent, const QString &title, const QString &text,
			    bool enable_rich_text = false);
	/* Logs "ZUBMessageBox::question:%s" and answers QMessageBox::No without asking. */
	static QMessageBox::StandardButton
	question(QWidget *parent, const QString &title, const QString &text,
		 QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
		 QMessageBox::StandardButton default_button = QMessageBox::NoButton);
};

/* Formats (at most 4094 characters kept) and logs "ZUBErrorBoxva:%s" at level 250. */
void ZUBErrorBox(QWidget *parent, const char *format, ...) __attribute__((format(printf, 2, 3)));

/* The toolkit's file dialogs behind one table, so tests can answer them.  Each entry has
 * the signature of the QFileDialog static it stands for. */
struct PickerFunctions {
	QString (*open_file)(QWidget *parent, const QString &caption, const QString &dir,
			     const QString &filter, QString *selected,
			     QFileDialog::Options options);
	QStringList (*open_files)(QWidget *parent, const QString &caption, const QString &dir,
				  const QString &filter, QString *selected,
				  QFileDialog::Options options);
	QString (*save_file)(QWidget *parent, const QString &caption, const QString &dir,
			     const QString &filter, QString *selected,
			     QFileDialog::Options options);
	QString (*directory)(QWidget *parent, const QString &caption, const QString &dir,
			     QFileDialog::Options options);
};

/* Replaces the table; null restores the toolkit's dialogs. */
void SetPickerFunctions(const PickerFunctions *functions);

/* Modal pickers; filters use the toolkit's syntax; an empty result means cancelled. */
QString PickOpenFile(QWidget *parent, const QString &title, const QString &path,
		     const QString &filter);
QStringList PickOpenFiles(QWidget *parent, const QString &title, const QString &path,
			  const QString &filter);
QString PickSaveFile(QWidget *parent, const QString &title, const QString &path,
		     const QString &filter);
/* Folders only, symbolic links not resolved. */
QString PickDirectory(QWidget *parent, const QString &title, const QString &path);

/* A key press of Escape. */
bool IsEscapeKeyPress(QEvent *event);
/* A focus-out, or a key press of Tab, Backtab, Return or Enter: in-place editors finish
 * editing on it. */
bool IsEditCommitEvent(QEvent *event);

/* Sets the widget's "themeID" property and re-evaluates its style, unless the property
 * already holds id (then the style sheet is not touched). */
void ApplyThemeIdProperty(QWidget *widget, const QString &id);

/* Clears the current item, deletes every row's item widget, then clears the list. */
void ClearListWithWidgets(QListWidget *list);
/* Deletes the item's widget (if any) and the item; null is ignored. */
void DeleteListItemAndWidget(QListWidget *list, QListWidgetItem *item);
/* Deletes the widget shown in row (if any) and returns the item taken out of the list,
 * owned by the caller; null for an invalid row. */
QListWidgetItem *TakeListItemDroppingWidget(QListWidget *list, int row);
