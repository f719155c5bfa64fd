/* The studio's logging message boxes, pickers, key-event tests, restyling and list
 * clean-up. */
#include "dialog-helpers.h"

#include <util/base.h>

#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QVariant>
#include <QWidget>

#include <atomic>
#include <cstdarg>
#include <cstdio>

/* The message boxes' own level: it reaches the media log as "Info". */
static const int LOG_NOTICE_LEVEL = 250;

void ZUBMessageBox::information(QWidget *, const QString &, const QString &text)
{
	// The text is an argument and not the format, so a percent sign in it is logged literally. The
	// temporary UTF-8 bytes live until the call returns.
	blog(LOG_NOTICE_LEVEL, "ZUBMessageBox::information:%s", text.toUtf8().constData());
}

void ZUBMessageBox::warning(QWidget *, const QString &, const QString &text, bool)
{
	blog(LOG_NOTICE_LEVEL, "ZUBMessageBox::warning:%s", text.toUtf8().constData());
}

QMessageBox::StandardButton ZUBMessageBox::question(QWidget *, const QString &, const QString &text,
						    QMessageBox::StandardButtons,
						    QMessageBox::StandardButton)
{
	blog(LOG_NOTICE_LEVEL, "ZUBMessageBox::question:%s", text.toUtf8().constData());
	// The offered buttons and the default one have no influence: callers always go down their No
	// branch.
	return QMessageBox::No;
}

void ZUBErrorBox(QWidget *, const char *format, ...)
{
	char text[4095];
	va_list args;
	va_start(args, format);
	vsnprintf(text, sizeof(text), format, args);
	va_end(args);
	blog(LOG_NOTICE_LEVEL, "ZUBErrorBoxva:%s", text);
}

// Gives the directory dialog exactly the signature of the table's last entry.
static QString toolkit_directory(QWidget *parent, const QString &caption, const QString &dir,
				 QFileDialog::Options options)
{
	return QFileDialog::getExistingDirectory(parent, caption, dir, options);
}

// The entries follow the field order of PickerFunctions. The first and third have the same type,
// so swapping them would still compile.
static const PickerFunctions toolkit_pickers = {
    QFileDialog::getOpenFileName,
    QFileDialog::getOpenFileNames,
    QFileDialog::getSaveFileName,
    toolkit_directory,
};

// Only the pointer is held, not a copy of the table: a replacement must outlive its use here.
static std::atomic<const PickerFunctions *> pickers{&toolkit_pickers};

void SetPickerFunctions(const PickerFunctions *functions)
{
	pickers = functions ? functions : &toolkit_pickers;
}

QString PickOpenFile(QWidget *parent, const QString &title, const QString &path,
		     const QString &filter)
{
	// The null pointer means the filter the user chose is not reported back; the empty braces pass
	// no dialog options.
	return pickers.load()->open_file(parent, title, path, filter, nullptr, {});
}

QStringList PickOpenFiles(QWidget *parent, const QString &title, const QString &path,
			  const QString &filter)
{
	return pickers.load()->open_files(parent, title, path, filter, nullptr, {});
}

QString PickSaveFile(QWidget *parent, const QString &title, const QString &path,
		     const QString &filter)
{
	return pickers.load()->save_file(parent, title, path, filter, nullptr, {});
}

QString PickDirectory(QWidget *parent, const QString &title, const QString &path)
{
	return pickers.load()->directory(
	    parent, title, path, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

bool IsEscapeKeyPress(QEvent *event)
{
	// The type is tested first because the cast is valid only for key events; a release of Escape
	// does not count.
	return event->type() == QEvent::KeyPress &&
	       static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

bool IsEditCommitEvent(QEvent *event)
{
	if (event->type() == QEvent::FocusOut)
		return true;
	if (event->type() != QEvent::KeyPress)
		return false;
	// Return is the main key and Enter the keypad's; Shift+Tab arrives as Backtab.
	switch (static_cast<QKeyEvent *>(event)->key()) {
	case Qt::Key_Tab:
	case Qt::Key_Backtab:
	case Qt::Key_Return:
	case Qt::Key_Enter:
		return true;
	default:
		return false;
	}
}

void ApplyThemeIdProperty(QWidget *widget, const QString &id)
{
	// A property never set reads as an empty string, so an empty id on a fresh widget also returns
	// here.
	if (widget->property("themeID").toString() == id)
		return;
	widget->setProperty("themeID", id);
	/* A style sheet change is what makes the toolkit re-read property selectors. */
	QString own = widget->styleSheet();
	// The widget's own sheet was saved just before; the comment-only text forces a real change,
	// and the next line restores it.
	widget->setStyleSheet("/* */");
	widget->setStyleSheet(own);
}

void ClearListWithWidgets(QListWidget *list)
{
	// Anyone listening for a change of current item is told while the rows and their widgets still
	// exist.
	list->setCurrentItem(nullptr);
	// Deleting an item widget leaves its row in place, so the count stays the same during the
	// loop.
	for (int i = 0; i < list->count(); i++)
		delete list->itemWidget(list->item(i));
	list->clear();
}

void DeleteListItemAndWidget(QListWidget *list, QListWidgetItem *item)
{
	if (!item)
		return;
	// The widget goes first, since it is looked up through the item while that is still in the
	// list. Deleting the item then also removes its row.
	delete list->itemWidget(item);
	delete item;
}

QListWidgetItem *TakeListItemDroppingWidget(QListWidget *list, int row)
{
	QListWidgetItem *item = list->item(row);
	if (item)
		delete list->itemWidget(item);
	// For an invalid row this returns null, and no widget was touched above.
	return list->takeItem(row);
}
