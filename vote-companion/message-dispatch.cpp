/* The companion's message dispatch. */
#include "message-dispatch.h"
#include "plug-link.h"

#include <QDebug>
#include <QWidget>

#include <cjson/cJSON.h>

#include <cstring>
#include <string>

namespace taviplug
{

namespace
{

// Turns a JSON text into calls of slots on the vote window. vote_message_dispatch parses the text
// and chooses by its "type" between the sign-in reply, a group of room messages and the control
// commands. Invoke finds the slots by name at run time, so a renamed slot shows up as a debug line
// and not as a build error. A missing or wrongly typed string comes back from StringMember as
// null; other strings point into the parsed tree and are valid until it is deleted.
const char *StringMember(const cJSON *object, const char *key)
{
	const cJSON *item = cJSON_GetObjectItem(object, key);
	return cJSON_IsString(item) ? item->valuestring : nullptr;
}

/* The integer of a number member, or fallback when it is missing or not a number. */
int IntMember(const cJSON *object, const char *key, int fallback)
{
	const cJSON *item = cJSON_GetObjectItem(object, key);
	// A fraction is cut and a number beyond the range of int is held at its limit, so 2.7 gives 2.
	return cJSON_IsNumber(item) ? item->valueint : fallback;
}

void Invoke(QWidget *w, const char *slot, QGenericArgument a = QGenericArgument(),
	    QGenericArgument b = QGenericArgument(), QGenericArgument c = QGenericArgument())
{
	// On the widget's own thread this runs the slot before it returns. The text arguments rely on
	// that, as they point into the JSON tree that is deleted after the dispatch. The types in
	// Q_ARG must be spelled as in the slot's signature, or the call is not found.
	if (!QMetaObject::invokeMethod(w, slot, Qt::AutoConnection, a, b, c))
		qDebug() << "no slot" << slot;
}

void DispatchAuth(const cJSON *root, QWidget *w)
{
	const cJSON *data = cJSON_GetObjectItem(root, "data");
	if (!cJSON_IsObject(data))
		return;
	const cJSON *ec = cJSON_GetObjectItem(data, "ec");
	const char *taviid = StringMember(data, "taviid");
	const char *roomid = StringMember(data, "roomid");
	const char *token = StringMember(data, "token");
	// All or nothing: a reply with another "ec" or without one of the three strings is dropped,
	// and the window is not told.
	if (!cJSON_IsNumber(ec) || ec->valueint != 0 || !taviid || !roomid || !token)
		return;
	Invoke(w, "on_auth_message", Q_ARG(const char *, taviid), Q_ARG(const char *, roomid),
	       Q_ARG(const char *, token));
}

void DispatchUnit(const cJSON *unit, const char *nick, QWidget *w)
{
	const char *kind = StringMember(unit, "type");
	if (!kind)
		return;
	if (strcmp(kind, "Message") == 0 || strcmp(kind, "SuspendMessage") == 0) {
		// The key is a single name with dots in it, not a path through nested objects: for
		// "Message" it is "Msg.Message.data".
		const std::string key = std::string("Msg.") + kind + ".data";
		const cJSON *data = cJSON_GetObjectItem(unit, key.c_str());
		const char *text = cJSON_IsObject(data) ? StringMember(data, "text") : nullptr;
		if (text)
			Invoke(w, "on_text_message", Q_ARG(const char *, nick),
			       Q_ARG(const char *, text));
	} else if (strcmp(kind, "Gift") == 0) {
		const cJSON *data = cJSON_GetObjectItem(unit, "Pay.Gift.data");
		const char *product = cJSON_IsObject(data) ? StringMember(data, "product_id")
							   : nullptr;
		// A gift without a numeric "buyCount" counts as one.
		if (product)
			Invoke(w, "on_gift_message", Q_ARG(const char *, nick),
			       Q_ARG(const char *, product),
			       Q_ARG(int, IntMember(data, "buyCount", 1)));
	}
}

/* The last room message id lives with the window, so a new window starts from "none". */
void DispatchGroups(const cJSON *root, QWidget *w)
{
	const cJSON *groups = cJSON_GetObjectItem(root, "groups");
	if (!cJSON_IsArray(groups))
		return;
	QByteArray last = w->property("lastMsgId").toByteArray();
	const cJSON *item = nullptr;
	cJSON_ArrayForEach(item, groups)
	{
		// An item without a "msgid" is dispatched all the same and leaves the stored id as it was.
		if (const char *msgid = StringMember(item, "msgid")) {
			if (last == msgid)
				break;
			last = msgid;
			w->setProperty("lastMsgId", last);
		}
		const char *nick = StringMember(item, "nick");
		const cJSON *units = cJSON_GetObjectItem(item, "units");
		if (!cJSON_IsArray(units))
			continue;
		const cJSON *unit = nullptr;
		// A missing nick is passed on as an empty string, so the slots never get a null one from
		// here.
		cJSON_ArrayForEach(unit, units) DispatchUnit(unit, nick ? nick : "", w);
	}
}

/* "Message.Control.data" of a command, or null when it is missing. */
const cJSON *ControlData(const cJSON *root)
{
	const cJSON *data = cJSON_GetObjectItem(root, "Message.Control.data");
	return cJSON_IsObject(data) ? data : nullptr;
}

void DispatchCommand(const char *type, const cJSON *root, QWidget *w)
{
	// Looked up once for all commands, but only those that take values test it; stop, timer stop
	// and clear work without it.
	const cJSON *data = ControlData(root);
	if (strcmp(type, "plug_start") == 0) {
		if (!data)
			return;
		// The type goes to the window before the mode, and each counts as 1 when it is missing
		// from the data.
		Invoke(w, "on_type_clicked", Q_ARG(int, IntMember(data, "plug_type", 1)));
		Invoke(w, "on_mode_clicked", Q_ARG(int, IntMember(data, "plug_mode", 1)));
	} else if (strcmp(type, "plug_stop") == 0) {
		Invoke(w, "on_cancel_clicked");
	} else if (strcmp(type, "plug_timer_start") == 0) {
		if (data)
			Invoke(w, "on_start_time_clicked",
			       Q_ARG(int, IntMember(data, "max_time", 100)));
	} else if (strcmp(type, "plug_timer_stop") == 0) {
		Invoke(w, "on_stop_time_clicked");
	} else if (strcmp(type, "plug_clear") == 0) {
		Invoke(w, "on_clear_tickets_clicked");
	} else if (strcmp(type, "plug_add_packets") == 0 ||
		   strcmp(type, "plug_sub_packets") == 0) {
		// One branch serves both commands and the bool tells them apart: "plug_sub_packets" with
		// teams 2 and packets 5 calls the slot with false, 2, 5. A missing team is passed as -1.
		if (data)
			Invoke(w, "on_update_packets_clicked",
			       Q_ARG(bool, strcmp(type, "plug_add_packets") == 0),
			       Q_ARG(int, IntMember(data, "teams", -1)),
			       Q_ARG(int, IntMember(data, "packets", 0)));
	} else if (strcmp(type, "plug_note_color") == 0) {
		if (data)
			Invoke(w, "on_node_clicked",
			       Q_ARG(int, IntMember(data, "plug_note_color", 0)));
	}
}

} // namespace

void vote_message_dispatch(const char *text, QWidget *widget)
{
	if (!text || !widget)
		return;
	// Masked before it is printed, because the sign-in reply carries the token.
	qDebug() << "recve json" << MaskTokenValues(QString::fromUtf8(text));
	cJSON *root = cJSON_Parse(text);
	if (!root)
		return;
	const char *type = StringMember(root, "type");
	if (type) {
		// A type that none of the branches knows ends in DispatchCommand, which then makes no
		// call.
		if (strcmp(type, "sauth_ret") == 0)
			DispatchAuth(root, widget);
		else if (strcmp(type, "group") == 0)
			DispatchGroups(root, widget);
		else
			DispatchCommand(type, root, widget);
	}
	// Comes last because type and the strings handed to the slots live inside this tree.
	cJSON_Delete(root);
}

} // namespace taviplug
