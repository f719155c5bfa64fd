/* The windows' pictures and style sheets, read from the source tree: every ":/..." picture
 * that a source under UI/ names is registered by a .qrc file, exists, loads and shows
 * pixels (an all-clear picture draws nothing); every literal style sheet set on a widget
 * parses (Qt drops a sheet it cannot parse whole, with a warning, and the widget shows
 * unstyled).  Failures are listed with their file and line. */
#include "source-literals.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>

#include <set>

using namespace resourcetest;

namespace
{

const QString kSourceDir = QString::fromUtf8(TAVI_SOURCE_DIR);

/* At least one pixel of the picture at least a quarter opaque. */
bool ShowsPixels(const QString &path)
{
	QImage image;
	if (path.endsWith(".svg")) {
		QSvgRenderer svg(path);
		if (!svg.isValid())
			return false;
		image = QImage(64, 64, QImage::Format_ARGB32);
		image.fill(Qt::transparent);
		QPainter painter(&image);
		svg.render(&painter);
	} else if (!image.load(path)) {
		return false;
	}
	image = image.convertToFormat(QImage::Format_ARGB32);
	for (int y = 0; y < image.height(); y++)
		for (int x = 0; x < image.width(); x++)
			if (qAlpha(image.pixel(x, y)) >= 64)
				return true;
	return false;
}

QString Where(const Literal &literal)
{
	return QDir(kSourceDir).relativeFilePath(literal.file) + ":" +
	       QString::number(literal.line);
}

std::vector<QString> parse_warnings;

void CollectParseWarnings(QtMsgType, const QMessageLogContext &, const QString &message)
{
	if (message.contains("Could not parse"))
		parse_warnings.push_back(message);
}

} // namespace

TEST(UiResources, EveryPictureTheWindowsNameExistsAndShowsPixels)
{
	const QMap<QString, QString> entries = QrcEntries(kSourceDir + "/UI");
	ASSERT_FALSE(entries.isEmpty());
	const QRegularExpression name(R"(:/[^\s"'()%;,]+\.(png|svg|jpg|jpeg|gif|ico))",
				      QRegularExpression::CaseInsensitiveOption);
	int checked = 0;
	QStringList faults;
	for (const QString &file : SourceFiles(kSourceDir + "/UI")) {
		for (const Literal &literal : LiteralReader(file).Read()) {
			auto it = name.globalMatch(literal.text);
			while (it.hasNext()) {
				const QString picture = it.next().captured(0);
				checked++;
				if (!entries.contains(picture))
					faults << Where(literal) + ": " + picture +
						      " is in no resource file";
				else if (!QFileInfo::exists(entries[picture]))
					faults << Where(literal) + ": " + picture + " -> " +
						      entries[picture] + " is missing";
				else if (!ShowsPixels(entries[picture]))
					faults << Where(literal) + ": " + picture +
						      " does not load or shows no pixel";
			}
		}
	}
	EXPECT_GT(checked, 50);
	EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}

TEST(UiResources, EveryStyleSheetTheWindowsSetParses)
{
	/* A literal is taken for a sheet when it holds a declaration ("name: value;") and is
	 * not a piece joined to others; place holders take what they stand for: a name in a
	 * selector, more declarations at the end, else a number. */
	const QRegularExpression declaration(R"((^|[{;\s])[a-z-]+\s*:\s*[^;{}]+;)");
	const struct {
		QRegularExpression holder;
		const char *value;
	} holders[] = {{QRegularExpression("url\\(%[0-9]\\)"), "url(x.png)"},
		       {QRegularExpression("\\{%[0-9]\\}"), "{}"},
		       {QRegularExpression("#%[0-9]"), "#x"},
		       {QRegularExpression("%[0-9]\\s*\\{"), "QWidget{"},
		       {QRegularExpression(";%[0-9]$"), ";"},
		       {QRegularExpression("\\(%[0-9]\\)"), "(1,1,1,1)"},
		       {QRegularExpression("%[0-9]"), "1"}};
	QtMessageHandler previous = qInstallMessageHandler(CollectParseWarnings);
	int checked = 0;
	QStringList faults;
	for (const QString &file : SourceFiles(kSourceDir + "/UI")) {
		for (const Literal &literal : LiteralReader(file).Read()) {
			if (literal.piece || !declaration.match(literal.text).hasMatch())
				continue;
			QString sheet = literal.text;
			for (const auto &h : holders)
				sheet.replace(h.holder, h.value);
			parse_warnings.clear();
			QWidget parent;
			QToolButton *styled = new QToolButton(&parent);
			styled->setStyleSheet(sheet);
			styled->ensurePolished();
			checked++;
			if (!parse_warnings.empty())
				faults << Where(literal) + ": " + literal.text;
		}
	}
	qInstallMessageHandler(previous);
	EXPECT_GT(checked, 100);
	EXPECT_TRUE(faults.isEmpty()) << faults.join("\n").toStdString();
}
