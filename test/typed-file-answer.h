/* Tests' one way to answer a widget file dialog with several files: their names typed in
 * that order, so the dialog answers them in the typed order. */
#pragma once

#include <QAbstractItemView>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QStringList>

/* Types the files (of one folder) into the dialog and accepts it. */
inline void AcceptTypedFiles(QFileDialog *dialog, const QStringList &files)
{
	dialog->setDirectory(QFileInfo(files.first()).absolutePath());
	QStringList names;
	for (const QString &file : files)
		names.append('"' + QFileInfo(file).fileName() + '"');
	dialog->findChild<QLineEdit *>("fileNameEdit")->setText(names.join(' '));
	/* Rows the completion selected would answer in the view's order, not the typed one. */
	dialog->findChild<QAbstractItemView *>("listView")->selectionModel()->clear();
	static_cast<QDialog *>(dialog)->accept();
}
