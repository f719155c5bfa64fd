/* The string literals of a C++ source file as the compiler sees them: adjacent literals
 * joined, escapes resolved, comments and character literals skipped; and the resources
 * that the .qrc files of a folder register, by their ":/..." names. */
#pragma once

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QString>
#include <QXmlStreamReader>

#include <vector>

namespace resourcetest
{

struct Literal {
	QString file;
	int line = 0;
	QString text;
	/* Joined with other text by a "+" before or after it (a wrapping call aside): a piece
	 * of a sheet, not a whole one. */
	bool piece = false;
};

class LiteralReader
{
      public:
	explicit LiteralReader(const QString &path) : path_(path)
	{
		QFile file(path);
		if (file.open(QIODevice::ReadOnly))
			src_ = QString::fromUtf8(file.readAll());
	}

	std::vector<Literal> Read()
	{
		std::vector<Literal> out;
		while (i_ < src_.size()) {
			if (SkipCommentOrSpace())
				continue;
			const QChar c = src_[i_];
			if (c == '\'') {
				SkipQuoted('\'');
				continue;
			}
			if (StartsLiteral()) {
				Literal literal{path_, line_, QString()};
				literal.piece = PlusBefore(i_);
				while (StartsLiteral()) {
					literal.text += ReadLiteral();
					while (i_ < src_.size() && SkipCommentOrSpace()) {
					}
				}
				literal.piece = literal.piece || PlusAfter(i_);
				out.push_back(literal);
				continue;
			}
			/* Identifiers whole, so that a prefix letter inside one starts nothing. */
			if (c.isLetterOrNumber() || c == '_') {
				while (i_ < src_.size() &&
				       (src_[i_].isLetterOrNumber() || src_[i_] == '_'))
					i_++;
				continue;
			}
			i_++;
		}
		return out;
	}

      private:
	bool PlusBefore(int j) const
	{
		static const QRegularExpression wrap(
		    R"(\+\s*(QStringLiteral|QLatin1String|QString::fromUtf8|QString)?\s*\(?\s*$)");
		return wrap.match(src_.mid(qMax(0, j - 40), qMin(j, 40))).hasMatch();
	}

	bool PlusAfter(int j) const
	{
		while (j < src_.size() && (src_[j].isSpace() || src_[j] == ')'))
			j++;
		return j < src_.size() && src_[j] == '+';
	}

	bool SkipCommentOrSpace()
	{
		if (src_[i_] == '\n') {
			line_++;
			i_++;
			return true;
		}
		if (src_[i_].isSpace()) {
			i_++;
			return true;
		}
		if (src_.midRef(i_, 2) == QLatin1String("//")) {
			while (i_ < src_.size() && src_[i_] != '\n')
				i_++;
			return true;
		}
		if (src_.midRef(i_, 2) == QLatin1String("/*")) {
			const int end = src_.indexOf("*/", i_ + 2);
			const int stop = end < 0 ? src_.size() : end + 2;
			line_ += src_.midRef(i_, stop - i_).count('\n');
			i_ = stop;
			return true;
		}
		return false;
	}

	/* At a literal, with an optional encoding prefix (u8, u, U, L) and R for raw. */
	bool StartsLiteral() const
	{
		int j = i_;
		if (src_.midRef(j, 2) == QLatin1String("u8"))
			j += 2;
		else if (j < src_.size() && (src_[j] == 'u' || src_[j] == 'U' || src_[j] == 'L'))
			j++;
		if (j < src_.size() && src_[j] == 'R')
			j++;
		return j < src_.size() && src_[j] == '"';
	}

	QString ReadLiteral()
	{
		bool raw = false;
		while (src_[i_] != '"') {
			raw = src_[i_] == 'R';
			i_++;
		}
		i_++;
		QString text;
		if (raw) {
			const int open = src_.indexOf('(', i_);
			const QString close = ")" + src_.mid(i_, open - i_) + "\"";
			const int end = src_.indexOf(close, open);
			text = src_.mid(open + 1, end - open - 1);
			line_ += text.count('\n');
			i_ = end + close.size();
			return text;
		}
		while (i_ < src_.size() && src_[i_] != '"') {
			if (src_[i_] == '\\' && i_ + 1 < src_.size()) {
				const QChar e = src_[i_ + 1];
				text += e == 'n' ? QChar('\n') : e == 't' ? QChar('\t') : e;
				i_ += 2;
				continue;
			}
			text += src_[i_++];
		}
		i_++;
		return text;
	}

	void SkipQuoted(QChar quote)
	{
		i_++;
		while (i_ < src_.size() && src_[i_] != quote) {
			if (src_[i_] == '\\')
				i_++;
			i_++;
		}
		i_++;
	}

	QString path_;
	QString src_;
	int i_ = 0;
	int line_ = 1;
};

/* Every .cpp and .h under dir. */
inline QStringList SourceFiles(const QString &dir)
{
	QStringList files;
	QDirIterator it(dir, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
	while (it.hasNext())
		files << it.next();
	files.sort();
	return files;
}

/* ":/prefix/alias" -> the file on disk, from every .qrc under dir. */
inline QMap<QString, QString> QrcEntries(const QString &dir)
{
	QMap<QString, QString> entries;
	QDirIterator it(dir, {"*.qrc"}, QDir::Files, QDirIterator::Subdirectories);
	while (it.hasNext()) {
		const QString qrc = it.next();
		QFile file(qrc);
		if (!file.open(QIODevice::ReadOnly))
			continue;
		QXmlStreamReader xml(&file);
		QString prefix;
		while (!xml.atEnd()) {
			xml.readNext();
			if (!xml.isStartElement())
				continue;
			if (xml.name() == QLatin1String("qresource")) {
				prefix = xml.attributes().value("prefix").toString();
			} else if (xml.name() == QLatin1String("file")) {
				const QString alias = xml.attributes().value("alias").toString();
				const QString path = xml.readElementText();
				QString name =
				    ":/" + prefix + "/" + (alias.isEmpty() ? path : alias);
				name.replace(QRegularExpression("/+"), "/");
				entries[name] = QFileInfo(qrc).dir().filePath(path);
			}
		}
	}
	return entries;
}

} // namespace resourcetest
