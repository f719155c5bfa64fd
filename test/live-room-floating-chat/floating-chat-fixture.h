/* Shared by the floating chat's tests: a chat line built as the main window's pump builds
 * it for the floating chat, and a row's item read back. */
#pragma once

#include "chat-tools.h"
#include "suspension-interactive-dlg.h"

#include <QStandardItemModel>

namespace floatingtest
{

inline Chat::IMMessage Line(const QString &text, int width, int fontSize)
{
	Chat::IMMessage item;
	item.nick = QStringLiteral("Ann");
	item.type = QStringLiteral("Message");
	item.style = QStringLiteral("NORMAL_MSG");
	item.text = text;
	Chat::ChatTools::get_instance().BuildMessageHtml(2, item, width, fontSize);
	return item;
}

/* The line as the pump builds it for dlg at this moment. */
inline Chat::IMMessage LineFor(const SuspensionInteractiveDlg &dlg, const QString &text)
{
	return Line(text, dlg.ChatViewWidth(), dlg.FontSize());
}

inline Chat::IMMessage Row(const SuspensionInteractiveDlg &dlg, int row)
{
	return dlg.Model()->index(row, 0).data(Qt::UserRole + 1).value<Chat::IMMessage>();
}

} // namespace floatingtest
