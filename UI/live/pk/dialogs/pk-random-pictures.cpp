/* Which random-match picture shows next. */
#include "pk-random-pictures.h"

#include <QDir>

bool IsRandomImageName(const QString &name)
{
	const int dot = name.indexOf('.');
	if (dot < 0)
		return false;
	for (int i = 0; i < dot; i++)
		if (name[i] < QChar('0') || name[i] > QChar('9'))
			return false;
	return true;
}

QString TakeNextRandomPicture(QStringList &files, const QString &dir, const QString &ownId)
{
	if (files.isEmpty())
		files = QDir(dir).entryList({"*.jpg", "*.png"}, QDir::Files | QDir::Readable,
					    QDir::Name);
	while (!files.isEmpty() && !IsRandomImageName(files.last()))
		files.removeLast();
	if (files.isEmpty())
		return QString();
	if (files.last() == QString("%1.jpg").arg(ownId)) {
		files.removeLast();
		if (files.isEmpty())
			return QString();
	}
	return files.takeLast();
}
